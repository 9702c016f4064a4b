#pragma once

#include <optional>

// Local calendar days and wall times in the current time zone, for due times. ICU's calendar, not
// QDateTime: a wall time a clock change skips must become the first moment after the jump, and of a
// wall time that occurs twice the first occurrence is taken. Instants are wall seconds since 1970;
// those beyond the years 1…9999 are taken at that range's ends. Main thread only.
namespace StickyCalendar {

// The instant at hour:minute:00 on the local day `days` after the one holding `now`.
std::optional<double> wallTime(double now, int days, int hour, int minute);
// The same wall time one local day later.
std::optional<double> nextDay(double moment);
bool sameDay(double a, double b);

// The starts of the local day holding `now` and of the three after it. Kept until the clock leaves
// that day or the zone changes, so drawing needs no calendar work.
struct Days {
    double today = 0;
    double tomorrow = 0;
    double dayAfter = 0;
    double third = 0;
};
const Days& days(double now);

// Within the years 1…9999, the range dates are formatted in.
double clamped(double moment);

}
