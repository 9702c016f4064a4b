#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// How long until a quota window resets, in a few characters: "—" without a date, "Reset" once it has
// passed, minutes (or hours and minutes) within a day, weekday and time within a week, else month, day
// and time. The hour follows the locale's own 12- or 24-hour habit.
QString resetLabel(const std::optional<QDateTime>& reset, const QDateTime& now);
