#include "platform/RuleDateDetector.h"

#include <gtest/gtest.h>
#include <memory>
#include <unicode/timezone.h>

namespace {

// One expression the detector should find: the text it covers (its first occurrence in the input) and
// its date as ISO 8601 with the zone's offset.
struct Found {
    const char* text;
    const char* date;
};

struct Case {
    const char* name;
    const char* text;
    std::vector<Found> found;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

QDateTime at(const char* iso)
{
    const QDateTime moment = QDateTime::fromString(QString::fromUtf8(iso), Qt::ISODate);
    EXPECT_TRUE(moment.isValid()) << iso;
    return moment;
}

// Checks ranges, instants and offsets; the offset shows which side of a clock change a time landed on.
void expectFound(const QString& text, const std::vector<DetectedDate>& actual, const std::vector<Found>& expected)
{
    ASSERT_EQ(actual.size(), expected.size()) << text.toStdString();
    for (size_t i = 0; i < expected.size(); ++i) {
        const QString covered = QString::fromUtf8(expected[i].text);
        SCOPED_TRACE(covered.toStdString());
        EXPECT_EQ(actual[i].start, text.indexOf(covered));
        EXPECT_EQ(actual[i].length, covered.size());
        ASSERT_TRUE(actual[i].date.has_value());
        const QDateTime date = at(expected[i].date);
        EXPECT_EQ(*actual[i].date, date) << actual[i].date->toString(Qt::ISODate).toStdString();
        EXPECT_EQ(actual[i].date->offsetFromUtc(), date.offsetFromUtc());
    }
}

// Wednesday 2025-03-12, 14:00 in Shanghai.
class ShanghaiDates : public ::testing::TestWithParam<Case> { };

TEST_P(ShanghaiDates, FindsExpressions)
{
    const Case& c = GetParam();
    const QString text = QString::fromUtf8(c.text);
    const RuleDateDetector detector("Asia/Shanghai");
    expectFound(text, detector.matches(text, at("2025-03-12T14:00:00+08:00")), c.found);
}

INSTANTIATE_TEST_SUITE_P(Chinese, ShanghaiDates,
    ::testing::Values(
        Case { "dayPartAndHalfHour", "明天下午3点半", { { "明天下午3点半", "2025-03-13T15:30:00+08:00" } } },
        Case { "fullWidthDigit", "下午３点", { { "下午３点", "2025-03-12T15:00:00+08:00" } } },
        Case { "quarterPast", "3点一刻", { { "3点一刻", "2025-03-12T03:15:00+08:00" } } },
        Case { "threeQuarters", "2点三刻", { { "2点三刻", "2025-03-12T02:45:00+08:00" } } },
        Case { "onTheHour", "后天8点整", { { "后天8点整", "2025-03-14T08:00:00+08:00" } } },
        Case { "minuteWithMark", "8点15分", { { "8点15分", "2025-03-12T08:15:00+08:00" } } },
        Case { "minuteAfterSpace", "跑步 8点 15", { { "8点 15", "2025-03-12T08:15:00+08:00" } } },
        Case { "tonightFromItsFirstWord", "看电影 今晚8点", { { "今晚8点", "2025-03-12T20:00:00+08:00" } } },
        Case { "monthDayAndHour", "10月1日 9点", { { "10月1日 9点", "2025-10-01T09:00:00+08:00" } } },
        Case { "monthDayPassedIsNextYear", "3月1日", { { "3月1日", "2026-03-01T09:00:00+08:00" } } },
        Case { "monthDayTodayIsThisYear", "3月12号", { { "3月12号", "2025-03-12T09:00:00+08:00" } } },
        Case { "noonPartFixesHour", "中午1点15", { { "中午1点15", "2025-03-12T12:15:00+08:00" } } },
        Case { "morningTwelveIsMidnight", "上午12点", { { "上午12点", "2025-03-12T00:00:00+08:00" } } },
        Case { "eveningTwelveStaysNoon", "晚上12点", { { "晚上12点", "2025-03-12T12:00:00+08:00" } } },
        Case { "partWithColon", "下午3:05", { { "下午3:05", "2025-03-12T15:05:00+08:00" } } },
        Case { "traditionalCharacters", "後天下午3點", { { "後天下午3點", "2025-03-14T15:00:00+08:00" } } },
        Case { "hourOutOfRange", "买菜 25点", {} },
        Case { "badHourLeavesDayAlone", "明天24点", { { "明天", "2025-03-13T09:00:00+08:00" } } },
        Case { "badMinuteLeavesHourAlone", "午睡 3点75", { { "3点", "2025-03-12T03:00:00+08:00" } } },
        Case { "impossibleDate", "2月30日", {} }, Case { "leapDayOfNextYearMissing", "2月29日", {} },
        Case { "monthOutOfRange", "13月1日", {} },
        Case { "weekday", "交报告 周五", { { "周五", "2025-03-14T09:00:00+08:00" } } },
        Case { "sameWeekdayIsNextWeek", "周会 周三", { { "周三", "2025-03-19T09:00:00+08:00" } } },
        Case { "sunday", "星期天", { { "星期天", "2025-03-16T09:00:00+08:00" } } },
        Case { "nextWeekMonday", "复盘 下周一 10点半", { { "下周一 10点半", "2025-03-17T10:30:00+08:00" } } },
        Case { "nextWeekSunday", "下星期日", { { "下星期日", "2025-03-23T09:00:00+08:00" } } },
        Case { "fourSpacesSplit", "明天    3点",
            { { "明天", "2025-03-13T09:00:00+08:00" }, { "3点", "2025-03-12T03:00:00+08:00" } } },
        Case { "ideographicSpace", "明天\u30003点", { { "明天\u30003点", "2025-03-13T03:00:00+08:00" } } },
        Case { "twoExpressions", "明天3点 或 后天5点",
            { { "明天3点", "2025-03-13T03:00:00+08:00" }, { "后天5点", "2025-03-14T05:00:00+08:00" } } },
        Case { "longNumberIsNoHour", "房间1203点", {} }),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(English, ShanghaiDates,
    ::testing::Values(
        Case { "dayThenTime", "call mom tomorrow at 3pm", { { "tomorrow at 3pm", "2025-03-13T15:00:00+08:00" } } },
        Case { "timeThenDay", "3pm tomorrow", { { "3pm tomorrow", "2025-03-13T15:00:00+08:00" } } },
        Case { "noonFromAt", "lunch at noon", { { "at noon", "2025-03-12T12:00:00+08:00" } } },
        Case { "onWeekday", "dentist on friday", { { "on friday", "2025-03-14T09:00:00+08:00" } } },
        Case { "nextChangesNothing", "on next Wednesday", { { "on next Wednesday", "2025-03-19T09:00:00+08:00" } } },
        Case { "isoDate", "pay rent 2025-04-01", { { "2025-04-01", "2025-04-01T09:00:00+08:00" } } },
        Case { "isoLeapDay", "2024-02-29", { { "2024-02-29", "2024-02-29T09:00:00+08:00" } } },
        Case { "isoImpossible", "2025-02-29", {} },
        Case { "monthName", "flight March 15", { { "March 15", "2025-03-15T09:00:00+08:00" } } },
        Case { "ordinalPassed", "march 1st", { { "march 1st", "2026-03-01T09:00:00+08:00" } } },
        Case { "dayBeforeMonth", "1 April 9:30", { { "1 April 9:30", "2025-04-01T09:30:00+08:00" } } },
        Case { "twelveAm", "12am", { { "12am", "2025-03-12T00:00:00+08:00" } } },
        Case { "twelvePm", "12 pm", { { "12 pm", "2025-03-12T12:00:00+08:00" } } },
        Case { "dottedPm", "11:30 p.m.", { { "11:30 p.m.", "2025-03-12T23:30:00+08:00" } } },
        Case { "pmAfter24HourTimeIgnored", "15:30 pm", { { "15:30", "2025-03-12T15:30:00+08:00" } } },
        Case { "tonight", "tonight", { { "tonight", "2025-03-12T20:00:00+08:00" } } },
        Case { "tonightWithTime", "tonight 9pm", { { "tonight 9pm", "2025-03-12T21:00:00+08:00" } } },
        Case { "fullWidthLetters", "ＴＯＭＯＲＲＯＷ", { { "ＴＯＭＯＲＲＯＷ", "2025-03-13T09:00:00+08:00" } } },
        Case { "sat", "I sat", {} }, Case { "article", "Buy a car", {} }, Case { "mayAlone", "May I", {} },
        Case { "wordInsideWord", "tomorrowland", {} }, Case { "wordAfterLetters", "atnoon", {} }),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(OtherLanguages, ShanghaiDates,
    ::testing::Values(
        Case { "germanHour", "Zahnarzt morgen um 15 Uhr", { { "morgen um 15 Uhr", "2025-03-13T15:00:00+08:00" } } },
        Case { "germanMinutes", "15.30 Uhr", { { "15.30 Uhr", "2025-03-12T15:30:00+08:00" } } },
        Case { "germanWeekday", "Steuer am Freitag", { { "am Freitag", "2025-03-14T09:00:00+08:00" } } },
        Case { "germanDayAfterTomorrow", "übermorgen", { { "übermorgen", "2025-03-14T09:00:00+08:00" } } },
        Case { "germanMonth", "15. März", { { "15. März", "2025-03-15T09:00:00+08:00" } } },
        Case { "germanMonthSpelledOut", "1.Maerz", { { "1.Maerz", "2026-03-01T09:00:00+08:00" } } },
        Case { "morningReadsAsTomorrow", "Guten Morgen", { { "Morgen", "2025-03-13T09:00:00+08:00" } } },
        Case { "japanese", "歯医者 明日午後3時", { { "明日午後3時", "2025-03-13T15:00:00+08:00" } } },
        Case { "japaneseWeekday", "金曜日", { { "金曜日", "2025-03-14T09:00:00+08:00" } } },
        Case { "japaneseDayAfterTomorrow", "明後日", { { "明後日", "2025-03-14T09:00:00+08:00" } } },
        Case { "korean", "치과 내일 오후 3시 30분", { { "내일 오후 3시 30분", "2025-03-13T15:30:00+08:00" } } },
        Case { "koreanHalf", "3시 반", { { "3시 반", "2025-03-12T03:30:00+08:00" } } },
        Case { "koreanMorningTwelve", "오전 12시", { { "오전 12시", "2025-03-12T00:00:00+08:00" } } },
        Case { "koreanWeekday", "수요일", { { "수요일", "2025-03-19T09:00:00+08:00" } } },
        Case { "koreanMonthDay", "4월 5일", { { "4월 5일", "2025-04-05T09:00:00+08:00" } } }),
    [](const auto& info) { return std::string(info.param.name); });

struct ZoneCase {
    const char* name;
    const char* zone;
    const char* now;
    const char* text;
    std::vector<Found> found;
};

void PrintTo(const ZoneCase& c, std::ostream* os)
{
    *os << c.name;
}

class ZoneDates : public ::testing::TestWithParam<ZoneCase> { };

TEST_P(ZoneDates, ReadsWallTime)
{
    const ZoneCase& c = GetParam();
    const QString text = QString::fromUtf8(c.text);
    const RuleDateDetector detector(c.zone);
    expectFound(text, detector.matches(text, at(c.now)), c.found);
}

INSTANTIATE_TEST_SUITE_P(Calendar, ZoneDates,
    ::testing::Values(ZoneCase { "skippedTimeTakesTheJump", "Europe/Berlin", "2024-03-30T14:00:00+01:00", "明天2点30",
                          { { "明天2点30", "2024-03-31T03:00:00+02:00" } } },
        ZoneCase { "repeatedTimeTakesTheFirst", "Europe/Berlin", "2024-10-26T14:00:00+02:00", "明天2点30",
            { { "明天2点30", "2024-10-27T02:30:00+02:00" } } },
        ZoneCase { "todayIsTheZonesDay", "Europe/Berlin", "2025-03-12T23:30:00+00:00", "heute",
            { { "heute", "2025-03-13T09:00:00+01:00" } } },
        ZoneCase { "weekdayAcrossYearEnd", "Asia/Shanghai", "2025-12-31T14:00:00+08:00", "周五",
            { { "周五", "2026-01-02T09:00:00+08:00" } } },
        ZoneCase { "nextWeekAcrossYearEnd", "Asia/Shanghai", "2025-12-31T14:00:00+08:00", "下周一",
            { { "下周一", "2026-01-05T09:00:00+08:00" } } },
        ZoneCase { "newYearsDayAhead", "Asia/Shanghai", "2025-12-31T14:00:00+08:00", "1月1日",
            { { "1月1日", "2026-01-01T09:00:00+08:00" } } },
        ZoneCase { "leapDayTomorrow", "Asia/Shanghai", "2024-02-28T14:00:00+08:00", "明天 后天",
            { { "明天", "2024-02-29T09:00:00+08:00" }, { "后天", "2024-03-01T09:00:00+08:00" } } },
        ZoneCase { "leapDayAheadThisYear", "Asia/Shanghai", "2024-01-10T14:00:00+08:00", "2月29日",
            { { "2月29日", "2024-02-29T09:00:00+08:00" } } },
        ZoneCase { "sundayFromSunday", "Asia/Shanghai", "2025-03-16T14:00:00+08:00", "周日 下周日",
            { { "周日", "2025-03-23T09:00:00+08:00" }, { "下周日", "2025-03-23T09:00:00+08:00" } } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RuleDateDetector, RangesCountUtf16Units)
{
    const RuleDateDetector detector("Asia/Shanghai");
    const QDateTime now = at("2025-03-12T14:00:00+08:00");

    const std::vector<DetectedDate> plain = detector.matches(QString::fromUtf8("看 明天3点"), now);
    const std::vector<DetectedDate> emoji = detector.matches(QString::fromUtf8("🎬 明天3点"), now);
    ASSERT_EQ(plain.size(), 1u);
    ASSERT_EQ(emoji.size(), 1u);
    EXPECT_EQ(plain[0].start, 2);
    EXPECT_EQ(emoji[0].start, 3) << "the emoji is two units";
    EXPECT_EQ(emoji[0].length, 4);
    EXPECT_EQ(emoji[0].date, plain[0].date);
}

TEST(RuleDateDetector, UnpairedSurrogatesAreNotLetters)
{
    const RuleDateDetector detector("Asia/Shanghai");
    const QDateTime now = at("2025-03-12T14:00:00+08:00");
    const QString high = QString(QChar(0xD83D)) + QStringLiteral("tomorrow");
    const QString low = QStringLiteral("tomorrow") + QChar(0xDE00);
    const QString reversed = QString(QChar(0xDE00)) + QChar(0xD83D) + QStringLiteral("3pm");

    for (const QString& text : { high, low, reversed }) {
        const std::vector<DetectedDate> found = detector.matches(text, now);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].start, text.startsWith(QStringLiteral("tomorrow")) ? 0 : text.size() - found[0].length);
    }
}

TEST(RuleDateDetector, LetterOutsideTheBasicPlaneIsAWordNeighbour)
{
    const RuleDateDetector detector("Asia/Shanghai");
    const QDateTime now = at("2025-03-12T14:00:00+08:00");
    EXPECT_TRUE(detector.matches(QString::fromUtf8("\U00020000tomorrow"), now).empty());
    EXPECT_TRUE(detector.matches(QString::fromUtf8("tomorrow\U00020000"), now).empty());
    EXPECT_EQ(detector.matches(QString::fromUtf8("\U0001F3ACtomorrow"), now).size(), 1u) << "an emoji is no letter";
}

TEST(RuleDateDetector, HostileInputFindsNothing)
{
    const RuleDateDetector detector("Asia/Shanghai");
    const QDateTime now = at("2025-03-12T14:00:00+08:00");
    EXPECT_TRUE(detector.matches(QString(), now).empty());
    EXPECT_TRUE(detector.matches(QString(10000, u'7'), now).empty());
    EXPECT_TRUE(detector.matches(QString(10000, u' '), now).empty());
    EXPECT_TRUE(detector.matches(QString(10000, QChar(0xD800)), now).empty());
    EXPECT_TRUE(detector.matches(QStringLiteral("明天"), QDateTime()).empty());
    EXPECT_EQ(detector.matches(QString::fromUtf8("明天 ").repeated(5000), now).size(), 5000u);
}

TEST(RuleDateDetector, UnknownZoneFindsNothing)
{
    const RuleDateDetector detector("Mars/Olympus_Mons");
    EXPECT_TRUE(detector.matches(QStringLiteral("tomorrow"), at("2025-03-12T14:00:00+08:00")).empty());
}

// Puts back the process's ICU zone when a test has changed it.
class DefaultZoneScope {
public:
    DefaultZoneScope()
        : m_saved(icu::TimeZone::createDefault())
    {
    }
    ~DefaultZoneScope() { icu::TimeZone::adoptDefault(m_saved.release()); }
    void set(const char* id)
    {
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id)));
    }

private:
    std::unique_ptr<icu::TimeZone> m_saved;
};

TEST(RuleDateDetector, FollowsTheCurrentZone)
{
    DefaultZoneScope zone;
    const RuleDateDetector detector;
    const QDateTime now = at("2025-03-12T14:00:00+08:00");

    zone.set("Asia/Shanghai");
    const std::vector<DetectedDate> inShanghai = detector.matches(QStringLiteral("tomorrow"), now);
    zone.set("America/New_York");
    const std::vector<DetectedDate> inNewYork = detector.matches(QStringLiteral("tomorrow"), now);

    ASSERT_EQ(inShanghai.size(), 1u);
    ASSERT_EQ(inNewYork.size(), 1u);
    EXPECT_EQ(inShanghai[0].date, at("2025-03-13T09:00:00+08:00"));
    EXPECT_EQ(inNewYork[0].date, at("2025-03-13T09:00:00-04:00")) << "02:00 on the 12th there";
}

}
