/*
 * Turns dates, counts, percentages, Markdown and model identifiers into short display strings. The
 * reset texts take the current moment as an argument and get their words and date formats from
 * L10n, while the number texts are built with QString alone. Only resetWhen needs calendar days,
 * which it reads from a DayCalendar kept in a function-level static. formatDuration does its
 * arithmetic on the result of durationSeconds, so its text changes only when that count does.
 */
#include "foundation/DisplayText.h"

#include "foundation/L10n.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <cmath>
#include <memory>
#include <unicode/calendar.h>
#include <unicode/timezone.h>

namespace {

constexpr double secondsPerHour = 3600;
constexpr double secondsPerDay = 86400;
constexpr double secondsPerWeek = 604800;

// Calendar days in the current time zone, as the formatters see it.
struct DayCalendar {
    DayCalendar()
    {
        UErrorCode status = U_ZERO_ERROR;
        calendar.reset(icu::Calendar::createInstance(icu::TimeZone::createDefault(), status));
        if (U_FAILURE(status))
            calendar.reset();
    }

    // (extended year, day of year); nothing when ICU could not make a calendar.
    std::optional<std::pair<int, int>> day(UDate moment)
    {
        if (!calendar)
            return std::nullopt;
        UErrorCode status = U_ZERO_ERROR;
        calendar->setTime(moment, status);
        // The year is needed because day numbers repeat: 31 December 2025 is (2025, 365) and the
        // next day (2026, 1).
        const int year = calendar->get(UCAL_EXTENDED_YEAR, status);
        const int dayOfYear = calendar->get(UCAL_DAY_OF_YEAR, status);
        if (U_FAILURE(status))
            return std::nullopt;
        return std::pair { year, dayOfYear };
    }

    // The moment one calendar day after `moment` (same clock time); nothing when it does not exist.
    std::optional<UDate> nextDay(UDate moment)
    {
        if (!calendar)
            return std::nullopt;
        UErrorCode status = U_ZERO_ERROR;
        calendar->setTime(moment, status);
        // A calendar step rather than 86400 seconds: on a day with a clock change, which lasts 23
        // or 25 hours, a fixed step could land on the wrong date.
        calendar->add(UCAL_DATE, 1, status);
        const UDate next = calendar->getTime(status);
        if (U_FAILURE(status))
            return std::nullopt;
        return next;
    }

    std::unique_ptr<icu::Calendar> calendar;
};

// Making an ICU calendar costs more than the rest of a reset text: one is kept until the time zone or
// locale changes (both step the localisation revision). Main thread only, like every caller.
DayCalendar& dayCalendar()
{
    static std::unique_ptr<DayCalendar> calendar;
    static quint64 revision = 0;
    if (!calendar || revision != L10n::revision()) {
        calendar = std::make_unique<DayCalendar>();
        revision = L10n::revision();
    }
    return *calendar;
}

bool allNumbers(const QString& text)
{
    // Full code points, so a digit stored as a surrogate pair is judged as one character and not
    // as two halves. Empty text does not count as a number.
    const QList<uint> codePoints = text.toUcs4();
    if (codePoints.isEmpty())
        return false;
    for (uint c : codePoints) {
        if (!QChar::isNumber(char32_t(c)))
            return false;
    }
    return true;
}

qsizetype graphemeCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    // The finder returns -1 once the end has been passed, so empty text counts 0.
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QString capitalisedFirst(const QString& piece)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, piece);
    const qsizetype firstEnd = finder.toNextBoundary();
    if (firstEnd <= 0)
        return piece;
    // Upper-casing the whole first grapheme keeps a letter together with its combining marks. The
    // rest of the piece stays as it is.
    return piece.left(firstEnd).toUpper() + piece.mid(firstEnd);
}

}

namespace DS {

QString plain(const QString& markdown)
{
    QString s = markdown;
    static const QRegularExpression link(QStringLiteral("\\[([^\\]]*)\\]\\([^)]*\\)"));
    if (link.isValid())
        s.replace(link, QStringLiteral("\\1"));
    // Only doubled asterisks and underscores go; a single one stays, so "snake_case" survives.
    for (const char* marker : { "**", "__", "`", "~~" })
        s.remove(QLatin1String(marker));
    // Line breaks become spaces before the marks are stripped and the spaces collapsed, so the
    // joins they leave are tidied as well.
    s.replace(u'\n', u' ');

    auto trimSpacesAndTabs = [](QString& text) {
        qsizetype begin = 0;
        qsizetype end = text.size();
        while (begin < end && (text[begin] == u' ' || text[begin] == u'\t'))
            ++begin;
        while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
            --end;
        text = text.mid(begin, end - begin);
    };
    // Nested marks come off one character per pass: "## > Title" becomes "# > Title", "> Title",
    // then "Title". A dash counts only with a space after it, so "-5" keeps its sign.
    while (s.startsWith(u'#') || s.startsWith(u'>') || s.startsWith(QStringLiteral("- "))) {
        s.remove(0, 1);
        trimSpacesAndTabs(s);
    }
    // One pass only halves a long run: four spaces become two, then one. Hence the loop.
    while (s.contains(QStringLiteral("  ")))
        s.replace(QStringLiteral("  "), QStringLiteral(" "));

    qsizetype begin = 0;
    qsizetype end = s.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; };
    while (begin < end && blank(s[begin]))
        ++begin;
    while (end > begin && blank(s[end - 1]))
        --end;
    return s.mid(begin, end - begin);
}

QString shortLeft(const std::optional<QDateTime>& date, const QDateTime& now)
{
    if (!date)
        return QStringLiteral("—");
    const double d = double(now.msecsTo(*date)) / 1000.0;
    if (d <= 0)
        return L(QStringLiteral("已重置"));
    // Rounded up, so the last 20 seconds read as 1 minute and not 0; 61 seconds read as 2.
    if (d < secondsPerHour)
        return L10n::format(QStringLiteral("%d分"), { int(std::ceil(d / 60)) });
    if (d < secondsPerDay) {
        // Both parts are rounded down here: 7199 seconds give 1 hour and 59 minutes, never 60
        // minutes.
        const int hours = int(std::floor(d / secondsPerHour));
        const int minutes = int(std::floor(std::fmod(d, secondsPerHour) / 60));
        return L10n::format(QStringLiteral("%d小时%d分"), { hours, minutes });
    }
    // A weekday name points to one date only while the reset is less than seven days away.
    const QString dateTemplate = d < secondsPerWeek ? QStringLiteral("EEE") : QStringLiteral("Md");
    return L10n::formatter(dateTemplate)->format(*date);
}

QString resetWhen(const std::optional<QDateTime>& date, const QDateTime& now)
{
    if (!date)
        return QStringLiteral("—");
    if (now >= *date)
        return L(QStringLiteral("已重置"));

    // "j" is the locale's preferred hour: 24-hour or 12-hour with its day period.
    const QString timeTemplate = QStringLiteral("HHmm").replace(QStringLiteral("HH"), QStringLiteral("j"));
    const QString time = L10n::formatter(timeTemplate)->format(*date);

    const auto moment = static_cast<UDate>(date->toMSecsSinceEpoch());
    const auto current = static_cast<UDate>(now.toMSecsSinceEpoch());
    DayCalendar& calendar = dayCalendar();
    const auto day = calendar.day(moment);
    // Testing day first matters: two failed lookups are both empty and compare equal, which would
    // read as today. Without a calendar the code falls through to the weekday or date.
    if (day && day == calendar.day(current))
        return L(QStringLiteral("今天")) + u' ' + time;
    if (const auto tomorrow = calendar.nextDay(current); day && tomorrow && day == calendar.day(*tomorrow))
        return L(QStringLiteral("明天")) + u' ' + time;
    // This measures elapsed time, not calendar days, so a reset exactly seven days ahead already
    // shows the month and day.
    if (double(now.msecsTo(*date)) / 1000.0 < secondsPerWeek)
        return L10n::formatter(QStringLiteral("EEE"))->format(*date) + u' ' + time;
    return L10n::formatter(QStringLiteral("MMMd"))->format(*date);
}

QString modelName(const QString& identifier)
{
    QString s = identifier.toLower();
    for (const char* prefix : { "claude-", "anthropic/", "openai/", "x-ai/" }) {
        if (s.startsWith(QLatin1String(prefix)))
            s.remove(0, qsizetype(qstrlen(prefix)));
    }
    // The date has to go before the split, or its eight digits would become a word of their own.
    // Only a stamp at the very end matches.
    static const QRegularExpression dateStamp(QStringLiteral("-\\d{8}$"));
    s.remove(dateStamp);

    // When nothing is left to show, as for "-" or an empty string, the caller gets its identifier
    // back with its original case.
    const QStringList pieces = s.split(u'-', Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return identifier;

    QStringList words;
    for (qsizetype i = 0; i < pieces.size();) {
        const QString& piece = pieces[i];
        // These two names stay hyphenated to the piece that follows: "gpt", "5", "codex" give
        // "GPT-5" and then "Codex". With no piece after it the name stands alone, and the step of
        // two simply ends the loop.
        if (piece == u"gpt" || piece == u"glm") {
            QString word = piece.toUpper();
            if (i + 1 < pieces.size())
                word += u'-' + pieces[i + 1];
            words << word;
            i += 2;
        } else if (i + 1 < pieces.size() && allNumbers(piece) && allNumbers(pieces[i + 1])
            && graphemeCount(pieces[i + 1]) <= 2) {
            // Two neighbouring numbers read as a version: "4" and "5" become "4.5". The
            // two-character limit on the second keeps longer numbers apart, so "4" and "128" stay
            // separate words.
            words << piece + u'.' + pieces[i + 1];
            i += 2;
        } else {
            words << capitalisedFirst(piece);
            i += 1;
        }
    }
    return words.join(u' ');
}

QString compact(double x)
{
    // The magnitude picks the unit while x keeps the sign, so -1500 gives "-1.5k". From ten of a
    // unit upwards the decimal is dropped.
    const double a = std::fabs(x);
    if (a >= 10000000000.0)
        return QString::number(x / 1e9, 'f', 0) + u'B';
    if (a >= 1000000000.0)
        return QString::number(x / 1e9, 'f', 1) + u'B';
    if (a >= 10000000.0)
        return QString::number(x / 1e6, 'f', 0) + u'M';
    if (a >= 1000000.0)
        return QString::number(x / 1e6, 'f', 1) + u'M';
    if (a >= 10000.0)
        return QString::number(x / 1000, 'f', 0) + u'k';
    if (a >= 1000.0)
        return QString::number(x / 1000, 'f', 1) + u'k';
    return QString::number(x, 'f', 0);
}

}

// The cap of 9.0e15 lies well within long long and below 2^53, where a double still holds every
// whole number exactly.
long long durationSeconds(double seconds)
{
    // Callers pass finite values; anything else reads as 0 instead of overflowing the conversion.
    if (std::isfinite(seconds) && seconds > 0)
        return static_cast<long long>(std::floor(std::min(seconds, 9.0e15)));
    return 0;
}

QString formatDuration(double seconds)
{
    const long long s = durationSeconds(seconds);
    auto twoDigits = [](long long n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    // For 3725 seconds this gives 1, 62 % 60 = 2 and 5, shown as "1:02:05". Below an hour the
    // minutes are not padded: 75 is "1:15".
    if (s >= 3600)
        return QString::number(s / 3600) + u':' + twoDigits((s / 60) % 60) + u':' + twoDigits(s % 60);
    return QString::number(s / 60) + u':' + twoDigits(s % 60);
}

QString quotaPercentText(double percent)
{
    if (!std::isfinite(percent))
        return QStringLiteral("—");
    // Rounding to tenths comes first, so 42.04 becomes 42.0 and prints without a decimal. The
    // small tolerance absorbs floating-point error in the whole-number test.
    const double r = std::round(percent * 10) / 10;
    const double nearest = std::round(r);
    if (std::fabs(r - nearest) < 0.001)
        return QString::number(nearest + 0.0, 'f', 0) + u'%'; // + 0.0 turns -0 into 0
    return QString::number(r, 'f', 1) + u'%';
}
