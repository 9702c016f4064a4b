/*
 * Checks the small value records that carry a provider's quota: parsing of raw names, rounding of
 * percentages, and equality. The parsing and rounding tests walk tables of input and expected
 * result, with an empty optional standing for a refusal. The equality tests build two nearly
 * identical values and change one part at a time, so a failure points at the field whose
 * comparison changed. Snapshots come from one helper with fixed contents, which keeps them
 * comparable between calls.
 */
#include "foundation/QuotaRecords.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

// The time is a constant rather than the current one, so two snapshots built a moment apart still
// compare equal and `others` alone can make them differ.
QuotaSnapshot snapshotWithOthers(std::vector<QuotaWindow> others)
{
    QuotaSnapshot snapshot;
    snapshot.provider = ProviderID::codex;
    snapshot.percent = 40;
    snapshot.percentExact = 40.2;
    snapshot.asOf = QDateTime::fromSecsSinceEpoch(1'741'000'000);
    snapshot.others = std::move(others);
    return snapshot;
}

}

TEST(ProviderIDs, RawValuesMatchExactly)
{
    struct Case {
        const char* text;
        std::optional<ProviderID> expected;
    };
    const Case cases[] = {
        { "grok", ProviderID::grok },
        { "cursor", ProviderID::cursor },
        { "Grok", std::nullopt },
        { "GROK", std::nullopt },
        { "", std::nullopt },
        { "grok ", std::nullopt },
        // The executable of cursor is named differently; only the raw value parses.
        { "cursor-agent", std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProviderIDs::fromRawValue(QString::fromUtf8(c.text)), c.expected) << c.text;
    // The round trip also covers providers the table above leaves out.
    for (ProviderID provider : ProviderIDs::allCases)
        EXPECT_EQ(ProviderIDs::fromRawValue(ProviderIDs::rawValue(provider)), provider);
}

TEST(ProviderIDs, DisplayNamesAreNotRawValues)
{
    EXPECT_EQ(ProviderIDs::displayName(ProviderID::grok), QStringLiteral("Grok"));
    EXPECT_EQ(ProviderIDs::displayName(ProviderID::gemini), QStringLiteral("Gemini"));
    EXPECT_EQ(ProviderIDs::displayName(ProviderID::cursor), QStringLiteral("Cursor"));
    EXPECT_EQ(ProviderIDs::fromRawValue(ProviderIDs::displayName(ProviderID::kimi)), std::nullopt);
}

TEST(ProviderInstall, AbsentPathsEqualOnlyEachOther)
{
    EXPECT_EQ((ProviderInstall { false, std::nullopt }), (ProviderInstall { false, std::nullopt }));
    // A missing path and an empty path are different values, so code that fills in QString() for
    // "not found" changes the result of a comparison.
    EXPECT_NE((ProviderInstall { true, std::nullopt }), (ProviderInstall { true, QString() }));
    EXPECT_NE((ProviderInstall { true, QStringLiteral("/a") }), (ProviderInstall { false, QStringLiteral("/a") }));
}

TEST(QuotaPercent, RoundsHalvesAwayFromZeroAndRefusesWildValues)
{
    // The limit is 1e9 on both sides and is itself accepted. It is narrower than a 32-bit int:
    // -2e9 would fit one and is still refused. Halves move away from zero, so -0.5 gives -1, where
    // floor(x + 0.5) would give 0.
    struct Case {
        const char* name;
        double used;
        std::optional<int> expected;
    };
    const Case cases[] = {
        { "below half", 100.4, 100 },
        { "half", 100.5, 101 },
        { "negative half", -0.5, -1 },
        { "over 100 is not clamped", 120, 120 },
        { "zero", 0, 0 },
        { "bound", 1e9, 1'000'000'000 },
        { "negative bound", -1e9, -1'000'000'000 },
        // Converting these to int would be undefined behaviour.
        { "huge", 1e300, std::nullopt },
        { "past the bound", 1e9 + 1, std::nullopt },
        { "past the negative bound", -2e9, std::nullopt },
        { "infinite", std::numeric_limits<double>::infinity(), std::nullopt },
        { "not a number", std::nan(""), std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(roundedQuotaPercent(c.used), c.expected) << c.name;
}

TEST(QuotaState, FailedComparesItsTextOnly)
{
    EXPECT_EQ(QuotaState::failed(QString()), QuotaState::failed(QString()));
    // A failure without text is still a failure; the kind counts as well as the text.
    EXPECT_NE(QuotaState::failed(QString()), QuotaState(QuotaState::Kind::loading));
    EXPECT_NE(QuotaState::failed(QStringLiteral("a")), QuotaState::failed(QStringLiteral("b")));
    EXPECT_EQ(QuotaState(), QuotaState(QuotaState::Kind::loading));
    EXPECT_NE(QuotaState(QuotaState::Kind::unsupported), QuotaState(QuotaState::Kind::notInstalled));
}

TEST(QuotaSnapshot, OthersCompareInOrder)
{
    // The second field is the window's length in minutes: 5 * 60 = 300 and 7 * 24 * 60 = 10080.
    QuotaWindow fiveHours { 12.5, 300, std::nullopt };
    QuotaWindow week { 40, 10080, QDateTime::fromSecsSinceEpoch(1'741'500'000) };
    EXPECT_EQ(snapshotWithOthers({ fiveHours, week }), snapshotWithOthers({ fiveHours, week }));
    EXPECT_NE(snapshotWithOthers({ fiveHours, week }), snapshotWithOthers({ week, fiveHours }));

    QuotaSnapshot changed = snapshotWithOthers({});
    changed.subscriptionEnds = QDateTime::fromSecsSinceEpoch(1'742'000'000);
    EXPECT_NE(changed, snapshotWithOthers({}));
}

TEST(QuotaReading, TheMarkIsNotCompared)
{
    QuotaReading plain { ProviderID::claude, snapshotWithOthers({}), false, QuotaState::Kind::ok, QString(), {} };
    QuotaReading marked = plain;
    // A filled image, so the two marks really differ and equality can't come from two empty
    // images.
    QImage icon(4, 4, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::red);
    marked.mark = icon;
    EXPECT_EQ(plain, marked);

    QuotaReading noted = plain;
    noted.note = QStringLiteral("没装 Claude");
    EXPECT_NE(plain, noted);

    QuotaReading failed = plain;
    failed.state = QuotaState::failed(QStringLiteral("读取失败"));
    EXPECT_NE(plain, failed);
}
