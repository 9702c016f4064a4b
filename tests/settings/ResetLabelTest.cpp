/*
 * Pins the text that resetLabel gives for the distance from a fixed present to a reset time, so no
 * result depends on the machine's clock. One table is run through English, Chinese and German,
 * with each L10nScope in its own block so that it is destroyed before the next language's is
 * built. A second test feeds invalid and extreme dates on either side.
 */
#include "settings/ResetLabel.h"

#include "foundation/L10nScope.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

// Monday 2 March 2026, 10:00 in Berlin, the scope's time zone.
const QDateTime now(QDate(2026, 3, 2), QTime(10, 0), QTimeZone("Europe/Berlin"));

// Shifts the fixed present by elapsed time, and a negative value gives the past: in(-5) is
// 09:59:55 on the same day.
QDateTime in(double seconds)
{
    return now.addMSecs(qint64(seconds * 1000));
}

struct LabelCase {
    const char* name;
    std::optional<QDateTime> reset;
    const char* en;
    const char* zh;
    const char* de;
};

TEST(ResetLabel, TextsByDistanceInThreeLanguages)
{
    // The distances cross from minutes to hours, weekday and date: 25 hours lead to Tuesday 3
    // March 11:00, eight days to 10 March 10:00.
    const std::vector<LabelCase> cases = {
        { "noDate", std::nullopt, "—", "—", "—" },
        { "now", now, "Reset", "已重置", "Zurückgesetzt" },
        { "fiveSecondsAgo", in(-5), "Reset", "已重置", "Zurückgesetzt" },
        { "fiftyNineMinutes", in(59 * 60), "59 min", "59分钟", "59 Min." },
        { "hourAndFiveMinutes", in(65 * 60), "1 hr, 5 min", "1小时5分钟", "1 Std., 5 Min." },
        { "wholeHoursDropZeroMinutes", in(2 * 3600), "2 hr", "2小时", "2 Std." },
        // Seconds below a minute never read "0 min"; otherwise minutes are cut down.
        { "thirtySeconds", in(30), "1 min", "1分钟", "1 Min." },
        { "justUnderAnHour", in(3599), "59 min", "59分钟", "59 Min." },
        { "twentyFiveHours", in(25 * 3600), "Tue 11:00\u202fAM", "周二11:00", "Di., 11:00" },
        { "eightDays", in(8 * 86400), "Mar 10, 10:00\u202fAM", "3月10日 10:00", "10. März, 10:00" },
    };
    for (const LabelCase& c : cases) {
        SCOPED_TRACE(c.name);
        {
            L10nScope scope(AppLanguage::en, QStringLiteral("US"));
            EXPECT_EQ(resetLabel(c.reset, now).toStdString(), c.en);
        }
        {
            L10nScope scope(AppLanguage::zhHans, QStringLiteral("CN"));
            EXPECT_EQ(resetLabel(c.reset, now).toStdString(), c.zh);
        }
        {
            L10nScope scope(AppLanguage::de, QStringLiteral("DE"));
            EXPECT_EQ(resetLabel(c.reset, now).toStdString(), c.de);
        }
    }
}

TEST(ResetLabel, BadDatesNeverCrash)
{
    L10nScope scope(AppLanguage::en, QStringLiteral("US"));
    // A default-constructed QDateTime is invalid, and on either side it must give the same dash as
    // a missing reset.
    EXPECT_EQ(resetLabel(QDateTime(), now), QStringLiteral("—"));
    EXPECT_EQ(resetLabel(now, QDateTime()), QStringLiteral("—"));
    EXPECT_EQ(resetLabel(QDateTime(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc()), now), QStringLiteral("Reset"));
    QString farFuture = resetLabel(QDateTime(QDate(9999, 12, 31), QTime(23, 0), QTimeZone::utc()), now);
    // The exact wording for the year 9999 is left open; it must just be neither empty nor the
    // label of a past reset.
    EXPECT_FALSE(farFuture.isEmpty());
    EXPECT_NE(farFuture, QStringLiteral("Reset"));
}

}
