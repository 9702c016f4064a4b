#include "foundation/TextWrap.h"

#include "foundation/TextMeasure.h"

#include <QStringList>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <limits>

namespace {

const QString ellipsis = QStringLiteral("…");

QString trimmedEnd(QStringView text)
{
    qsizetype end = text.size();
    while (end > 0 && text[end - 1].isSpace())
        --end;
    return text.first(end).toString();
}

double widthOf(const QString& text, const QFont& font)
{
    return measureText(text, font).width;
}

struct Break {
    qsizetype position;
    bool mandatory;
};

bool isHanOrKana(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0x3400 && u <= 0x4DBF) || (u >= 0x3040 && u <= 0x30FF)
        || (u >= 0xF900 && u <= 0xFAFF);
}

bool isHangul(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0xAC00 && u <= 0xD7A3) || (u >= 0x1100 && u <= 0x11FF) || (u >= 0x3130 && u <= 0x318F)
        || (u >= 0xA960 && u <= 0xA97F) || (u >= 0xD7B0 && u <= 0xD7FF);
}

std::vector<Break> lineBreaks(const QString& text)
{
    std::vector<Break> breaks;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
    for (qsizetype p = finder.toNextBoundary(); p > 0; p = finder.toNextBoundary()) {
        bool mandatory = finder.boundaryReasons().testFlag(QTextBoundaryFinder::MandatoryBreak)
            || (p > 0 && (text[p - 1] == u'\n' || text[p - 1] == u'\r'));
        // Korean is written with spaces between its words, and a word broken between its syllables
        // ("추 / 가") reads as two: its lines break at the spaces, as Chinese and Japanese do not.
        if (!mandatory && p < text.size() && isHangul(text[p - 1]) && isHangul(text[p]))
            continue;
        // Nor does a number leave the word of its unit that follows it ("41分", "41분", "3日").
        if (!mandatory && p < text.size() && text[p - 1].isDigit() && (isHangul(text[p]) || isHanOrKana(text[p])))
            continue;
        breaks.push_back({ p, mandatory });
    }
    // The boundary finder skips some line feeds (after a digit, "line 1\nline 2"); every one of them
    // ends a line.
    for (qsizetype p = 1; p <= text.size(); ++p) {
        const bool feed = text[p - 1] == u'\n' || (text[p - 1] == u'\r' && (p == text.size() || text[p] != u'\n'));
        if (!feed)
            continue;
        auto at = std::lower_bound(
            breaks.begin(), breaks.end(), p, [](const Break& b, qsizetype position) { return b.position < position; });
        if (at != breaks.end() && at->position == p)
            at->mandatory = true;
        else
            breaks.insert(at, { p, true });
    }
    return breaks;
}

// The end of the longest run of whole characters from start that fits the width (at least one
// character, so that the text always moves on).
qsizetype fittingCharacters(const QString& text, qsizetype start, qsizetype limit, const QFont& font, double maxWidth)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    graphemes.setPosition(start);
    qsizetype end = graphemes.toNextBoundary();
    if (end < 0 || end > limit)
        return limit;
    for (qsizetype next = graphemes.toNextBoundary(); next > 0 && next <= limit; next = graphemes.toNextBoundary()) {
        if (widthOf(trimmedEnd(QStringView(text).mid(start, next - start)), font) > maxWidth)
            break;
        end = next;
    }
    return end;
}

// The line from start to the next line feed, cut with "…" when it does not fit or more text follows.
QString lastLine(const QString& text, qsizetype start, const QFont& font, double maxWidth)
{
    qsizetype feed = start;
    while (feed < text.size() && text[feed] != u'\n' && text[feed] != u'\r')
        ++feed;
    QString line = trimmedEnd(QStringView(text).mid(start, feed - start));
    bool more = !QStringView(text).mid(feed).trimmed().isEmpty();
    if (!more && widthOf(line, font) <= maxWidth)
        return line;

    QString best = ellipsis;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, line);
    for (qsizetype p = graphemes.toNextBoundary(); p > 0; p = graphemes.toNextBoundary()) {
        QString candidate = trimmedEnd(QStringView(line).first(p)) + ellipsis;
        if (widthOf(candidate, font) > maxWidth)
            break;
        best = std::move(candidate);
    }
    return best;
}

}

namespace {

std::vector<QString> wrapped(
    const QString& text, const QFont& font, double maxWidth, int maxLines, bool* splitsWord, bool* shortened)
{
    std::vector<QString> lines;
    if (text.isEmpty() || maxLines <= 0)
        return lines;
    const std::vector<Break> breaks = lineBreaks(text);
    qsizetype start = 0;
    size_t next = 0; // the first break after start
    while (start < text.size() && int(lines.size()) < maxLines) {
        if (int(lines.size()) == maxLines - 1) {
            lines.push_back(lastLine(text, start, font, maxWidth));
            *shortened = lines.back() != trimmedEnd(QStringView(text).mid(start));
            break;
        }
        while (next < breaks.size() && breaks[next].position <= start)
            ++next;
        qsizetype end = start;
        for (size_t i = next; i < breaks.size(); ++i) {
            if (widthOf(trimmedEnd(QStringView(text).mid(start, breaks[i].position - start)), font) > maxWidth)
                break;
            end = breaks[i].position;
            if (breaks[i].mandatory)
                break;
        }
        if (end == start) {
            qsizetype limit = next < breaks.size() ? breaks[next].position : text.size();
            end = fittingCharacters(text, start, limit, font, maxWidth);
            *splitsWord = *splitsWord || end < limit;
        }
        lines.push_back(trimmedEnd(QStringView(text).mid(start, end - start)));
        start = end;
    }
    return lines;
}

}

std::vector<QString> wrapLines(const QString& text, const QFont& font, double maxWidth, int maxLines)
{
    bool splitsWord = false, shortened = false;
    std::vector<QString> lines = wrapped(text, font, maxWidth, maxLines, &splitsWord, &shortened);
    if (splitsWord || shortened) {
        QStringList shown(lines.begin(), lines.end());
        TextCuts::record(text, shown.join(u'\n'), maxWidth, font);
    }
    return lines;
}

WrapTrial tryWrap(const QString& text, const QFont& font, double maxWidth)
{
    WrapTrial trial;
    bool shortened = false;
    trial.lines = wrapped(text, font, maxWidth, std::numeric_limits<int>::max(), &trial.splitsWord, &shortened);
    return trial;
}
