/*
 * Checks how a sticky note's text is split into a title and a due time. Texts go through
 * StickyBoard::parse, which reads fixed clock forms itself and turns to a DateDetector for day
 * words and times it cannot read; StickyBoard::detected, which judges a detector's matches, is
 * also called directly. A scripted detector that records its queries shows when it is asked, and
 * the rule-based one shows that real matches fit in. Times are seconds since the epoch, counted
 * from a fixed Tuesday in Berlin, so results do not depend on the day of the run.
 */
#include "widgets/stickies/StickyBoard.h"

#include "foundation/L10nScope.h"
#include "platform/FakeDateDetector.h"
#include "platform/RuleDateDetector.h"

#include <QDateTime>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

double berlin(int y, int mo, int d, int h, int mi, int s = 0)
{
    // Qt decides what a skipped or repeated wall time means here, so the clock-change rows below
    // build their expected instants from a fixed offset of 7200 s instead: 03:00 at UTC+2 is the
    // first instant after the gap, 02:30 at UTC+2 the earlier of the two.
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone("Europe/Berlin")).toMSecsSinceEpoch() / 1000.0;
}

// Tuesday 2026-03-10, 14:00:00 in Berlin.
const double tuesday = berlin(2026, 3, 10, 14, 0);

std::string show(const StickyText& t)
{
    QString due = t.due ? QDateTime::fromMSecsSinceEpoch(qint64(*t.due * 1000), QTimeZone("Europe/Berlin"))
                              .toString(Qt::ISODateWithMs)
                        : QStringLiteral("none");
    return ("「" + t.title + "」 " + due).toStdString();
}

class StickyParseTest : public ::testing::Test {
protected:
    // Declared first, so the language, region and time zone are in force before the detectors are
    // built and until they are gone.
    L10nScope l10n { AppLanguage::zhHans, QStringLiteral("CN"), "Europe/Berlin" };
    // Given no results, it finds nothing but still records what it was asked.
    FakeDateDetector none;
    RuleDateDetector rules;
};

// Texts whose time the fixed forms read, with the detector finding nothing and with the real one: the
// real detector must change none of them.
TEST_F(StickyParseTest, FixedFormsReadTheTimeAtTheEnd)
{
    struct Row {
        const char16_t* text;
        double now;
        const char16_t* title;
        double due;
    };
    // With now at 14:00, a time already past moves to the next day: 3点 gives 03:00 on the 11th,
    // while 下午3 gives 15:00 today. A minute of grace applies: 14:00 stays today at 14:01:00 and
    // moves at 14:01:01. Minutes out of range or in full-width digits are dropped, so 3点75 is
    // 03:00 and 下午3点３０ is 15:00. Blanks and tabs before the time leave the title, but a line break
    // there stays in it.
    const Row rows[] = {
        { u"买菜 15:30", tuesday, u"买菜", berlin(2026, 3, 10, 15, 30) },
        { u"买菜 15：30", tuesday, u"买菜", berlin(2026, 3, 10, 15, 30) },
        { u"开会 明天 9:00", tuesday, u"开会", berlin(2026, 3, 11, 9, 0) },
        { u"提交报告 后天上午10点30", tuesday, u"提交报告", berlin(2026, 3, 12, 10, 30) },
        { u"喝水 下午3", tuesday, u"喝水", berlin(2026, 3, 10, 15, 0) },
        { u"喝水 3点", tuesday, u"喝水", berlin(2026, 3, 11, 3, 0) },
        { u"跑步 8点 15", tuesday, u"跑步", berlin(2026, 3, 11, 8, 15) },
        { u"晚上8点", tuesday, u"", berlin(2026, 3, 10, 20, 0) },
        { u"下午12点", tuesday, u"", berlin(2026, 3, 11, 12, 0) },
        { u"晚上12点", tuesday, u"", berlin(2026, 3, 11, 12, 0) },
        { u"上午12点", tuesday, u"", berlin(2026, 3, 11, 0, 0) },
        { u"中午1点", tuesday, u"", berlin(2026, 3, 11, 12, 0) },
        { u"中午1点15", tuesday, u"", berlin(2026, 3, 11, 12, 15) },
        { u"午睡 3点75", tuesday, u"午睡", berlin(2026, 3, 11, 3, 0) },
        { u"复盘 14:00", tuesday + 30, u"复盘", berlin(2026, 3, 10, 14, 0) },
        { u"复盘 14:00", tuesday + 60, u"复盘", berlin(2026, 3, 10, 14, 0) },
        { u"复盘 14:00", tuesday + 61, u"复盘", berlin(2026, 3, 11, 14, 0) },
        { u"明天14:00", tuesday, u"", berlin(2026, 3, 11, 14, 0) },
        { u"下午3点３０", tuesday, u"", berlin(2026, 3, 10, 15, 0) },
        { u"买菜\n下午3点", tuesday, u"买菜\n", berlin(2026, 3, 10, 15, 0) },
        { u"  \t买菜 \t 15:30 \n", tuesday, u"买菜", berlin(2026, 3, 10, 15, 30) },
        { u"买菜 3 点 5", tuesday, u"买菜", berlin(2026, 3, 11, 3, 5) },
        { u"abc 1点60", tuesday, u"abc", berlin(2026, 3, 11, 1, 0) },
        // A surrogate pair before the time: groups are UTF-16 offsets.
        { u"买菜🎉15:30", tuesday, u"买菜🎉", berlin(2026, 3, 10, 15, 30) },
        // A clock change in Berlin: 02:30 on 31 March 2024 is skipped, on 27 October 2024 it comes twice.
        { u"x 明天2点30", berlin(2024, 3, 30, 12, 0), u"x",
            QDateTime(QDate(2024, 3, 31), QTime(3, 0), Qt::OffsetFromUTC, 7200).toMSecsSinceEpoch() / 1000.0 },
        { u"x 明天2点30", berlin(2024, 10, 26, 12, 0), u"x",
            QDateTime(QDate(2024, 10, 27), QTime(2, 30), Qt::OffsetFromUTC, 7200).toMSecsSinceEpoch() / 1000.0 },
    };
    for (const DateDetector* detector : std::initializer_list<const DateDetector*> { &none, &rules }) {
        for (const Row& row : rows) {
            const StickyText got = StickyBoard::parse(QString::fromUtf16(row.text), row.now, *detector);
            const StickyText want { QString::fromUtf16(row.title), row.due };
            EXPECT_EQ(got, want) << show(got) << " for " << QString::fromUtf16(row.text).toStdString()
                                 << (detector == &none ? " (no detector)" : " (rules)");
        }
    }
}

// A number with neither 点 nor a colon, and a colon followed by one digit, are not times. The title
// is still the trimmed text, so a text of blanks gives an empty one.
TEST_F(StickyParseTest, LoneNumbersAndEmptyTextsGiveNoTimeWithoutAskingTheDetector)
{
    for (const char16_t* text : { u"房间301", u"版本 9:5", u"   ", u"", u"\n\t" }) {
        none.queries.clear();
        const StickyText got = StickyBoard::parse(QString::fromUtf16(text), tuesday, none);
        EXPECT_EQ(got, (StickyText { QString::fromUtf16(text).trimmed(), std::nullopt }))
            << QString::fromUtf16(text).toStdString();
        EXPECT_TRUE(none.queries.empty()) << QString::fromUtf16(text).toStdString();
    }
}

TEST_F(StickyParseTest, TimesTheFixedFormsCannotReadGoToTheDetector)
{
    // Hours out of range, digits other than ASCII, and a word after the time.
    for (const char16_t* text : { u"买菜 25点", u"明天24点", u"下午３点", u"明天下午3点半" }) {
        const QString input = QString::fromUtf16(text);
        none.queries.clear();
        EXPECT_EQ(StickyBoard::parse(input, tuesday, none), (StickyText { input, std::nullopt }));
        // An assertion that stops the test, because the next line indexes the first query.
        ASSERT_EQ(none.queries.size(), 1u) << input.toStdString();
        EXPECT_EQ(none.queries[0].first, input);

        FakeDateDetector answers;
        // The match spans the whole text, so accepting it leaves an empty title and a time two
        // hours after now.
        answers.results[input] = { { 0, input.size(), QDateTime::fromSecsSinceEpoch(qint64(tuesday) + 7200) } };
        EXPECT_EQ(StickyBoard::parse(input, tuesday, answers), (StickyText { QString(), tuesday + 7200 }));
    }
    // The real detector reads half hours.
    EXPECT_EQ(StickyBoard::parse(QStringLiteral("明天下午3点半"), tuesday, rules),
        (StickyText { QString(), berlin(2026, 3, 11, 15, 30) }));
}

// The expression sees just 8点 and 9点, which from Tuesday 14:00 would mean Wednesday morning. The
// detector's match starts earlier, at the day word, and so wins: 20:00 today and Friday the 13th,
// with the day word gone from the title.
TEST_F(StickyParseTest, DayWordsTheExpressionSkipsAreReadByTheDetector)
{
    const StickyText tonight = StickyBoard::parse(QStringLiteral("看电影 今晚8点"), tuesday, rules);
    EXPECT_EQ(tonight, (StickyText { QStringLiteral("看电影"), berlin(2026, 3, 10, 20, 0) })) << show(tonight);
    const StickyText friday = StickyBoard::parse(QStringLiteral("周五 9点"), tuesday, rules);
    EXPECT_EQ(friday, (StickyText { QString(), berlin(2026, 3, 13, 9, 0) })) << show(friday);

    // A detector match that starts with the expression's, or has no date, leaves the expression's time.
    FakeDateDetector same;
    const QString text = QStringLiteral("开会 明天 9:00");
    // Offset 3 is where 明天 starts and 7 units reach the end, the same span the expression reads.
    // The epoch as its date would show at once if it were taken.
    same.results[text] = { { 3, 7, QDateTime::fromSecsSinceEpoch(0) } };
    EXPECT_EQ(StickyBoard::parse(text, tuesday, same), (StickyText { QStringLiteral("开会"), berlin(2026, 3, 11, 9, 0) }));
    FakeDateDetector dateless;
    dateless.results[text] = { { 0, text.size(), std::nullopt } };
    EXPECT_EQ(
        StickyBoard::parse(text, tuesday, dateless), (StickyText { QStringLiteral("开会"), berlin(2026, 3, 11, 9, 0) }));
}

TEST_F(StickyParseTest, BacktrackingInputsEndPromptly)
{
    // Quadratic for the expression: it gives up and the detector decides.
    const QString spaces = QStringLiteral("1") + QString(16000, u' ') + QStringLiteral("x");
    none.queries.clear();
    EXPECT_EQ(StickyBoard::parse(spaces, tuesday, none), (StickyText { spaces, std::nullopt }));
    // One query proves the text was handed on, unlike the lone numbers above, which never reach
    // the detector.
    EXPECT_EQ(none.queries.size(), 1u);

    // A long text still has its time read, by one reader or the other.
    const QString longText = QString(100000, u'a') + QStringLiteral("明天9点");
    const StickyText got = StickyBoard::parse(longText, tuesday, rules);
    EXPECT_EQ(got.title, QString(100000, u'a'));
    EXPECT_EQ(got.due, berlin(2026, 3, 11, 9, 0));
}

TEST_F(StickyParseTest, DetectedTakesALastMatchThatEndsTheText)
{
    const QString text = QStringLiteral("call mom \t tomorrow 10am");
    const double earlierToday = berlin(2026, 3, 10, 10, 0);
    struct Row {
        const char* name;
        std::vector<DetectedDate> matches;
        StickyText want;
    };
    const auto at = [](double wall) { return QDateTime::fromMSecsSinceEpoch(qint64(wall * 1000)); };
    // The text has 24 units and "tomorrow" starts at 11, so a match must be 13 long to reach the
    // end; 11 + 8 stops at 19. A time earlier today moves on by a day once it is over a minute
    // old, but a date on another day is kept even when past. Accepted matches also take the blanks
    // and tab before them out of the title.
    const Row rows[] = {
        { "none", {}, { text, std::nullopt } },
        { "last not at the end", { { 11, 8, at(tuesday) } }, { text, std::nullopt } },
        { "without a date", { { 11, text.size() - 11, std::nullopt } }, { text, std::nullopt } },
        { "earlier today rolls", { { 11, text.size() - 11, at(earlierToday) } },
            { QStringLiteral("call mom"), berlin(2026, 3, 11, 10, 0) } },
        { "a minute ago stays", { { 11, text.size() - 11, at(tuesday - 60) } }, { QStringLiteral("call mom"), tuesday - 60 } },
        { "yesterday stays", { { 11, text.size() - 11, at(earlierToday - 86400) } },
            { QStringLiteral("call mom"), earlierToday - 86400 } },
        { "an earlier match does not count", { { 0, 4, at(tuesday) }, { 11, 5, at(tuesday) } }, { text, std::nullopt } },
    };
    for (const Row& row : rows) {
        FakeDateDetector fake;
        fake.results[text] = row.matches;
        EXPECT_EQ(StickyBoard::detected(text, tuesday, fake), row.want) << row.name;
    }
}

}
