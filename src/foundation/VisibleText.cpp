#include "foundation/VisibleText.h"

#include <QList>
#include <algorithm>
#include <unicode/uchar.h>

namespace {

constexpr char32_t zeroWidthJoiner = 0x200D;

// Control characters, and separators that would end the line.
bool isBlanked(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// Format characters that draw as nothing. The bidi controls reorder what follows them; the others hide
// that two texts which look alike differ.
bool isInvisibleFormat(char32_t c)
{
    return c == 0x00AD || c == 0x061C || c == 0x180E || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E)
        || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB)
        || (c >= 0xE0000 && c <= 0xE007F);
}

// A UTF-16 unit that may belong to a character this changes; most texts have none and are returned as
// they are. 0xDB40 leads the surrogate pairs of the tag characters.
bool mayChange(char16_t u)
{
    return u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x00AD || u == 0x061C || u == 0x180E
        || (u >= 0x200B && u <= 0x200F) || (u >= 0x2028 && u <= 0x202E) || (u >= 0x2060 && u <= 0x206F) || u == 0xFEFF
        || (u >= 0xFFF9 && u <= 0xFFFB) || u == 0xDB40;
}

bool isPictograph(char32_t c)
{
    return u_hasBinaryProperty(UChar32(c), UCHAR_EXTENDED_PICTOGRAPHIC);
}

// Marks, emoji modifiers, variation selectors and tag characters: they extend the character before.
bool extendsPrevious(char32_t c)
{
    return u_getIntPropertyValue(UChar32(c), UCHAR_GRAPHEME_CLUSTER_BREAK) == U_GCB_EXTEND;
}

// The character at `i` is part of an emoji sequence: a pictograph comes before it, with nothing in
// between but characters that extend it.
bool followsPictograph(const QList<uint>& text, qsizetype i)
{
    while (i > 0) {
        const char32_t before = text[--i];
        if (!extendsPrevious(before))
            return isPictograph(before);
    }
    return false;
}

// A joiner inside an emoji sequence, and the tags of a subdivision flag, draw as the one picture they
// make; anywhere else they are invisible.
bool joinsEmoji(const QList<uint>& text, qsizetype i)
{
    const char32_t c = text[i];
    if (c == zeroWidthJoiner)
        return i + 1 < text.size() && isPictograph(text[i + 1]) && followsPictograph(text, i);
    if (c >= 0xE0020 && c <= 0xE007F)
        return followsPictograph(text, i);
    return false;
}

void append(QString& out, char32_t c)
{
    if (QChar::requiresSurrogates(c)) {
        out += QChar(QChar::highSurrogate(c));
        out += QChar(QChar::lowSurrogate(c));
    } else {
        out += QChar(char16_t(c));
    }
}

QString markOf(char32_t c)
{
    return QStringLiteral("⟨U+") + QString::number(uint(c), 16).toUpper().rightJustified(4, u'0') + u'⟩';
}

}

QString visibleLine(const QString& text)
{
    if (std::none_of(text.begin(), text.end(), [](QChar u) { return mayChange(u.unicode()); }))
        return text;
    const QList<uint> codePoints = text.toUcs4();
    QString out;
    out.reserve(text.size() + 16);
    for (qsizetype i = 0; i < codePoints.size(); ++i) {
        const char32_t c = codePoints[i];
        if (c == u'\t')
            out += QLatin1String("    ");
        else if (isBlanked(c))
            out += u' ';
        else if (isInvisibleFormat(c) && !joinsEmoji(codePoints, i))
            out += markOf(c);
        else
            append(out, c);
    }
    return out;
}
