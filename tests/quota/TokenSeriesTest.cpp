#include "quota/TokenSeries.h"

#include "foundation/L10nScope.h"
#include "quota/TokenStats.h"

#include <QDateTime>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <limits>

namespace {

QDateTime utc(int y, int mo, int d, int h, int mi = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone::utc());
}

std::int64_t hourOf(const QDateTime& t)
{
    return t.toSecsSinceEpoch() / 3600;
}

const QDateTime now = utc(2025, 1, 1, 9, 30);

struct ZoneRow {
    const char* zone;
    TokenRange range;
    QDateTime first;
    QDateTime current;
};

TEST(TokenSeriesTest, SlotsFollowTheLocalClock)
{
    const std::vector<ZoneRow> rows {
        // 17:30 in Shanghai: the current hour began at 17:00, the first of 24 at 18:00 the day before.
        { "Asia/Shanghai", TokenRange::day, utc(2024, 12, 31, 10), utc(2025, 1, 1, 9) },
        // Six-hour slots begin at 00, 06, 12 and 18 local; the oldest 162 hours before 12:00.
        { "Asia/Shanghai", TokenRange::week, utc(2024, 12, 25, 10), utc(2025, 1, 1, 4) },
        // Local midnights: 1 January and 3 December.
        { "Asia/Shanghai", TokenRange::month, utc(2024, 12, 2, 16), utc(2024, 12, 31, 16) },
        // +5:30 counts as +5: 14:30, so the six-hour slot began at 12:00 (+5), 07:00 UTC.
        { "Asia/Kolkata", TokenRange::week, utc(2024, 12, 25, 13), utc(2025, 1, 1, 7) },
        { "Asia/Kolkata", TokenRange::month, utc(2024, 12, 2, 19), utc(2024, 12, 31, 19) },
        // −3:30 counts as −3: 06:30, slot from 06:00 (−3), 09:00 UTC; midnight (−3) is 03:00 UTC.
        { "America/St_Johns", TokenRange::week, utc(2024, 12, 25, 15), utc(2025, 1, 1, 9) },
        { "America/St_Johns", TokenRange::month, utc(2024, 12, 3, 3), utc(2025, 1, 1, 3) },
    };
    for (const ZoneRow& row : rows) {
        SCOPED_TRACE(std::string(row.zone) + " " + TokenRanges::rawValue(row.range).toStdString());
        L10nScope zone(AppLanguage::zhHans, QStringLiteral("CN"), row.zone);
        const TokenSeries s = TokenSeriesBuilder::build({}, row.range, now);
        ASSERT_EQ(int(s.starts.size()), TokenRanges::slotCount(row.range));
        EXPECT_EQ(s.starts.front(), row.first);
        EXPECT_EQ(s.starts.back(), row.current);
        EXPECT_TRUE(s.bars.empty());
        EXPECT_TRUE(s.models.empty());
        EXPECT_TRUE(s.total.isEmpty());
    }
}

TEST(TokenSeriesTest, EmptyBucketsStillGiveEveryStart)
{
    for (TokenRange range : TokenRanges::allCases)
        EXPECT_EQ(int(TokenSeriesBuilder::build({}, range, now.toSecsSinceEpoch(), 0).starts.size()),
            (std::array { 24, 28, 30 })[std::size_t(range)]);
}

class TokenSeriesBuckets : public ::testing::Test {
protected:
    void add(const QDateTime& at, ProviderID provider, const std::string& model, std::int64_t input,
        std::int64_t output, std::int64_t cached = 0)
    {
        add(hourOf(at), provider, model, input, output, cached);
    }
    void add(std::int64_t hour, ProviderID provider, const std::string& model, std::int64_t input, std::int64_t output,
        std::int64_t cached = 0)
    {
        buckets[{ hour, provider, model }] += TokenCounts { input, cached, output };
    }
    // UTC, so slots are plain UTC hours.
    TokenSeries day() const { return TokenSeriesBuilder::build(buckets, TokenRange::day, now.toSecsSinceEpoch(), 0); }

    TokenBuckets buckets;
};

TEST_F(TokenSeriesBuckets, SegmentsFollowModelRankNotSlotAmounts)
{
    add(utc(2025, 1, 1, 5), ProviderID::claude, "a", 200, 100, 150); // A: 300 here
    add(utc(2025, 1, 1, 6), ProviderID::claude, "a", 700, 0);
    add(utc(2025, 1, 1, 5), ProviderID::codex, "b", 400, 100); // B: 500 here, less overall
    const TokenSeries s = day();
    ASSERT_EQ(s.models.size(), 2u);
    EXPECT_EQ(s.models[0], (TokenModelTotal { "a", ProviderID::claude, 1000 }));
    EXPECT_EQ(s.models[1], (TokenModelTotal { "b", ProviderID::codex, 500 }));
    ASSERT_EQ(s.bars.size(), 3u);
    // 05:00 is index 19 of the 24 hours ending with 09:00; its slot number is the hour since 1970.
    EXPECT_EQ(s.bars[0].index, 19);
    EXPECT_EQ(s.bars[0].model, "a");
    EXPECT_EQ(s.bars[0].tokens, 300);
    EXPECT_EQ(s.bars[0].id, QString::number(hourOf(utc(2025, 1, 1, 5))) + QStringLiteral("|a"));
    EXPECT_EQ(s.bars[0].start, utc(2025, 1, 1, 5));
    EXPECT_EQ(s.bars[1].model, "b");
    EXPECT_EQ(s.bars[1].index, 19);
    EXPECT_EQ(s.bars[2].index, 20);
    EXPECT_EQ(s.total, (TokenCounts { 1300, 150, 200 }));
}

TEST_F(TokenSeriesBuckets, BucketsOutsideThePeriodCountNowhere)
{
    add(utc(2025, 1, 1, 10), ProviderID::grok, "future", 5, 5); // the next hour
    add(utc(2024, 12, 31, 9), ProviderID::grok, "old", 5, 5); // one hour before the first slot
    add(-5, ProviderID::grok, "before 1970", 5, 5);
    add(std::numeric_limits<std::int64_t>::max(), ProviderID::grok, "far", 5, 5);
    add(std::numeric_limits<std::int64_t>::min(), ProviderID::grok, "far back", 5, 5);
    add(utc(2024, 12, 31, 10), ProviderID::grok, "first", 1, 0);
    add(utc(2025, 1, 1, 9), ProviderID::grok, "last", 2, 0);
    const TokenSeries s = day();
    ASSERT_EQ(s.models.size(), 2u);
    EXPECT_EQ(s.total, (TokenCounts { 3, 0, 0 }));
    ASSERT_EQ(s.bars.size(), 2u);
    EXPECT_EQ(s.bars[0].index, 0);
    EXPECT_EQ(s.bars[1].index, 23);
    // Negative local hours round down too: a zone far west of 1970's first hours.
    TokenBuckets early { { { 2, ProviderID::grok, "m" }, TokenCounts { 1, 0, 1 } } };
    const TokenSeries west = TokenSeriesBuilder::build(early, TokenRange::week, 5 * 3600, -5 * 3600);
    EXPECT_EQ(west.starts.back().toSecsSinceEpoch(), 5 * 3600); // slot −1 × 6 h local, 00:00 UTC + 5 h
    ASSERT_EQ(west.bars.size(), 1u);
    EXPECT_EQ(west.bars[0].id, QStringLiteral("-1|m"));
}

TEST_F(TokenSeriesBuckets, OneModelUnderTwoProvidersAndEqualTotalsAreFixed)
{
    add(utc(2025, 1, 1, 8), ProviderID::codex, "shared", 10, 0);
    add(utc(2025, 1, 1, 8), ProviderID::grok, "shared", 10, 0);
    add(utc(2025, 1, 1, 7), ProviderID::claude, "zeta", 20, 0);
    add(utc(2025, 1, 1, 7), ProviderID::claude, "alpha", 20, 0);
    const TokenSeries s = day();
    ASSERT_EQ(s.models.size(), 3u);
    EXPECT_EQ(s.models[0].model, "alpha");
    EXPECT_EQ(s.models[1], (TokenModelTotal { "shared", ProviderID::grok, 20 }));
    EXPECT_EQ(s.models[2].model, "zeta");
    int sharedBars = 0;
    for (const TokenBar& bar : s.bars)
        if (bar.model == "shared") {
            ++sharedBars;
            EXPECT_EQ(bar.tokens, 20);
            EXPECT_EQ(bar.provider, ProviderID::grok);
        }
    EXPECT_EQ(sharedBars, 1);
}

TEST(TokenStatsShortTest, ShortForms)
{
    L10nScope german(AppLanguage::de, QStringLiteral("DE"));
    const std::vector<std::pair<std::int64_t, const char*>> rows {
        { 999, "999" },
        { 1'000, "1k" },
        { 2'500, "2k" },
        { 12'345, "12k" },
        { 999'999, "1000k" },
        { 1'000'000, "1.0M" },
        { 2'345'678, "2.3M" },
        { 999'999'999, "1000.0M" },
        { 1'000'000'000, "1.0B" },
        { -42'000, "-42000" },
        { std::numeric_limits<std::int64_t>::max(), "9223372036.9B" },
    };
    for (const auto& [count, text] : rows)
        EXPECT_EQ(TokenStats::shortForm(count), QString::fromLatin1(text)) << count;
}

TEST(TokenRangeTest, RawValuesAreExact)
{
    EXPECT_EQ(TokenRanges::fromRawValue(QStringLiteral("week")), TokenRange::week);
    EXPECT_FALSE(TokenRanges::fromRawValue(QStringLiteral("Day")));
    EXPECT_FALSE(TokenRanges::fromRawValue(QString()));
}

}
