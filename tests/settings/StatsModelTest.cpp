/*
 * Tests when the statistics model reads the quota clients, rescans the tokens and raises its two
 * revisions. Fakes stand in for the clock, the detection, the rescan and the repeating timer, and
 * the readers never answer, so a read shows only in the time the client noted for it. A refresh
 * raises the quota revision at once, while the token revision waits for the rescan's completion.
 * Completions and worker reports may arrive after the model is gone, and several tests end by
 * provoking just that.
 */
#include "settings/StatsModel.h"

#include "quota/QuotaClient.h"
#include "settings/FakeSettingsIsland.h"
#include "settings/kit/KitServices.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>
#include <set>
#include <thread>

namespace {

// Answers nothing: what is under test is which clients the model asks to read.
class SilentReader : public QuotaReader {
public:
    void read(QuotaClient&, QuotaAnswer) override { }
};

// The token statistics' rule: a request while a scan runs is dropped, its completion never called.
struct FakeRescans {
    int asked = 0;
    std::optional<std::function<void()>> running;

    void ask(std::function<void()> completion)
    {
        // Counts dropped requests too, so asked tells how often the model tried and not how many
        // scans ran.
        ++asked;
        if (!running)
            running = std::move(completion);
    }
    void finish()
    {
        // The completion is moved out and the slot emptied before the call, so a completion that
        // asks again starts a new scan instead of being dropped. A scan must be running when this
        // is called.
        auto completion = std::move(*running);
        running.reset();
        completion();
    }
};

// A repeating timer the test ticks by hand.
struct FakeTimers {
    struct Task : ScheduledTask {
        FakeTimers* owner;
        explicit Task(FakeTimers* o)
            : owner(o)
        {
            ++owner->running;
        }
        // Destroying the task stops the timer. The owner is cleared on the first cancel, so
        // cancelling and then destroying lowers the count once.
        ~Task() override { cancel(); }
        void cancel() override
        {
            if (owner) {
                --owner->running;
                // Drops the tick along with the timer, so a test cannot fire a timer that was
                // stopped.
                owner->tick = nullptr;
                owner = nullptr;
            }
        }
    };
    int started = 0;
    int running = 0;
    double interval = 0;
    std::function<void()> tick;
};

class StatsModelTest : public ::testing::Test {
protected:
    double uptime = 5000;
    std::map<ProviderID, ProviderInstall> installs;
    FakeRescans rescans;
    FakeTimers timers;
    int made = 0;
    std::shared_ptr<QuotaReaders> readers = std::make_shared<QuotaReaders>();
    // Declared last so that it goes first; its environment refers to the fields above.
    std::unique_ptr<StatsModel> model;

    QuotaClient::Environment clientEnvironment()
    {
        QuotaClient::Environment env;
        // Clients and model read the same clock, so the time of a read can be compared with uptime
        // for exact equality.
        env.uptime = [this] { return uptime; };
        env.wallClock = [] { return 1'780'000'000.0; };
        env.detection = [this] { return installs; };
        env.readers = readers;
        return env;
    }

    // Also called by hand between table rows to get a model without clients; the rest of the
    // fixture keeps its values.
    void SetUp() override
    {
        auto reader = std::make_shared<SilentReader>();
        // One silent reader serves all three tools. It holds no state, so sharing it does no harm.
        readers->grok = readers->codex = readers->claude = reader;
        StatsModel::Environment env;
        env.uptime = [this] { return uptime; };
        env.detection = [this] { return installs; };
        env.rescan = [this](std::function<void()> completion) { rescans.ask(std::move(completion)); };
        env.makeClient = [this](ProviderID provider) {
            ++made;
            return std::make_unique<QuotaClient>(provider, clientEnvironment());
        };
        env.every = [this](double seconds, std::function<void()> tick) -> std::unique_ptr<ScheduledTask> {
            ++timers.started;
            timers.interval = seconds;
            timers.tick = std::move(tick);
            return std::make_unique<FakeTimers::Task>(&timers);
        };
        model = std::make_unique<StatsModel>(env);
    }

    // Whether the client's last read started at the current uptime.
    bool readNow(ProviderID provider) { return model->client(provider).lastRefresh() == uptime; }
};

// One row: what is installed, how long ago each client last read (none: never), and what a refresh
// reads.
struct RefreshCase {
    const char* name;
    std::vector<ProviderID> installed;
    // An entry of 0 would be useless here: that earlier read would carry the current uptime and
    // pass for a new one.
    std::map<ProviderID, double> readAgo;
    StatsModel::Force force;
    std::set<ProviderID> expectRead;
};

TEST_F(StatsModelTest, RefreshReadsWhatIsInstalledAndDue)
{
    using P = ProviderID;
    using F = StatsModel::Force;
    // Each tool has its own waiting time, 60 seconds for grok, 20 for claude and 300 for codex,
    // and is due when exactly that much has passed. Force skips the wait but not the check that
    // the tool is installed.
    const std::vector<RefreshCase> cases = {
        { "neverAttemptedIsRead", { P::grok }, {}, F::no, { P::grok } },
        { "grokAt59sWaits", { P::grok }, { { P::grok, 59 } }, F::no, {} },
        { "grokAt60sIsRead", { P::grok }, { { P::grok, 60 } }, F::no, { P::grok } },
        { "claudeAt19_9sWaits", { P::claude }, { { P::claude, 19.9 } }, F::no, {} },
        { "claudeAt20sIsRead", { P::claude }, { { P::claude, 20 } }, F::no, { P::claude } },
        { "codexAt299sWaits", { P::codex }, { { P::codex, 299 } }, F::no, {} },
        { "codexAt300sIsRead", { P::codex }, { { P::codex, 300 } }, F::no, { P::codex } },
        { "forceReadsEveryInstalledOne", { P::grok, P::codex, P::claude },
            { { P::grok, 1 }, { P::codex, 1 }, { P::claude, 1 } }, F::yes, { P::grok, P::codex, P::claude } },
        { "forceSkipsWhatIsNotInstalled", { P::codex }, {}, F::yes, { P::codex } },
        { "geminiInstalledIsNeverRead", { P::gemini, P::claude }, {}, F::yes, { P::claude } },
    };
    for (const RefreshCase& c : cases) {
        SCOPED_TRACE(c.name);
        installs.clear();
        // Drops the completion held from the previous row; otherwise this row's rescan would count
        // as one already running.
        rescans = FakeRescans();
        SetUp();
        uptime = 5000;
        for (ProviderID p : c.installed)
            installs[p].installed = true;
        for (auto [provider, ago] : c.readAgo) {
            // Turns the clock back so that the client notes an older read: 19.9 seconds ago means
            // a read at 4980.1, and the refresh at 5000 finds it not yet due.
            uptime = 5000 - ago;
            model->client(provider).refresh();
        }
        uptime = 5000;
        model->refresh(c.force);
        for (ProviderID p : { P::grok, P::codex, P::claude, P::gemini }) {
            // Looks in the map first because client() would create the missing client, and the
            // check on gemini below could then not hold.
            bool wasMade = model->clients().count(p) > 0;
            bool read = wasMade && model->clients().at(p)->lastRefresh() == uptime;
            EXPECT_EQ(read, c.expectRead.count(p) > 0) << ProviderIDs::rawValue(p).toStdString();
        }
        EXPECT_EQ(model->clients().count(P::gemini), 0u);
        // One step per refresh, whether it read three clients or none.
        EXPECT_EQ(model->quotaRevision(), 1);
        EXPECT_EQ(rescans.asked, 1);
    }
}

TEST_F(StatsModelTest, NothingInstalledRescansTokensAndStillRaisesQuotaRevision)
{
    // The tool is listed but not installed, so an entry in the detection alone must not create a
    // client.
    installs[ProviderID::grok].installed = false;
    model->refresh(StatsModel::Force::yes);
    EXPECT_EQ(rescans.asked, 1);
    EXPECT_TRUE(model->clients().empty());
    EXPECT_EQ(made, 0);
    EXPECT_EQ(model->quotaRevision(), 1);
    // The rescan was asked for but has not finished, and only its end raises this revision.
    EXPECT_EQ(model->revision(), 0);
}

TEST_F(StatsModelTest, RescanAlreadyRunningNeverRaisesRevision)
{
    model->refresh(StatsModel::Force::no);
    model->refresh(StatsModel::Force::no); // dropped: the first scan still runs
    EXPECT_EQ(rescans.asked, 2);
    EXPECT_EQ(model->revision(), 0);
    // Ends the first scan. The dropped request left no completion, so two refreshes give one step
    // here but two in the quota revision.
    rescans.finish();
    EXPECT_EQ(model->revision(), 1);
    EXPECT_EQ(model->quotaRevision(), 2);

    // A scan that ends after the model is gone touches nothing.
    model->refresh(StatsModel::Force::no);
    model.reset();
    // Runs the completion the fake still holds, which must notice that its model no longer exists.
    rescans.finish();
}

TEST_F(StatsModelTest, ClientSharesTheIslandsWhileItReadsThatProvider)
{
    QuotaClient islandClient(ProviderID::codex, clientEnvironment());
    auto island = std::make_shared<FakeSettingsIsland>();
    island->quota = &islandClient;
    model->setIsland(island);

    EXPECT_EQ(&model->client(ProviderID::codex), &islandClient);
    EXPECT_EQ(made, 0);

    // The island's client now reads another tool, so codex needs a client of the model's own,
    // while grok becomes the shared one.
    islandClient.setProvider(ProviderID::grok);
    QuotaClient& own = model->client(ProviderID::codex);
    EXPECT_NE(&own, &islandClient);
    EXPECT_EQ(&model->client(ProviderID::codex), &own);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(&model->client(ProviderID::grok), &islandClient);

    // An island no longer present, and one gone altogether: own clients for every provider.
    island->alive = false;
    EXPECT_NE(&model->client(ProviderID::grok), &islandClient);
    EXPECT_EQ(made, 2);
    island->alive = true;
    // The model made its own grok client while the island was away, yet the island's client takes
    // precedence again on its return.
    EXPECT_EQ(&model->client(ProviderID::grok), &islandClient);
    // Drops the last strong reference. The model must not keep the island alive, or the checks
    // below would still get the island's client.
    island.reset();
    EXPECT_EQ(model->client(ProviderID::grok).provider(), ProviderID::grok);
    EXPECT_NE(&model->client(ProviderID::grok), &islandClient);
    QuotaClient& claude = model->client(ProviderID::claude);
    EXPECT_EQ(&claude, model->clients().at(ProviderID::claude).get());
}

TEST_F(StatsModelTest, NewClientIsNotReadUntilTheNextRefresh)
{
    installs[ProviderID::claude].installed = true;
    QuotaClient& c = model->client(ProviderID::claude);
    // Creating a client reads nothing. Never having been tried makes it due, so even an unforced
    // refresh reads it.
    EXPECT_FALSE(c.lastAttempt().has_value());
    model->refresh(StatsModel::Force::no);
    EXPECT_TRUE(c.lastAttempt().has_value());
    EXPECT_TRUE(readNow(ProviderID::claude));
}

TEST_F(StatsModelTest, OwnClientChangeFromAWorkerRaisesQuotaRevisionOnTheMainThread)
{
    QuotaClient& c = model->client(ProviderID::grok);
    std::vector<Qt::HANDLE> threads;
    QObject::connect(
        model.get(), &StatsModel::quotaRevisionChanged, [&threads] { threads.push_back(QThread::currentThreadId()); });

    std::thread worker([&c] {
        QuotaSnapshot snapshot;
        snapshot.provider = ProviderID::grok;
        snapshot.asOf = QDateTime::fromSecsSinceEpoch(1'780'000'000);
        // Reports under the client's current generation, as a reader's answer to the latest read
        // would.
        c.finish(c.generation(), snapshot);
    });
    worker.join();
    EXPECT_EQ(model->quotaRevision(), 0); // posted, never raised on the reporting thread
    // Runs the posted change on this thread, which is also where the signal's receiver must be
    // called.
    QCoreApplication::processEvents();
    EXPECT_EQ(model->quotaRevision(), 1);
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads.front(), QThread::currentThreadId());

    // A report that lands after the model is gone does nothing.
    std::thread late([&c] { c.finish(c.generation(), QuotaFailure::message(QStringLiteral("x"))); });
    // Joined before the model goes, because the client belongs to the model and the thread still
    // uses it. What remains is the posted change, which then finds no model.
    late.join();
    model.reset();
    QCoreApplication::processEvents();
}

TEST_F(StatsModelTest, PagesShareOneTimerAndOneImmediateRefresh)
{
    model->appear();
    model->appear();
    EXPECT_EQ(model->visible(), 2);
    EXPECT_EQ(timers.started, 1);
    EXPECT_EQ(timers.running, 1);
    // As long as claude's waiting time, the shortest of the three, so each tick can find that tool
    // due again.
    EXPECT_EQ(timers.interval, 20.0);
    EXPECT_EQ(rescans.asked, 1);
    EXPECT_EQ(model->quotaRevision(), 1);

    timers.tick();
    EXPECT_EQ(model->quotaRevision(), 2);

    model->disappear();
    EXPECT_EQ(model->visible(), 1);
    EXPECT_EQ(timers.running, 1);
    model->disappear();
    EXPECT_EQ(model->visible(), 0);
    EXPECT_EQ(timers.running, 0);
    EXPECT_FALSE(model->timerRunning());

    // One call too many must stop at 0. A count of -1 would make the next page bring it to 0 and
    // start no timer.
    model->disappear();
    EXPECT_EQ(model->visible(), 0);

    // Shown again: a fresh refresh and a fresh timer (the tick asked for the second rescan).
    model->appear();
    EXPECT_EQ(timers.started, 2);
    EXPECT_EQ(rescans.asked, 3);
}

TEST_F(StatsModelTest, RangeStartsAtDayAndOnlyPublishes)
{
    EXPECT_EQ(model->range(), TokenRange::day);
    int changes = 0;
    QObject::connect(model.get(), &StatsModel::rangeChanged, [&changes] { ++changes; });
    model->setRange(TokenRange::month);
    EXPECT_EQ(model->range(), TokenRange::month);
    EXPECT_EQ(changes, 1);
    // The range only selects what is shown, so changing it starts no rescan and no read.
    EXPECT_EQ(rescans.asked, 0);
    EXPECT_EQ(model->quotaRevision(), 0);
}

}
