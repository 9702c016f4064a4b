#pragma once

#include "platform/DateDetector.h"

#include <QByteArray>

// Reads dates with a fixed grammar of Chinese, Japanese, Korean, English and German phrases: day words
// ("明天", "tomorrow", "übermorgen"), weekdays ("周五", "金曜日", "on friday", "am Freitag"), month days
// ("10月1日", "March 15", "15. März", "2025-04-01") and clock times ("下午3点半", "3pm", "15:30",
// "um 15 Uhr", "오후 3시 30분"), alone or a day with its time. A day without a time is at 09:00
// ("tonight" at 20:00); a time without a day is today; a weekday is the next such day after today.
// Wall times are read in the time zone: a time a clock change skips becomes the moment the clock jumps
// to, and of a time that occurs twice the first is taken.
//
// Known limit: the German noun "Morgen" (morning) reads as "morgen" (tomorrow).
class RuleDateDetector final : public DateDetector {
public:
    // Dates in the system's current time zone, looked up at every call so a zone change is followed.
    RuleDateDetector() = default;
    // Dates in a fixed IANA time zone ("Asia/Shanghai"). An unknown id finds nothing.
    explicit RuleDateDetector(QByteArray timeZoneID);

    std::vector<DetectedDate> matches(const QString& text, const QDateTime& now) const override;

private:
    QByteArray m_timeZoneID;
};
