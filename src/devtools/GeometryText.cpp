#include "devtools/GeometryText.h"

#include "platform/FixedText.h"

namespace GeometryText {

std::string flat(const QString& text)
{
    std::string out = text.toStdString();
    for (char& c : out) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    return out;
}

std::string quoted(const QString& text)
{
    std::string out = "\"";
    for (char c : text.toStdString()) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out.push_back(c);
        }
    }
    out.push_back('"');
    return out;
}

std::string fixed(double value, int decimals)
{
    return fixedText(value, decimals);
}

}
