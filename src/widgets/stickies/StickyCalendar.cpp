#include "widgets/stickies/StickyCalendar.h"

#include "foundation/L10n.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unicode/gregocal.h>
#include <unicode/timezone.h>

namespace {

struct Cached {
    std::unique_ptr<icu::GregorianCalendar> calendar;
    quint64 revision = 0;
    std::optional<StickyCalendar::Days> days;
};

Cached& cached()
{
    static Cached c;
    return c;
}

// The calendar of the current zone, made again when L10n sees the zone or locale change.
icu::GregorianCalendar* calendar()
{
    Cached& c = cached();
    const quint64 revision = L10n::revision();
    if (c.calendar && c.revision == revision)
        return c.calendar.get();
    c.calendar.reset();
    c.days.reset();
    c.revision = revision;
    UErrorCode status = U_ZERO_ERROR;
    auto made = std::make_unique<icu::GregorianCalendar>(icu::TimeZone::createDefault(), status);
    if (U_FAILURE(status))
        return nullptr;
    made->setGregorianChange(U_DATE_MIN, status);
    made->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    made->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    if (U_FAILURE(status))
        return nullptr;
    c.calendar = std::move(made);
    return c.calendar.get();
}

std::optional<double> wallAt(double moment, int days, std::optional<std::pair<int, int>> time)
{
    icu::GregorianCalendar* cal = calendar();
    if (!cal)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    cal->setTime(UDate(StickyCalendar::clamped(moment) * 1000), status);
    const int year = cal->get(UCAL_EXTENDED_YEAR, status);
    const int month = cal->get(UCAL_MONTH, status);
    const int day = cal->get(UCAL_DATE, status);
    const int hour = time ? time->first : cal->get(UCAL_HOUR_OF_DAY, status);
    const int minute = time ? time->second : cal->get(UCAL_MINUTE, status);
    const int second = time ? 0 : cal->get(UCAL_SECOND, status);
    const int millis = time ? 0 : cal->get(UCAL_MILLISECOND, status);
    if (U_FAILURE(status))
        return std::nullopt;
    // The wall fields set afresh on the day asked for: the calendar resolves gaps and repeats by its
    // options, which adding to an instant would not.
    cal->clear();
    cal->set(UCAL_EXTENDED_YEAR, year);
    cal->set(UCAL_MONTH, month);
    cal->set(UCAL_DATE, day + days);
    cal->set(UCAL_HOUR_OF_DAY, hour);
    cal->set(UCAL_MINUTE, minute);
    cal->set(UCAL_SECOND, second);
    cal->set(UCAL_MILLISECOND, millis);
    const UDate result = cal->getTime(status);
    if (U_FAILURE(status) || !std::isfinite(result))
        return std::nullopt;
    return result / 1000.0;
}

}

double StickyCalendar::clamped(double moment)
{
    constexpr double first = -62135596800.0 + 86400 * 2;
    constexpr double last = 253402300799.0 - 86400 * 2;
    return std::isnan(moment) ? 0 : std::clamp(moment, first, last);
}

std::optional<double> StickyCalendar::wallTime(double now, int days, int hour, int minute)
{
    return wallAt(now, days, std::pair { hour, minute });
}

std::optional<double> StickyCalendar::nextDay(double moment)
{
    return wallAt(moment, 1, std::nullopt);
}

bool StickyCalendar::sameDay(double a, double b)
{
    const std::optional<double> start = wallAt(a, 0, std::pair { 0, 0 });
    const std::optional<double> end = wallAt(a, 1, std::pair { 0, 0 });
    if (!start || !end)
        return false;
    const double t = clamped(b);
    return t >= *start && t < *end;
}

const StickyCalendar::Days& StickyCalendar::days(double now)
{
    static const Days none;
    if (!calendar())
        return none;
    Cached& c = cached();
    const double t = clamped(now);
    if (c.days && t >= c.days->today && t < c.days->tomorrow)
        return *c.days;
    Days d;
    const auto start = [t](int k) { return wallAt(t, k, std::pair { 0, 0 }).value_or(t + 86400.0 * k); };
    d.today = start(0);
    d.tomorrow = start(1);
    d.dayAfter = start(2);
    d.third = start(3);
    c.days = d;
    return *c.days;
}
