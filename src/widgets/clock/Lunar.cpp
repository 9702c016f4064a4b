#include "widgets/clock/Lunar.h"

#include "foundation/L10n.h"

#include <QDate>
#include <array>
#include <memory>
#include <unicode/calendar.h>
#include <unicode/timezone.h>

namespace {

const std::array<const char*, 12> monthsHans { "正月", "二月", "三月", "四月", "五月", "六月", "七月", "八月", "九月",
    "十月", "冬月", "腊月" };
const std::array<const char*, 12> monthsHant { "正月", "二月", "三月", "四月", "五月", "六月", "七月", "八月", "九月",
    "十月", "冬月", "臘月" };
const std::array<const char*, 4> tens { "初", "十", "廿", "三" };
const std::array<const char*, 9> ones { "一", "二", "三", "四", "五", "六", "七", "八", "九" };

// Months where ICU 72 and the Hong Kong Observatory's conversion tables disagree: ICU puts a month's
// first day one day off when the new moon falls within minutes of midnight China time, and names
// three leap months as the regular month after them. Each row is a run of local dates [from, until)
// with the month the tables give, its leap flag and the month's first day by the tables, from which
// the day is counted. Taken from the tables, not computed.
struct Correction {
    QDate from;
    QDate until;
    int month;
    bool leap;
    QDate first;
};

const std::array<Correction, 13>& corrections()
{
    static const std::array<Correction, 13> rows { {
        // 1917 has a leap second month: ICU calls it the third and the third a leap third.
        { QDate(1917, 3, 23), QDate(1917, 4, 21), 2, true, QDate(1917, 3, 23) },
        { QDate(1917, 4, 21), QDate(1917, 5, 21), 3, false, QDate(1917, 4, 21) },
        // 1922: a leap fifth month.
        { QDate(1922, 6, 25), QDate(1922, 7, 24), 5, true, QDate(1922, 6, 25) },
        { QDate(1922, 7, 24), QDate(1922, 8, 23), 6, false, QDate(1922, 7, 24) },
        // 1987: a leap sixth month.
        { QDate(1987, 7, 26), QDate(1987, 8, 24), 6, true, QDate(1987, 7, 26) },
        { QDate(1987, 8, 24), QDate(1987, 9, 23), 7, false, QDate(1987, 8, 24) },
        // The twelfth month of 1998 starts on 1999-01-17 (ICU: the 18th).
        { QDate(1999, 1, 17), QDate(1999, 2, 16), 12, false, QDate(1999, 1, 17) },
        // The seventh month of 2012 starts on 2012-08-17 (ICU: the 18th).
        { QDate(2012, 8, 17), QDate(2012, 9, 16), 7, false, QDate(2012, 8, 17) },
        // The tenth month of 2018 starts on 2018-11-08; ICU starts it on the 7th, the ninth month's 30th.
        { QDate(2018, 11, 7), QDate(2018, 11, 8), 9, false, QDate(2018, 10, 9) },
        { QDate(2018, 11, 8), QDate(2018, 12, 7), 10, false, QDate(2018, 11, 8) },
        // New Year 2027 is 02-06 (ICU: 02-07, which makes New Year's Day the twelfth month's 30th).
        { QDate(2027, 2, 6), QDate(2027, 3, 8), 1, false, QDate(2027, 2, 6) },
        // New Year 2030 is 02-03 (ICU: 02-02, the twelfth month's 30th by the tables).
        { QDate(2030, 2, 2), QDate(2030, 2, 3), 12, false, QDate(2030, 1, 4) },
        { QDate(2030, 2, 3), QDate(2030, 3, 4), 1, false, QDate(2030, 2, 3) },
    } };
    return rows;
}

// ICU's answer for a local date, at noon so no zone transition can move it to another day.
std::optional<Lunar::Date> fromIcu(const QDate& local)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> gregorian(
        icu::Calendar::createInstance(icu::TimeZone::createDefault(), icu::Locale("en@calendar=gregorian"), status));
    std::unique_ptr<icu::Calendar> chinese(
        icu::Calendar::createInstance(icu::TimeZone::createDefault(), icu::Locale("zh@calendar=chinese"), status));
    if (U_FAILURE(status) || !gregorian || !chinese)
        return std::nullopt;
    gregorian->clear();
    gregorian->set(local.year(), local.month() - 1, local.day(), 12, 0, 0);
    UDate instant = gregorian->getTime(status);
    chinese->setTime(instant, status);
    int month = chinese->get(UCAL_MONTH, status) + 1;
    int day = chinese->get(UCAL_DATE, status);
    int leap = chinese->get(UCAL_IS_LEAP_MONTH, status);
    if (U_FAILURE(status))
        return std::nullopt;
    return Lunar::Date { month, day, leap == 1 };
}

bool valid(const Lunar::Date& d)
{
    return d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= 30;
}

bool chineseInterface()
{
    AppLanguage language = L10n::resolved();
    return language == AppLanguage::zhHans || language == AppLanguage::zhHant;
}

}

namespace Lunar {

std::optional<Date> date(const QDateTime& at)
{
    if (!at.isValid())
        return std::nullopt;
    // The clock asks every frame and ICU computes new moons on each call: one local day is kept, as its
    // span of instants, until the time zone or the locale changes (L10n's revision follows both).
    static qint64 cachedFrom = 0, cachedUntil = 0;
    static quint64 cachedRevision = 0;
    static std::optional<Date> cached;
    const qint64 instant = at.toMSecsSinceEpoch();
    const quint64 revision = L10n::revision();
    if (instant >= cachedFrom && instant < cachedUntil && revision == cachedRevision)
        return cached;
    const QDate local = at.toLocalTime().date();

    std::optional<Date> d;
    for (const Correction& c : corrections()) {
        if (local >= c.from && local < c.until) {
            d = Date { c.month, int(c.first.daysTo(local)) + 1, c.leap };
            break;
        }
    }
    if (!d)
        d = fromIcu(local);
    if (d && !valid(*d))
        d.reset();
    cachedFrom = QDateTime(local, QTime(0, 0)).toMSecsSinceEpoch();
    cachedUntil = QDateTime(local.addDays(1), QTime(0, 0)).toMSecsSinceEpoch();
    cachedRevision = revision;
    cached = d;
    return d;
}

QString dayName(int day)
{
    if (day < 1 || day > 30)
        return {};
    if (day == 10)
        return QStringLiteral("初十");
    if (day == 20)
        return QStringLiteral("二十");
    if (day == 30)
        return QStringLiteral("三十");
    return QString::fromUtf8(tens[std::size_t(day / 10)]) + QString::fromUtf8(ones[std::size_t(day % 10 - 1)]);
}

std::optional<QString> text(const QDateTime& at)
{
    if (!chineseInterface())
        return std::nullopt;
    std::optional<Date> d = date(at);
    if (!d)
        return std::nullopt;
    const bool hant = L10n::resolved() == AppLanguage::zhHant;
    QString prefix = d->leap ? (hant ? QStringLiteral("閏") : QStringLiteral("闰")) : QString();
    const auto& months = hant ? monthsHant : monthsHans;
    return prefix + QString::fromUtf8(months[std::size_t(d->month - 1)]) + dayName(d->day);
}

}
