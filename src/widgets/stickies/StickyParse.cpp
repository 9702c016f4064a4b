#include "widgets/stickies/StickyBoard.h"

#include "foundation/IcuText.h"
#include "platform/DateDetector.h"
#include "platform/RuleDateDetector.h"
#include "records/WallClock.h"
#include "widgets/stickies/StickyCalendar.h"

#include <QDateTime>
#include <cmath>
#include <memory>
#include <unicode/regex.h>

namespace {

// A day word, a part of the day, the hour, and the minute after a colon or after 点; only a time that
// closes the text counts.
const char16_t* const timePattern
    = u"(?:(明天|后天)\\s*)?(上午|下午|晚上|中午)?\\s*(\\d{1,2})\\s*(?:[:：](\\d{2})|点\\s*(\\d{1,2})?)?\\s*$";

// Steps of ICU's match engine (each roughly a millisecond's work) before a match gives up. The
// expression is tried at every start and backtracks over runs of spaces, so a long run of them would
// otherwise hold the main thread for seconds; a match that gives up counts as none.
constexpr int32_t matchStepLimit = 30;

const icu::RegexPattern* compiledPattern()
{
    static const std::unique_ptr<icu::RegexPattern> pattern = [] {
        UErrorCode status = U_ZERO_ERROR;
        UParseError parseError;
        std::unique_ptr<icu::RegexPattern> made(
            icu::RegexPattern::compile(icu::UnicodeString(timePattern), 0, parseError, status));
        if (U_FAILURE(status))
            made.reset();
        return made;
    }();
    return pattern.get();
}

QDateTime instant(double wallSeconds)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(std::floor(StickyCalendar::clamped(wallSeconds) * 1000)));
}

double wallSeconds(const QDateTime& moment)
{
    return moment.toMSecsSinceEpoch() / 1000.0;
}

QString trimSpacesAndTabs(const QString& text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && (text[from] == u' ' || text[from] == u'\t'))
        ++from;
    while (to > from && (text[to - 1] == u' ' || text[to - 1] == u'\t'))
        --to;
    return text.mid(from, to - from);
}

// Only the digits 0…9 of ASCII, as many as there are.
std::optional<int> asciiNumber(const QString& text)
{
    if (text.isEmpty() || text.size() > 4)
        return std::nullopt;
    int value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

// The detector's reading of `matches`, found in `text` at `now`.
StickyText readDetected(const QString& text, double now, const std::vector<DetectedDate>& matches)
{
    if (matches.empty())
        return { text, std::nullopt };
    const DetectedDate& last = matches.back();
    if (last.start < 0 || last.length < 0 || last.start + last.length != text.size())
        return { text, std::nullopt };
    if (!last.date || !last.date->isValid())
        return { text, std::nullopt };
    double date = wallSeconds(*last.date);
    if (date < now - 60 && StickyCalendar::sameDay(now, date))
        date = StickyCalendar::nextDay(date).value_or(date);
    return { trimSpacesAndTabs(text.left(last.start)), date };
}

}

const DateDetector& StickyBoard::standardDetector()
{
    static const RuleDateDetector detector;
    return detector;
}

StickyText StickyBoard::parse(const QString& text)
{
    return parse(text, wallNow(), standardDetector());
}

StickyText StickyBoard::detected(const QString& text, double now)
{
    return detected(text, now, standardDetector());
}

StickyText StickyBoard::detected(const QString& text, double now, const DateDetector& detector)
{
    return readDetected(text, now, detector.matches(text, instant(now)));
}

StickyText StickyBoard::parse(const QString& text, double now, const DateDetector& detector)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    const auto fallback = [&] { return detected(trimmed, now, detector); };

    const icu::RegexPattern* pattern = compiledPattern();
    if (!pattern)
        return fallback();
    const icu::UnicodeString input = toIcu(trimmed);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(input, status));
    if (U_FAILURE(status) || !matcher)
        return fallback();
    matcher->setTimeLimit(matchStepLimit, status);
    if (!matcher->find(status) || U_FAILURE(status))
        return fallback();

    // A group's text, or nothing when it took no part, lies outside the text or is empty.
    const auto group = [&](int n) -> std::optional<QString> {
        UErrorCode s = U_ZERO_ERROR;
        const int32_t start = matcher->start(n, s);
        const int32_t end = matcher->end(n, s);
        if (U_FAILURE(s) || start < 0 || end <= start || end > trimmed.size())
            return std::nullopt;
        return trimmed.mid(start, end - start);
    };
    UErrorCode s = U_ZERO_ERROR;
    const int32_t matchStart = matcher->start(s);
    const int32_t matchEnd = matcher->end(s);
    if (U_FAILURE(s) || matchStart < 0 || matchEnd > trimmed.size())
        return fallback();

    const std::optional<QString> hourText = group(3);
    if (!hourText)
        return fallback();
    std::optional<int> hour = asciiNumber(*hourText);
    if (!hour || *hour > 23)
        return fallback();

    std::optional<QString> minuteText = group(4);
    if (!minuteText)
        minuteText = group(5);
    const std::optional<QString> day = group(1);
    const std::optional<QString> part = group(2);

    int minute = 0;
    if (minuteText) {
        const std::optional<int> read = asciiNumber(*minuteText);
        minute = read && *read <= 59 ? *read : 0;
    } else if (!day && !part) {
        // A lone number closing the text ("房间301") is no time, and no date either.
        const QString whole = trimmed.mid(matchStart, matchEnd - matchStart);
        if (!whole.contains(u'点') && !whole.contains(u':') && !whole.contains(QChar(0xFF1A)))
            return { trimmed, std::nullopt };
    }

    if (part == QStringLiteral("下午") || part == QStringLiteral("晚上")) {
        if (*hour <= 11)
            *hour += 12;
    } else if (part == QStringLiteral("上午")) {
        if (*hour == 12)
            *hour = 0;
    } else if (part == QStringLiteral("中午")) {
        *hour = 12;
    }

    const int offset = day == QStringLiteral("明天") ? 1 : day == QStringLiteral("后天") ? 2 : 0;
    std::optional<double> date = StickyCalendar::wallTime(now, offset, *hour, minute);
    if (!date)
        return { trimmed, std::nullopt };
    if (offset == 0 && *date < now - 60)
        date = StickyCalendar::wallTime(now, 1, *hour, minute).value_or(*date);

    // Day and part words the expression does not know ("今晚", "周五") stand just before its match,
    // which would read the time as today's or tomorrow's; the detector reads them with the time.
    const std::vector<DetectedDate> found = detector.matches(trimmed, instant(now));
    if (!found.empty()) {
        const DetectedDate& last = found.back();
        if (last.start + last.length == trimmed.size() && last.start < matchStart) {
            StickyText read = readDetected(trimmed, now, found);
            if (read.due)
                return read;
        }
    }
    return { trimSpacesAndTabs(trimmed.left(matchStart)), date };
}
