#include "agents/TerminalTitle.h"

#include "foundation/L10n.h"
#include "records/Utf8.h"

#include <QStringView>
#include <string>
#include <unicode/uchar.h>
#include <vector>

namespace {

constexpr QStringView partSeparator = u" \u2014 ";
constexpr QStringView pieceSeparator = u" - ";
constexpr char16_t sizeMark = u'\u00D7';
constexpr char16_t processMark = u'\u25B8';

QString untitled()
{
    return L(QStringLiteral("终端"));
}

// Splits at every separator, trims blanks and line breaks off each piece and drops the empty ones.
void splitTrimmed(QStringView text, QStringView separator, std::vector<QStringView>& out)
{
    qsizetype from = 0;
    for (;;) {
        qsizetype at = text.indexOf(separator, from);
        QStringView piece = (at < 0 ? text.mid(from) : text.mid(from, at - from)).trimmed();
        if (!piece.isEmpty())
            out.push_back(piece);
        if (at < 0)
            return;
        from = at + separator.size();
    }
}

// Blanks are space separators and the tab; line breaks are not blanks.
bool isBlank(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QStringView trimBlanks(QStringView text)
{
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.mid(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

std::u32string scalars(QStringView text)
{
    std::u32string out;
    out.reserve(std::size_t(text.size()));
    for (char32_t c : text.toUcs4())
        out.push_back(c);
    return out;
}

// Characters are grapheme clusters. Below U+0300 every code unit is one cluster, except CR LF.
bool isSimple(QStringView text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0x300 || c == u'\r')
            return false;
    }
    return true;
}

std::size_t characterCount(QStringView text)
{
    if (isSimple(text))
        return std::size_t(text.size());
    return utf8::graphemeBoundaries(scalars(text)).size() - 1;
}

// A character is numeric when its first scalar has a Unicode numeric type (digits of any script,
// fractions, Roman numerals).
bool allNumeric(QStringView text)
{
    if (isSimple(text)) {
        for (QChar c : text) {
            if (c.unicode() >= 0x80 ? u_getIntPropertyValue(c.unicode(), UCHAR_NUMERIC_TYPE) == U_NT_NONE
                                    : (c < u'0' || c > u'9'))
                return false;
        }
        return true;
    }
    const std::u32string cps = scalars(text);
    const std::vector<std::size_t> bounds = utf8::graphemeBoundaries(cps);
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        if (u_getIntPropertyValue(UChar32(cps[bounds[i]]), UCHAR_NUMERIC_TYPE) == U_NT_NONE)
            return false;
    }
    return true;
}

bool isSize(QStringView text)
{
    qsizetype at = text.indexOf(sizeMark);
    if (at < 0)
        return false;
    QStringView left = trimBlanks(text.left(at));
    QStringView right = trimBlanks(text.mid(at + 1));
    return !left.isEmpty() && !right.isEmpty() && allNumeric(left) && allNumeric(right);
}

struct ShellAndProgram {
    QStringView shell;
    QStringView program;
};

ShellAndProgram shellAndProgram(QStringView text)
{
    qsizetype at = text.indexOf(processMark);
    if (at < 0)
        return {};
    return { text.left(at).trimmed(), text.mid(at + 1).trimmed() };
}

// A spinner is exactly one scalar of the Braille Patterns block, all of which fit one UTF-16 unit.
bool isSpinner(QStringView piece)
{
    return piece.size() == 1 && piece.front().unicode() >= 0x2800 && piece.front().unicode() <= 0x28FF;
}

bool endsWithEllipsis(QStringView piece)
{
    return piece.endsWith(u'\u2026') || piece.endsWith(u"...");
}

QString joined(const std::vector<QStringView>& pieces, QStringView separator)
{
    QString out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            out += separator;
        out += pieces[i];
    }
    return out;
}

QString shownTitle(const std::vector<QStringView>& pieces)
{
    if (pieces.empty())
        return untitled();
    if (pieces.size() == 1)
        return pieces.front().toString();
    // Pieces cut short by the program say less than whole ones.
    std::vector<QStringView> kept;
    for (QStringView piece : pieces) {
        if (!endsWithEllipsis(piece))
            kept.push_back(piece);
    }
    if (kept.empty())
        kept = pieces;
    if (kept.size() == 1)
        return kept.front().toString();
    std::size_t longest = 0;
    std::size_t longestIndex = 0;
    int tied = 0;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        std::size_t count = characterCount(kept[i]);
        if (count > longest || i == 0) {
            longest = count;
            longestIndex = i;
            tied = 1;
        } else if (count == longest) {
            ++tied;
        }
    }
    return tied == 1 ? kept[longestIndex].toString() : joined(kept, pieceSeparator);
}

}

namespace TerminalTitle {

TerminalLabel parse(const QString& title)
{
    const QStringView t = QStringView(title).trimmed();
    std::vector<QStringView> parts;
    splitTrimmed(t, partSeparator, parts);
    if (parts.size() < 4 || !isSize(parts.back()))
        return { t.isEmpty() ? untitled() : t.toString(), false, {} };

    const std::size_t n = parts.size();
    // The parts between the folder and the process; joined again first, since a " - " may straddle
    // two of them.
    QString middleText;
    QStringView middle = parts[1];
    if (n > 4) {
        middleText = joined(std::vector<QStringView>(parts.begin() + 1, parts.end() - 2), partSeparator);
        middle = middleText;
    }
    const ShellAndProgram process = shellAndProgram(parts[n - 2]);

    std::vector<QStringView> pieces;
    splitTrimmed(middle, pieceSeparator, pieces);
    const auto spinners = std::remove_if(pieces.begin(), pieces.end(), isSpinner);
    const bool busy = spinners != pieces.end();
    pieces.erase(spinners, pieces.end());
    // The shell's own name repeated at the end of the program's part says nothing new.
    if (!process.shell.isEmpty() && !pieces.empty() && pieces.back() == process.shell)
        pieces.pop_back();

    return { shownTitle(pieces), busy, process.program.toString() };
}

}
