#include "quota/IslandQuotas.h"

#include "foundation/L10nScope.h"
#include "quota/PromoQuota.h"
#include "quota/QuotaClient.h"

#include <gtest/gtest.h>

namespace {

// Counts reads and answers nothing: the board's pacing is what is under test.
class CountingReader : public QuotaReader {
public:
    std::map<ProviderID, int>* reads = nullptr;
    void read(QuotaClient& client, QuotaAnswer) override { ++(*reads)[client.provider()]; }
};

class Board : public ::testing::Test {
protected:
    L10nScope language { AppLanguage::zhHans, QStringLiteral("CN") };
    double uptime = 1000;
    std::vector<ProviderID> list;
    std::map<ProviderID, int> reads;
    std::map<ProviderID, int> iconAsks;
    std::shared_ptr<QuotaReaders> readers = std::make_shared<QuotaReaders>();
    std::unique_ptr<QuotaClient> primary;
    std::unique_ptr<IslandQuotas> board;
    int changes = 0;

    QuotaClient::Environment clientEnvironment()
    {
        QuotaClient::Environment env;
        env.uptime = [this] { return uptime; };
        env.wallClock = [] { return 1'780'000'000.0; };
        env.detection = [] { return std::map<ProviderID, ProviderInstall> {}; };
        env.readers = readers;
        return env;
    }

    void SetUp() override
    {
        for (auto* slot : { &readers->grok, &readers->codex, &readers->claude }) {
            auto reader = std::make_shared<CountingReader>();
            reader->reads = &reads;
            *slot = reader;
        }
        primary = std::make_unique<QuotaClient>(ProviderID::grok, clientEnvironment());
        IslandQuotas::Environment env;
        env.uptime = [this] { return uptime; };
        env.providers = [this] { return list; };
        env.icon = [this](ProviderID provider) -> std::optional<QImage> {
            ++iconAsks[provider];
            if (provider == ProviderID::codex)
                return QImage(4, 4, QImage::Format_ARGB32);
            return std::nullopt;
        };
        env.makeClient
            = [this](ProviderID provider) { return std::make_unique<QuotaClient>(provider, clientEnvironment()); };
        board = std::make_unique<IslandQuotas>(*primary, env);
        board->setOnChange([this] { ++changes; });
    }

    std::vector<ProviderID> extraProviders() const
    {
        std::vector<ProviderID> out;
        for (const auto& client : board->extras())
            out.push_back(client->provider());
        return out;
    }
};

TEST_F(Board, EmptyListReadsGrokAndShowsNothing)
{
    board->sync();
    EXPECT_EQ(primary->provider(), ProviderID::grok);
    EXPECT_TRUE(board->extras().empty());
    EXPECT_TRUE(board->lines().empty());
}

TEST_F(Board, ListChangeSwitchesDropsAndAdds)
{
    list = { ProviderID::grok, ProviderID::codex, ProviderID::claude };
    board->sync();
    EXPECT_EQ(extraProviders(), (std::vector<ProviderID> { ProviderID::codex, ProviderID::claude }));
    EXPECT_EQ(reads, (std::map<ProviderID, int> { { ProviderID::codex, 1 }, { ProviderID::claude, 1 } }));

    reads.clear();
    list = { ProviderID::claude, ProviderID::grok };
    board->sync();
    EXPECT_EQ(primary->provider(), ProviderID::claude);
    EXPECT_EQ(extraProviders(), std::vector<ProviderID> { ProviderID::grok });
    // The primary is read at its switch, the new grok client at once.
    EXPECT_EQ(reads, (std::map<ProviderID, int> { { ProviderID::claude, 1 }, { ProviderID::grok, 1 } }));

    auto lines = board->lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].provider, ProviderID::claude);
    EXPECT_EQ(lines[1].provider, ProviderID::grok);
}

TEST_F(Board, AppendedProviderIsReadAtOnceAndOrderFollowsTheList)
{
    list = { ProviderID::grok, ProviderID::codex };
    board->sync();
    reads.clear();
    list = { ProviderID::grok, ProviderID::claude, ProviderID::codex, ProviderID::gemini };
    board->sync();
    EXPECT_EQ(reads, (std::map<ProviderID, int> { { ProviderID::claude, 1 } }));
    EXPECT_EQ(
        extraProviders(), (std::vector<ProviderID> { ProviderID::claude, ProviderID::codex, ProviderID::gemini }));
    EXPECT_EQ(board->extras()[2]->state(), QuotaState(QuotaState::Kind::notInstalled));
}

TEST_F(Board, PacingByProvider)
{
    list = { ProviderID::codex, ProviderID::claude, ProviderID::grok, ProviderID::kimi };
    board->sync();
    reads.clear();
    double start = uptime;

    uptime = start + 20;
    board->refreshIfDue();
    EXPECT_EQ(reads, (std::map<ProviderID, int> { { ProviderID::claude, 1 } }));

    reads.clear();
    uptime = start + 60;
    board->refreshIfDue();
    EXPECT_EQ(reads, (std::map<ProviderID, int> { { ProviderID::claude, 1 }, { ProviderID::grok, 1 } }));

    // The primary's Codex read, started by the switch, has ended; 299 s after it began it is not due yet.
    primary->finish(primary->generation(), QuotaFailure::message(QStringLiteral("x")));
    reads.clear();
    uptime = start + 299;
    board->refreshIfDue();
    EXPECT_EQ(reads.count(ProviderID::codex), 0u);
    uptime = start + 300;
    board->refreshIfDue();
    EXPECT_EQ(reads[ProviderID::codex], 1);

    EXPECT_EQ(IslandQuotas::minimumGap(ProviderID::kimi), 600);
}

TEST_F(Board, ClientChangesReachTheBoard)
{
    list = { ProviderID::grok, ProviderID::codex };
    board->sync();
    int before = changes;
    primary->finish(primary->generation(), QuotaFailure::notInstalled());
    board->extras()[0]->finish(board->extras()[0]->generation(), QuotaFailure::needsSetup());
    EXPECT_EQ(changes, before + 2);

    // A client that outlives the board calls nothing.
    board.reset();
    primary->finish(primary->generation(), QuotaFailure::notInstalled());
    EXPECT_EQ(changes, before + 2);
}

TEST_F(Board, LinesCopyTheClientsAndWaitForSync)
{
    list = { ProviderID::grok };
    board->sync();
    primary->finish(primary->generation(), QuotaFailure::notInstalled());
    list = { ProviderID::grok, ProviderID::codex };

    auto lines = board->lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].state, QuotaState(QuotaState::Kind::notInstalled));
    EXPECT_EQ(lines[0].note, QStringLiteral("没装 Grok"));
    EXPECT_FALSE(lines[0].mark);
    // No client yet: the list changed and sync() has not run.
    EXPECT_EQ(lines[1].state, QuotaState(QuotaState::Kind::loading));
    EXPECT_EQ(lines[1].note, QStringLiteral("读取中…"));
    EXPECT_FALSE(lines[1].snapshot);
    EXPECT_TRUE(lines[1].mark);
}

TEST_F(Board, IconsAreLookedUpOnce)
{
    list = { ProviderID::grok, ProviderID::codex };
    board->sync();
    for (int i = 0; i < 3; ++i)
        board->lines();
    EXPECT_EQ(iconAsks, (std::map<ProviderID, int> { { ProviderID::grok, 1 }, { ProviderID::codex, 1 } }));
    EXPECT_EQ(board->markMiss(), std::set<ProviderID> { ProviderID::grok });
    EXPECT_EQ(board->marks().count(ProviderID::codex), 1u);
    EXPECT_EQ(board->marks().count(ProviderID::grok), 0u);
}

TEST_F(Board, PromoLinesWinEvenOverAnEmptyList)
{
    QuotaReading made;
    made.provider = ProviderID::claude;
    made.note = QStringLiteral("promo");
    Promo::setQuotaOverride(std::vector<QuotaReading> { made });
    auto lines = board->lines();
    Promo::setQuotaOverride(std::nullopt);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], made);
    EXPECT_TRUE(board->lines().empty());
    EXPECT_TRUE(iconAsks.empty());
}

}
