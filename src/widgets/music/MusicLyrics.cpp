#include "widgets/music/MusicCenter.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace {

// Lines show this much before their time, so a line is up as it is sung rather than just after.
constexpr double lyricLead = 0.08;

// Spaces as lyric files have them: Unicode space separators and the tab, not line breaks.
bool isLyricSpace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QStringView trimmed(QStringView text)
{
    qsizetype start = 0, end = text.size();
    while (start < end && isLyricSpace(text[start]))
        ++start;
    while (end > start && isLyricSpace(text[end - 1]))
        --end;
    return text.sliced(start, end - start);
}

bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case u'\n':
    case u'\v':
    case u'\f':
    case u'\r':
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

// Written for Unicode \d and \s, as the lyric files' tools read them.
const QRegularExpression& timeTag()
{
    static const QRegularExpression expression(QStringLiteral("\\[(\\d{1,3}):(\\d{1,2}(?:\\.\\d{1,3})?)\\]"),
        QRegularExpression::UseUnicodePropertiesOption);
    return expression;
}

const QRegularExpression& credit()
{
    static const QRegularExpression expression(
        QStringLiteral("^(作词|作曲|编曲|制作人|混音|母带|和声|合声|吉他|贝斯|鼓|录音|监制|出品|OP|SP)\\s*[:：]"),
        QRegularExpression::UseUnicodePropertiesOption);
    return expression;
}

// Credits are only dropped near the start, where the files put them.
constexpr double creditWindow = 15;

}

std::vector<NeteaseReader::Line> NeteaseReader::parseLRC(const QString& text)
{
    std::vector<Line> lines;
    double offset = 0;
    qsizetype start = 0;
    const qsizetype size = text.size();
    while (start < size) {
        qsizetype end = start;
        while (end < size && !isLineBreak(text[end]))
            ++end;
        const QStringView piece = trimmed(QStringView(text).sliced(start, end - start));
        start = end + 1;
        if (piece.isEmpty() || !piece.contains(u'['))
            continue;
        if (piece.size() >= 8 && piece.first(8).compare(u"[offset:", Qt::CaseInsensitive) == 0) {
            QString kept;
            for (QChar c : piece) {
                if (c == u'-' || c == u'+' || c.isNumber())
                    kept += c;
            }
            bool ok = false;
            const double milliseconds = kept.toDouble(&ok);
            if (ok && std::isfinite(milliseconds))
                offset = milliseconds / 1000;
            continue;
        }
        std::vector<double> times;
        qsizetype textStart = -1;
        const QString line = piece.toString();
        QRegularExpressionMatchIterator matches = timeTag().globalMatch(line);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            const double minutes = match.capturedView(1).toDouble();
            const double seconds = match.capturedView(2).toDouble();
            times.push_back(minutes * 60 + seconds + offset);
            textStart = match.capturedEnd(0);
        }
        if (times.empty())
            continue;
        const QString words = trimmed(QStringView(line).sliced(textStart)).toString();
        if (words.isEmpty())
            continue;
        // Only lines early in the song can be credits; most lines never need the test.
        const bool early = std::any_of(times.begin(), times.end(), [](double t) { return t < creditWindow; });
        const bool isCredit = early && credit().match(words).hasMatch();
        for (double time : times) {
            if (time < creditWindow && isCredit)
                continue;
            lines.push_back({ time, words });
        }
    }
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.time < b.time; });
    return lines;
}

// The lyric of the record's track, when one has settled for it.
static const std::vector<NeteaseReader::Line>* linesFor(const MusicReaderState& state, const NowPlaying& info)
{
    if (info.player == MusicPlayerID::netease && info.key == state.lyricForKey)
        return &state.lyricLines;
    if (info.player == MusicPlayerID::qqmusic && info.key == state.qqLyricKey)
        return &state.qqLyricLines;
    return nullptr;
}

std::optional<QString> MusicCenter::lyricLine(const NowPlaying& info) const
{
    const std::optional<double> playhead = info.playhead(uptime());
    const std::vector<NeteaseReader::Line>* lines = linesFor(m_readerState, info);
    if (!playhead || !std::isfinite(*playhead) || !lines)
        return std::nullopt;
    const double t = *playhead + lyricLead;
    std::optional<QString> found;
    for (const NeteaseReader::Line& line : *lines) {
        if (line.time > t)
            break;
        found = line.text;
    }
    return found;
}

std::optional<MusicCenter::LyricTiming> MusicCenter::lyricTiming(const NowPlaying& info) const
{
    const std::optional<double> playhead = info.playhead(uptime());
    const std::vector<NeteaseReader::Line>* lines = linesFor(m_readerState, info);
    if (!playhead || !std::isfinite(*playhead) || !lines)
        return std::nullopt;
    const double t = *playhead + lyricLead;
    for (std::size_t i = lines->size(); i-- > 0;) {
        if ((*lines)[i].time <= t) {
            LyricTiming timing { (*lines)[i].time, std::nullopt, *playhead };
            if (i + 1 < lines->size())
                timing.next = (*lines)[i + 1].time;
            return timing;
        }
    }
    return std::nullopt;
}
