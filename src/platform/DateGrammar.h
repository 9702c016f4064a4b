#pragma once

#include <QString>
#include <vector>

// A day of the proleptic Gregorian calendar.
struct CivilDate {
    int year = 1970;
    int month = 1; // 1…12
    int day = 1; // 1…31

    bool operator==(const CivilDate&) const = default;
};

// A date expression read as a wall-clock time on a calendar day, before any time zone applies.
struct WallDateMatch {
    qsizetype start = 0;
    qsizetype length = 0;
    CivilDate day;
    int hour = 0;
    int minute = 0;

    bool operator==(const WallDateMatch&) const = default;
};

// Every date expression of the rule detector's grammar in `text`, in order and not overlapping; relative
// days ("明天", "friday", "10月1日") count from `today`. Runs in time linear in the text's length.
std::vector<WallDateMatch> scanWallDates(const QString& text, CivilDate today);
