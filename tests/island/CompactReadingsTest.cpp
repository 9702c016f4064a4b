/*
 * Checks the short texts, fractions and symbols that CompactReadings gives for calendar periods,
 * clock, battery, system, weather and lunar styles. A test opens an L10nScope first, because the
 * expected text depends on language and region, then passes in a fixed Berlin time. Styles that
 * need outside data read it from a FakeData, whose public fields a test changes between calls to
 * move from present to missing or stale values. The battery state is the exception: it arrives as
 * its own argument.
 */
#include "island/CompactReadings.h"

#include "foundation/L10nScope.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

// Its overrides hand back the current fields at call time, so a test can edit a field and read
// again with the same object. A fresh one has no weather.
class FakeData final : public CompactSources {
public:
    SystemFigures stats;
    std::optional<CompactWeather> reading;
    bool useMph = false;

    SystemFigures systemStats() override { return stats; }
    // No lunar text, so the readout's own fallback shows.
    std::optional<QString> lunarText(const QDateTime&) override { return std::nullopt; }
    std::optional<CompactWeather> weather() override { return reading; }
    bool mph() override { return useMph; }
    int shelfCount() override { return 3; }
    // Encodes both arguments in the result, so code 3 by day gives "code3d" and a test can tell a
    // looked-up symbol from a fallback.
    QString conditionSymbol(int code, bool day) override
    {
        return QStringLiteral("code%1%2").arg(code).arg(day ? "d" : "n");
    }
};

// The zone is named outright, so results don't depend on the machine's own zone and the days with
// a clock change have their real length. Left-out hours and minutes mean midnight.
QDateTime berlin(int y, int m, int d, int h = 0, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), QTimeZone("Europe/Berlin"));
}

// German puts a no-break space before the percent sign; an ordinary space would fail the
// comparison.
const QString nbsp = QString(QChar(0x00A0));

struct PeriodCase {
    const char* name;
    AppLanguage language;
    const char* region;
    CompactStyle style;
    QDateTime at;
    QString text;
};

TEST(CompactReadings, CalendarPeriodsFollowTheLocaleAndZone)
{
    // Midnight on 15 February is 14 of 28 days into the month and 45 of 90 into the quarter, so
    // both give 50%. The long day has 25 hours, and noon is 13 of them in: 52%.
    const PeriodCase cases[] = {
        { "quarter start", AppLanguage::en, "US", CompactStyle::quarterProgress, berlin(2026, 4, 1), "0%" },
        { "mid quarter", AppLanguage::en, "US", CompactStyle::quarterProgress, berlin(2026, 2, 15), "50%" },
        { "mid quarter de", AppLanguage::de, "DE", CompactStyle::quarterProgress, berlin(2026, 2, 15),
            "50" + nbsp + "%" },
        { "mid quarter zh", AppLanguage::zhHans, "CN", CompactStyle::quarterProgress, berlin(2026, 2, 15), "50%" },
        // Wednesday: three days into a Sunday week, two into a Monday week.
        { "sunday week", AppLanguage::en, "US", CompactStyle::weekProgress, berlin(2026, 12, 16), "43%" },
        { "monday week", AppLanguage::de, "DE", CompactStyle::weekProgress, berlin(2026, 12, 16), "29" + nbsp + "%" },
        // The day the clocks go forward has 23 hours: noon is 11 of them in.
        { "short day", AppLanguage::en, "US", CompactStyle::dayProgress, berlin(2026, 3, 29, 12), "48%" },
        { "long day", AppLanguage::en, "US", CompactStyle::dayProgress, berlin(2026, 10, 25, 12), "52%" },
        { "month", AppLanguage::en, "US", CompactStyle::monthProgress, berlin(2026, 2, 15), "50%" },
        { "year", AppLanguage::en, "US", CompactStyle::yearProgress, berlin(2026, 1, 1), "0%" },
    };
    for (const PeriodCase& c : cases) {
        // Built anew in each pass, so one case's language and region don't carry over to the next.
        L10nScope scope(c.language, QString::fromLatin1(c.region));
        EXPECT_EQ(CompactReadings::reading(c.style, c.at, std::nullopt), c.text) << c.name;
    }
    L10nScope scope(AppLanguage::en, QStringLiteral("US"));
    // The tolerance leaves room for the hour lost on 29 March: 1080 of 2159 hours is about 0.5002,
    // not exactly 0.5.
    EXPECT_NEAR(
        *CompactReadings::fraction(CompactStyle::quarterProgress, berlin(2026, 2, 15), std::nullopt), 0.5, 0.001);
}

TEST(CompactReadings, WeekdayAndTimeFollowTheLocale)
{
    QDateTime at = berlin(2026, 12, 16, 21, 5);
    {
        L10nScope scope(AppLanguage::en, QStringLiteral("US"));
        EXPECT_EQ(CompactReadings::reading(CompactStyle::weekday, at, std::nullopt), "Wed");
        // Only the two ends are compared, so whatever kind of space the locale puts before PM is
        // accepted.
        QString time = CompactReadings::reading(CompactStyle::time, at, std::nullopt);
        EXPECT_TRUE(time.startsWith(QStringLiteral("9:05"))) << time.toStdString();
        EXPECT_TRUE(time.endsWith(QStringLiteral("PM"))) << time.toStdString();
    }
    L10nScope scope(AppLanguage::de, QStringLiteral("DE"));
    EXPECT_EQ(CompactReadings::reading(CompactStyle::time, at, std::nullopt), "21:05");
}

TEST(CompactReadings, SystemFiguresAndMissingData)
{
    L10nScope scope(AppLanguage::en, QStringLiteral("US"));
    FakeData data;
    QDateTime now = berlin(2026, 12, 16, 9);
    EXPECT_EQ(CompactReadings::reading(CompactStyle::cpu, now, std::nullopt, data), "--");
    EXPECT_EQ(CompactReadings::reading(CompactStyle::charge, now, std::nullopt, data), "--");
    EXPECT_FALSE(CompactReadings::fraction(CompactStyle::battery, now, std::nullopt, data));
    // The charge comes from the battery argument, not from the sources: the same data gave "--"
    // just above.
    EXPECT_EQ(CompactReadings::reading(CompactStyle::charge, now, BatteryStatus { .fraction = 0.8 }, data), "80%");

    // The used figures are already shares and aren't divided by the totals: 0.5 reads as 50% even
    // with a total of 0.
    data.stats = { .cpu = 0.25, .memoryUsed = 0.5, .memoryTotal = 0, .diskUsed = 0.3, .diskTotal = 0 };
    EXPECT_EQ(CompactReadings::reading(CompactStyle::memory, now, std::nullopt, data), "50%");
    EXPECT_EQ(CompactReadings::reading(CompactStyle::disk, now, std::nullopt, data), "30%");
    EXPECT_EQ(CompactReadings::reading(CompactStyle::cpuMemory, now, std::nullopt, data), "25% / 50%");
    EXPECT_EQ(CompactReadings::reading(CompactStyle::fileShelf, now, std::nullopt, data), "3");
    // A missing total differs from a zero one: diskUsed is still 0.3, yet both the fraction and
    // the text are now withheld.
    data.stats.diskTotal.reset();
    EXPECT_FALSE(CompactReadings::fraction(CompactStyle::disk, now, std::nullopt, data));
    EXPECT_EQ(CompactReadings::reading(CompactStyle::disk, now, std::nullopt, data), "--");
}

TEST(CompactReadings, WeatherReadingsAndTheirAge)
{
    L10nScope scope(AppLanguage::en, QStringLiteral("US"));
    FakeData data;
    QDateTime now = berlin(2026, 12, 16, 9);
    CompactWeather w;
    // Ten minutes old, which still counts as current; the two hours set further down don't.
    w.fetchedAt = now.addSecs(-600);
    w.code = 3;
    w.high = 12;
    w.windSpeed = 14.25;
    w.humidity = 64;
    w.visibility = 9500;
    data.reading = w;

    // Only the high is set so far, and a range needs both ends.
    EXPECT_EQ(CompactReadings::reading(CompactStyle::range, now, std::nullopt, data), "--");
    // 14.25 lies exactly between two tenths and is expected to come out as 14.2, not 14.3.
    EXPECT_EQ(CompactReadings::reading(CompactStyle::wind, now, std::nullopt, data), "14.2 km/h");
    EXPECT_EQ(CompactReadings::reading(CompactStyle::humidity, now, std::nullopt, data), "64%");
    EXPECT_EQ(CompactReadings::reading(CompactStyle::visibility, now, std::nullopt, data), "9.5 km");
    EXPECT_EQ(CompactReadings::liveSymbol(CompactStyle::condition, now, data), "code3d");

    // The fake holds its own copy of the weather, so changes from here on go through data.reading;
    // editing w would have no effect.
    data.reading->low = -3.4;
    EXPECT_EQ(CompactReadings::reading(CompactStyle::range, now, std::nullopt, data), QStringLiteral("-3°–12°"));
    data.reading->windDirection = 270;
    data.useMph = true;
    // 14.25 km/h times 0.6214 is about 8.85, shown as 8.9.
    EXPECT_EQ(CompactReadings::reading(CompactStyle::wind, now, std::nullopt, data), "8.9 mph · 270°");
    // Without a speed, the direction is still shown beside the dashes, unlike the range, which
    // gives up as a whole.
    data.reading->windSpeed.reset();
    EXPECT_EQ(CompactReadings::reading(CompactStyle::wind, now, std::nullopt, data), "-- · 270°");

    data.reading->fetchedAt = now.addSecs(-7200);
    // Going through the full list by category means a weather style added to it later is checked
    // for staleness too.
    for (CompactStyle s : CompactStyles::allCases()) {
        if (CompactStyles::category(s) == CompactCategory::weather) {
            EXPECT_EQ(CompactReadings::reading(s, now, std::nullopt, data), "--")
                << CompactStyles::rawValue(s).toStdString();
        }
    }
    // With stale weather the symbol is a fixed fallback, not the "code3d" the fake would supply.
    EXPECT_EQ(CompactReadings::liveSymbol(CompactStyle::condition, now, data), "cloud.sun");
}

TEST(CompactReadings, LunarFallsBackToTheChineseCalendar)
{
    L10nScope scope(AppLanguage::zhHans, QStringLiteral("CN"));
    FakeData data;
    // Noon in Berlin is 19:00 in China, so the date is 17 February in both zones.
    QString text = CompactReadings::reading(CompactStyle::lunar, berlin(2026, 2, 17, 12), std::nullopt, data);
    // Chinese New Year 2026 falls on 17 February: the first day of the first month.
    EXPECT_TRUE(text.contains(QStringLiteral("正月"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("初一"))) << text.toStdString();
}

// Outside a Chinese interface the lunar date names its month and day, with no Gregorian year beside it.
TEST(CompactReadings, LunarElsewhereNamesTheMonthAndTheDay)
{
    struct Case {
        AppLanguage language;
        const char* region;
        QString expected;
    };
    for (const Case& c : { Case { AppLanguage::en, "US", QStringLiteral("First Month 1") },
             Case { AppLanguage::ja, "JP", QStringLiteral("正月1日") },
             Case { AppLanguage::ko, "KR", QStringLiteral("1월 1일") } }) {
        L10nScope scope(c.language, QString::fromLatin1(c.region));
        FakeData data;
        // Compared whole, not by parts as in the Chinese test, so an added year would fail here.
        EXPECT_EQ(CompactReadings::reading(CompactStyle::lunar, berlin(2026, 2, 17, 12), std::nullopt, data), c.expected)
            << c.region;
    }
}

}
