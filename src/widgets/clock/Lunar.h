#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// The Chinese lunisolar date of a day, named the traditional way (正月初一, 闰四月十五), for Chinese
// interfaces. The calendar arithmetic is ICU's Chinese calendar in the current time zone, corrected
// where it is known to disagree with the published conversion tables. Main thread; cached per local
// day, so it may be asked every frame.
namespace Lunar {

struct Date {
    int month = 0; // 1…12
    int day = 0; // 1…30
    bool leap = false;

    bool operator==(const Date&) const = default;
};

// The lunar month and day of the local date of `at`; nothing when the calendar gives no usable one.
std::optional<Date> date(const QDateTime& at);

// The month and day text, or nothing unless the interface is Chinese (or no usable date exists).
std::optional<QString> text(const QDateTime& at);

// 初一 … 初十, 十一 … 二十, 廿一 … 三十; empty outside 1…30.
QString dayName(int day);

}
