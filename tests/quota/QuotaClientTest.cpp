#include "quota/QuotaClient.h"

#include "foundation/L10nScope.h"

#include <QCoreApplication>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace {

constexpr double now = 1'741'000'000;

// Answers at once with `reply` when it has one; otherwise keeps the answers for the test to give later.
class FakeReader : public QuotaReader {
public:
    std::optional<QuotaResult> reply;
    std::vector<QuotaAnswer> pending;
    int reads = 0;

    void read(QuotaClient&, QuotaAnswer answer) override
    {
        ++reads;
        if (reply)
            answer(*reply);
        else
            pending.push_back(answer);
    }
};

QuotaSnapshot snapshot(ProviderID provider, double asOf, int percent = 40)
{
    QuotaSnapshot s;
    s.provider = provider;
    s.percent = percent;
    s.percentExact = percent;
    s.asOf = QDateTime::fromMSecsSinceEpoch(std::llround(asOf * 1000));
    return s;
}

class QuotaClientTest : public ::testing::Test {
protected:
    L10nScope language { AppLanguage::zhHans, QStringLiteral("CN") };
    double uptime = 50;
    double wall = now;
    std::map<ProviderID, ProviderInstall> installed;
    std::shared_ptr<FakeReader> grok = std::make_shared<FakeReader>();
    std::shared_ptr<FakeReader> codex = std::make_shared<FakeReader>();
    std::shared_ptr<FakeReader> claude = std::make_shared<FakeReader>();
    int changes = 0;

    std::unique_ptr<QuotaClient> make(ProviderID provider)
    {
        QuotaClient::Environment env;
        env.uptime = [this] { return uptime; };
        env.wallClock = [this] { return wall; };
        env.detection = [this] { return installed; };
        auto readers = std::make_shared<QuotaReaders>();
        readers->grok = grok;
        readers->codex = codex;
        readers->claude = claude;
        env.readers = readers;
        auto client = std::make_unique<QuotaClient>(provider, env);
        client->setOnChange([this] { ++changes; });
        return client;
    }
};

}

TEST_F(QuotaClientTest, AFreshClientIsDueAtOnce)
{
    auto client = make(ProviderID::grok);
    EXPECT_EQ(client->lastRefresh(), -std::numeric_limits<double>::infinity());
    EXPECT_GE(uptime - client->lastRefresh(), 1e12);
    EXPECT_EQ(client->state(), QuotaState(QuotaState::Kind::loading));
    EXPECT_FALSE(client->snapshot());
    EXPECT_FALSE(client->stale());
    EXPECT_FALSE(client->busy());
    EXPECT_FALSE(client->lastAttempt());
    EXPECT_EQ(client->generation(), 0);
    EXPECT_EQ(client->noteForMissing(), QStringLiteral("还没看成这周的额度。"));

    client->refresh();
    EXPECT_EQ(client->lastRefresh(), 50);
    EXPECT_EQ(client->lastAttempt(), QDateTime::fromSecsSinceEpoch(qint64(now)));
}

TEST_F(QuotaClientTest, SwitchingToTheSameProviderDoesNothing)
{
    auto client = make(ProviderID::claude);
    client->setProvider(ProviderID::claude);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(claude->reads, 0);
    EXPECT_EQ(client->generation(), 0);
    EXPECT_TRUE(std::isinf(client->lastRefresh()));
}

TEST_F(QuotaClientTest, SwitchingClearsThenTellsThenReads)
{
    claude->reply = snapshot(ProviderID::claude, now);
    auto client = make(ProviderID::claude);
    client->refresh();
    ASSERT_TRUE(client->snapshot());

    std::vector<std::pair<QuotaState, int>> seen;
    client->setOnChange([&] { seen.emplace_back(client->state(), codex->reads); });
    client->setProvider(ProviderID::codex);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, QuotaState(QuotaState::Kind::loading));
    EXPECT_EQ(seen[0].second, 0);
    EXPECT_EQ(codex->reads, 1);
    EXPECT_EQ(client->provider(), ProviderID::codex);
    EXPECT_FALSE(client->snapshot());
    EXPECT_EQ(client->generation(), 1);
    EXPECT_TRUE(client->busy());
}

TEST_F(QuotaClientTest, AnAnswerForTheEarlierProviderIsDropped)
{
    auto client = make(ProviderID::grok);
    client->refresh();
    ASSERT_EQ(grok->pending.size(), 1u);
    client->setProvider(ProviderID::codex);
    int changesAfterSwitch = changes;

    grok->pending[0](snapshot(ProviderID::grok, now));
    EXPECT_EQ(changes, changesAfterSwitch);
    EXPECT_FALSE(client->snapshot());
    EXPECT_EQ(client->state(), QuotaState(QuotaState::Kind::loading));
    EXPECT_TRUE(client->busy());

    ASSERT_EQ(codex->pending.size(), 1u);
    codex->pending[0](snapshot(ProviderID::codex, now));
    EXPECT_FALSE(client->busy());
    EXPECT_EQ(client->state(), QuotaState(QuotaState::Kind::ok));
    EXPECT_EQ(client->snapshot()->provider, ProviderID::codex);
}

TEST_F(QuotaClientTest, SnapshotsOlderThanSixHoursAreStale)
{
    struct Case {
        const char* name;
        double age;
        bool stale;
    };
    const Case cases[] = {
        { "fresh", 0, false },
        { "exactly six hours", 21600, false },
        { "one second more", 21601, true },
    };
    for (const Case& c : cases) {
        claude->reply = snapshot(ProviderID::claude, now - c.age);
        auto client = make(ProviderID::claude);
        client->refresh();
        EXPECT_EQ(client->stale(), c.stale) << c.name;
        EXPECT_EQ(client->state(), QuotaState(QuotaState::Kind::ok)) << c.name;
    }
}

TEST_F(QuotaClientTest, FailuresAppliedOverASnapshot)
{
    struct Case {
        const char* name;
        QuotaFailure failure;
        bool keepsSnapshot;
        bool stale;
        QuotaState state;
    };
    const Case cases[] = {
        { "message", QuotaFailure::message(QStringLiteral("读取失败")), true, true,
            QuotaState::failed(QStringLiteral("读取失败")) },
        { "expired", QuotaFailure::expired(QStringLiteral("过期")), false, false,
            QuotaState::failed(QStringLiteral("过期")) },
        { "not installed", QuotaFailure::notInstalled(), false, false, QuotaState::Kind::notInstalled },
        { "needs setup", QuotaFailure::needsSetup(), false, false, QuotaState::Kind::needsSetup },
    };
    for (const Case& c : cases) {
        claude->reply = snapshot(ProviderID::claude, now);
        auto client = make(ProviderID::claude);
        client->refresh();
        claude->reply = c.failure;
        int before = changes;
        client->refresh();
        EXPECT_EQ(client->snapshot().has_value(), c.keepsSnapshot) << c.name;
        EXPECT_EQ(client->stale(), c.stale) << c.name;
        EXPECT_EQ(client->state(), c.state) << c.name;
        EXPECT_EQ(changes, before + 1) << c.name;
    }
}

TEST_F(QuotaClientTest, AMessageWithoutSnapshotLeavesStaleAlone)
{
    claude->reply = QuotaFailure::message(QStringLiteral("HTTP 500"));
    auto client = make(ProviderID::claude);
    client->refresh();
    EXPECT_FALSE(client->stale());
    EXPECT_EQ(client->state(), QuotaState::failed(QStringLiteral("HTTP 500")));
    EXPECT_EQ(client->noteForMissing(), QStringLiteral("还没看成这周的额度。"));

    claude->reply = QuotaFailure::needsSetup();
    client->refresh();
    EXPECT_EQ(client->noteForMissing(), QStringLiteral("Claude 还没接入"));
}

// The note is kept between frames; a later language or provider must still show in it.
TEST_F(QuotaClientTest, TheNoteFollowsLanguageAndProviderAfterItWasRead)
{
    claude->reply = QuotaFailure::needsSetup();
    codex->reply = QuotaFailure::needsSetup();
    auto client = make(ProviderID::claude);
    client->refresh();
    struct Step {
        const char* name;
        std::function<void()> act;
        QString note;
    };
    const Step steps[] = {
        { "first read", [] {}, QStringLiteral("Claude 还没接入") },
        { "read again", [] {}, QStringLiteral("Claude 还没接入") },
        { "English", [] { L10n::set(AppLanguage::en); }, QStringLiteral("Claude not connected") },
        { "other provider", [&] { client->setProvider(ProviderID::codex); }, QStringLiteral("Codex not connected") },
        { "Chinese again", [] { L10n::set(AppLanguage::zhHans); }, QStringLiteral("Codex 还没接入") },
        { "a read with no answer",
            [&] {
                codex->reply = QuotaFailure::message(QStringLiteral("HTTP 500"));
                client->refresh();
            },
            QStringLiteral("还没看成这周的额度。") },
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(client->noteForMissing(), step.note) << step.name;
    }
}

TEST_F(QuotaClientTest, ProvidersWithoutReaderReportInstallation)
{
    auto client = make(ProviderID::gemini);
    installed[ProviderID::gemini] = { true, QStringLiteral("/usr/local/bin/gemini") };
    client->refresh();
    EXPECT_EQ(client->state(), QuotaState(QuotaState::Kind::unsupported));
    EXPECT_EQ(client->noteForMissing(), QStringLiteral("暂不支持读取额度"));
    EXPECT_EQ(changes, 1);

    installed.clear();
    client->refresh();
    EXPECT_EQ(client->state(), QuotaState(QuotaState::Kind::notInstalled));
    EXPECT_EQ(client->noteForMissing(), QStringLiteral("没装 Gemini"));
    EXPECT_FALSE(client->snapshot());
    EXPECT_EQ(grok->reads + codex->reads + claude->reads, 0);
}

TEST_F(QuotaClientTest, CodexReadsNeverOverlapButEveryRefreshStamps)
{
    auto client = make(ProviderID::codex);
    client->refresh();
    uptime = 70;
    wall = now + 20;
    client->refresh();
    EXPECT_EQ(codex->reads, 1);
    EXPECT_TRUE(client->busy());
    EXPECT_EQ(client->lastRefresh(), 70);
    EXPECT_EQ(client->lastAttempt(), QDateTime::fromSecsSinceEpoch(qint64(now + 20)));

    codex->pending[0](QuotaFailure::message(QStringLiteral("超时")));
    EXPECT_FALSE(client->busy());
    client->refresh();
    EXPECT_EQ(codex->reads, 2);
}

TEST_F(QuotaClientTest, GrokReadsMayOverlapAndApplyInArrivalOrder)
{
    auto client = make(ProviderID::grok);
    client->refresh();
    client->refresh();
    ASSERT_EQ(grok->reads, 2);
    grok->pending[1](snapshot(ProviderID::grok, now, 30));
    grok->pending[0](snapshot(ProviderID::grok, now, 20));
    EXPECT_EQ(client->snapshot()->percent, 20);
}

TEST_F(QuotaClientTest, AGoneClientIsNeverCalledBack)
{
    auto client = make(ProviderID::grok);
    client->refresh();
    QuotaAnswer answer = grok->pending[0];
    client.reset();
    answer(snapshot(ProviderID::grok, now));
    EXPECT_EQ(changes, 0);

    // An answer from a worker thread, for a client that is gone before the main thread takes it.
    auto other = make(ProviderID::grok);
    other->refresh();
    QuotaAnswer late = grok->pending[1];
    std::thread([late] { late(QuotaFailure::message(QStringLiteral("x"))); }).join();
    other.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 0);
}

TEST_F(QuotaClientTest, AnswersFromWorkerThreadsAreAppliedOnTheMainThread)
{
    auto client = make(ProviderID::codex);
    client->refresh();
    QuotaAnswer answer = codex->pending[0];
    std::thread([answer] { answer(snapshot(ProviderID::codex, now)); }).join();
    EXPECT_TRUE(client->busy());
    EXPECT_EQ(changes, 0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(client->busy());
    EXPECT_EQ(client->state(), QuotaState(QuotaState::Kind::ok));
}

TEST_F(QuotaClientTest, WithoutAReaderAReadableProviderCountsAsUnreadable)
{
    QuotaClient::Environment env;
    env.uptime = [this] { return uptime; };
    env.wallClock = [this] { return wall; };
    env.detection = [this] { return installed; };
    env.readers = std::make_shared<QuotaReaders>();
    installed[ProviderID::grok] = { true, QStringLiteral("/x/grok") };
    QuotaClient client(ProviderID::grok, env);
    client.refresh();
    EXPECT_EQ(client.state(), QuotaState(QuotaState::Kind::unsupported));
}
