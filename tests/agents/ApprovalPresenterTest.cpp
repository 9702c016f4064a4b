/*
 * Drives an approval presenter against a real pending folder and checks what it leaves in the
 * session area state, the chrome pulse, the sounds, the logs and the decision files. A typical
 * test files requests, polls, waits until the card's content is built, and then reads the shared
 * state. The poll or the answer settles which request is current, while the announcement and the
 * shown content come with the build, so checks made before and after the wait see different
 * things. The later tests swap in an environment of their own: a real island, a watched folder, or
 * a short fallback poll.
 */
#include "agents/ApprovalPresenter.h"

#include "foundation/L10nScope.h"
#include "agents/SessionAreaState.h"
#include "island/IslandController.h"
#include "platform/FolderWatch.h"
#include "records/WallClock.h"
#include "sessions/StoreFixture.h"

#include <QTest>
#include <optional>
#include <tuple>

namespace {

// Keeps the arguments of each pulse in call order. Tests compare the whole list or its size, so a
// pulse too many fails them as surely as a wrong one.
class RecordingPulse : public ChromePulse {
public:
    void pulse(NoticeTone tone, double duration, double now) override { calls.emplace_back(tone, duration, now); }
    std::vector<std::tuple<NoticeTone, double, double>> calls;
};

// A store on a data folder of its own, the island clock as a plain number, and recordings of what
// reaches the chrome, the speakers and the logs.
class ApprovalPresenterTest : public StoreFixture {
protected:
    // The callbacks read the members through this when they are called, so a test can move clock
    // or turn notices off between two polls without making a new presenter. Of a sound event just
    // the kind is kept, next to its note.
    ApprovalPresenterTest()
    {
        ApprovalPresenter::Environment env;
        env.store = &store();
        env.chrome = &pulse;
        env.now = [this] { return clock; };
        env.noticesOn = [this] { return notices; };
        env.sound = [this](SoundEvent event, const QString& note) { sounds.emplace_back(event.kind(), note); };
        env.logInput = [this](const QString& line) { log.push_back(line); };
        env.debug = [this](const QString& line) { debugLines.push_back(line); };
        presenter.emplace(state, env);
    }

    // Runs the event loop until the content is built, for at most 20 seconds. A failed ASSERT
    // leaves this helper but not the calling test, which goes on with the failure recorded.
    void settle()
    {
        ASSERT_TRUE(QTest::qWaitFor([this] { return !presenter->building(); }, 20000));
    }
    void poll()
    {
        presenter->pollApprovals();
        settle();
    }
    // The fixture's store, chrome and clock, recording nothing else: for a presenter a test makes itself.
    ApprovalPresenter::Environment quietEnvironment()
    {
        ApprovalPresenter::Environment env;
        env.store = &store();
        env.chrome = &pulse;
        env.now = [this] { return clock; };
        env.noticesOn = [this] { return notices; };
        env.sound = [](SoundEvent, const QString&) { };
        env.logInput = [](const QString&) { };
        env.debug = [](const QString&) { };
        return env;
    }
    std::string shownId() const { return state.approvalRequest ? state.approvalRequest->id : std::string("<none>"); }

    L10nScope language { AppLanguage::en, QStringLiteral("US") };
    SessionAreaState state;
    RecordingPulse pulse;
    double clock = 100;
    bool notices = true;
    std::vector<std::pair<SoundEvent::Kind, QString>> sounds;
    QStringList log;
    QStringList debugLines;
    // Declared last and so destroyed first, while the state, pulse and recordings it refers to
    // still exist. It is optional so that a test can replace it with one made on another
    // environment.
    std::optional<ApprovalPresenter> presenter;
};

// r2 is written first but r1 was created 10 earlier, so the order comes from the creation time and
// not from the filing. Two requests wait and one is shown, hence "1 more".
TEST_F(ApprovalPresenterTest, ShowsTheOldestWithPulseSoundAndLog)
{
    write(request("r2", start - 10));
    write(request("r1", start - 20));
    poll();
    EXPECT_EQ(shownId(), "r1");
    EXPECT_EQ(state.approvalCount, 2);
    ASSERT_TRUE(state.approvalShown);
    EXPECT_EQ(state.approvalShown->id, "r1");
    EXPECT_EQ(state.approvalShown->meta, QString::fromUtf8("/home/u/project · 1 more"));
    EXPECT_EQ(state.approvalFade.to, 1);
    EXPECT_EQ(state.approvalFade.duration, 0.15);
    EXPECT_EQ(state.approvalFade.start, 100);
    EXPECT_EQ(pulse.calls, (std::vector<std::tuple<NoticeTone, double, double>> { { NoticeTone::waiting, 3.2, 100 } }));
    EXPECT_EQ(sounds, (std::vector<std::pair<SoundEvent::Kind, QString>> { { SoundEvent::waiting, "approval" } }));
    EXPECT_EQ(log, QStringList { "approval shown kind=shell tool=Bash file=- lines=1" });
    EXPECT_EQ(debugLines, QStringList { "approval shown shell" });
}

// The clock moves from 100 to 101 before the second poll, so a fade started again would show as
// 101. The scroll of 40 would likewise be lost if the card were treated as new.
TEST_F(ApprovalPresenterTest, FurtherRequestChangesOnlyTheMeta)
{
    write(request("r1", start - 20));
    poll();
    state.approvalScroll = 40;
    write(request("r2", start - 10));
    clock = 101;
    poll();
    EXPECT_EQ(shownId(), "r1");
    EXPECT_EQ(state.approvalShown->meta, QString::fromUtf8("/home/u/project · 1 more"));
    EXPECT_EQ(state.approvalScroll, 40);
    EXPECT_EQ(state.approvalFade.start, 100);
    EXPECT_EQ(sounds.size(), 1u);
    EXPECT_EQ(pulse.calls.size(), 1u);
    EXPECT_EQ(log.size(), 1);
}

// There is no settle between the two polls, so the second can overtake the content the first one
// asked for. The meta must count both requests, yet r1 is announced once: neither skipped with the
// dropped content nor repeated.
TEST_F(ApprovalPresenterTest, ContentOvertakenByAPollStillAnnouncesTheNewRequest)
{
    write(request("r1", start - 20));
    presenter->pollApprovals();
    write(request("r2", start - 10));
    presenter->pollApprovals();
    settle();
    EXPECT_EQ(state.approvalShown->meta, QString::fromUtf8("/home/u/project · 1 more"));
    EXPECT_EQ(sounds.size(), 1u);
    EXPECT_EQ(log.size(), 1);
}

// The current request goes at once, but the shown content stays so that there is still a card to
// draw while it fades to 0 from clock 250.
TEST_F(ApprovalPresenterTest, EmptyListFadesTheCardOut)
{
    write(request("r1", start - 20));
    poll();
    ::unlink(pendingFile("r1").c_str());
    clock = 250;
    poll();
    EXPECT_FALSE(state.approvalRequest);
    EXPECT_EQ(state.approvalCount, 0);
    ASSERT_TRUE(state.approvalShown);
    EXPECT_EQ(state.approvalShown->id, "r1");
    EXPECT_EQ(state.approvalFade.to, 0);
    EXPECT_EQ(state.approvalFade.duration, 0.12);
    EXPECT_EQ(state.approvalFade.start, 250);
}

// The notices switch governs the pulse alone; the sound is still sent.
TEST_F(ApprovalPresenterTest, NoticesOffSoundsWithoutPulse)
{
    notices = false;
    write(request("r1", start - 20));
    poll();
    EXPECT_EQ(sounds.size(), 1u);
    EXPECT_TRUE(pulse.calls.empty());
}

// The answer moves on to r2 before the event loop runs, which is why its id is checked ahead of
// settle and its content after. The first command carries an authorization header, and the
// expected log line holds just its first word, curl: the rest of a command must stay out of the
// log.
TEST_F(ApprovalPresenterTest, ApproveWritesTheDecisionAndShowsTheNextAtOnce)
{
    ApprovalRequest first = request("r1", start - 20);
    first.command = "curl -H 'Authorization: Bearer abc' https://x";
    write(first);
    write(request("r2", start - 10));
    poll();
    presenter->decide("r1", true);
    EXPECT_EQ(bytes(decisionFile("r1")), R"({"allow":true})");
    EXPECT_EQ(shownId(), "r2");
    settle();
    EXPECT_EQ(state.approvalShown->id, "r2");
    EXPECT_EQ(sounds.size(), 2u);
    EXPECT_EQ(pulse.calls.size(), 2u);
    EXPECT_EQ(log,
        (QStringList { "approval shown kind=shell tool=Bash file=- lines=1", "approval approved Bash curl",
            "approval shown kind=shell tool=Bash file=- lines=1" }));
    EXPECT_EQ(debugLines, (QStringList { "approval shown shell", "approval approved", "approval shown shell" }));
}

// The old and the new text have one line each, which the log counts as lines=2. With no other
// request waiting, the fade to 0 starts within decide, without another poll.
TEST_F(ApprovalPresenterTest, RejectNamesTheFile)
{
    ApprovalRequest r = request("r1", start - 20);
    r.kind = "edit";
    r.tool = "Edit";
    r.filePath = "/nowhere/f.txt";
    r.oldText = "a";
    r.newText = "b";
    write(r);
    poll();
    presenter->decide("r1", false);
    EXPECT_EQ(bytes(decisionFile("r1")), R"({"allow":false,"reason":"Rejected in the tarnlight notch"})");
    EXPECT_EQ(log,
        (QStringList { "approval shown kind=edit tool=Edit file=/nowhere/f.txt lines=2",
            "approval rejected Edit /nowhere/f.txt" }));
    EXPECT_FALSE(state.approvalRequest);
    EXPECT_EQ(state.approvalFade.to, 0);
}

TEST_F(ApprovalPresenterTest, FailedWriteKeepsTheCard)
{
    write(request("r1", start - 20));
    poll();
    // Makes a folder where the decision file belongs, so the write fails. The card must then stay
    // for another try, and the next poll must not announce the same request again.
    ASSERT_TRUE(makeFolders(decisionFile("r1")));
    presenter->decide("r1", true);
    EXPECT_EQ(shownId(), "r1");
    EXPECT_EQ(state.approvalFade.to, 1);
    EXPECT_EQ(log.back(), "approval approved not written: decision file failed");
    poll();
    EXPECT_EQ(shownId(), "r1");
    EXPECT_EQ(sounds.size(), 1u);
}

// Not even the decisions folder may be made when there is nothing to answer.
TEST_F(ApprovalPresenterTest, PressWithoutACardDoesNothing)
{
    presenter->decide("r1", true);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_FALSE(exists(SessionPaths::decisions()));
}

// An answer names its request: one that comes late, after its request was answered or went, must not
// land on the request that has taken its place.
TEST_F(ApprovalPresenterTest, ALateAnswerWritesNothing)
{
    write(request("r1", start - 20));
    write(request("r2", start - 10));
    poll();
    presenter->decide("r1", true);
    // Drops the lines of the valid answer, so that a line from either late one stands out.
    log.clear();
    // The first late answer contradicts the one already written, so an overwrite would show in
    // r1's file. The second names a request that was never filed.
    presenter->decide("r1", false);
    presenter->decide("r0", true);
    EXPECT_EQ(shownId(), "r2");
    EXPECT_EQ(bytes(decisionFile("r1")), R"({"allow":true})");
    EXPECT_FALSE(exists(decisionFile("r2")));
    EXPECT_TRUE(log.isEmpty());
    // The log is checked before this wait, because r2's own "approval shown" line may come with
    // its content.
    settle();
}

// The target comes first and the source second. The scroll is set by hand to 12, so its copy can't
// pass on a default value.
TEST_F(ApprovalPresenterTest, FurtherIslandCopiesTheWholeCard)
{
    write(request("r1", start - 20));
    poll();
    state.approvalScroll = 12;
    SessionAreaState other;
    ApprovalPresenter::copyCard(other, state);
    EXPECT_EQ(other.approvalRequest, state.approvalRequest);
    EXPECT_EQ(other.approvalShown, state.approvalShown);
    EXPECT_EQ(other.approvalCount, 1);
    EXPECT_EQ(other.approvalFade, state.approvalFade);
    EXPECT_EQ(other.approvalScroll, 12);
}

}

#include "island/IslandFixture.h"

namespace {

class ApprovalPresenterIslandTest : public testing::Test, public IslandFixture { };

TEST_F(ApprovalPresenterIslandTest, IslandEnvironmentReachesItsStoreClockAndLog)
{
    L10nScope language(AppLanguage::en, QStringLiteral("US"));
    auto island = this->island();
    ASSERT_TRUE(island->services().store);
    ApprovalRequest r;
    r.id = "r1";
    r.agent = "claude";
    r.tool = "Bash";
    r.kind = "shell";
    r.cwd = "/srv";
    // The test's own process id, so the request names a process that is running.
    r.pid = static_cast<std::int32_t>(::getpid());
    r.command = "ls";
    r.created = wallNow();
    writeJSON(r, SessionPaths::file(SessionPaths::pending(), r.id));

    RecordingPulse pulse;
    SessionAreaState state;
    ApprovalPresenter presenter(state, ApprovalPresenter::Environment::forIsland(*island, pulse));
    // Requests are taken before the poll and again before the wait, so that each check of
    // Need::sessions speaks for the step just made.
    island->requests().take(island->now());
    presenter.pollApprovals();
    EXPECT_TRUE(island->requests().asked().has(Need::sessions)) << "the request waits: the card is on its way";
    island->requests().take(island->now());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !presenter.building(); }, 20000));
    EXPECT_EQ(state.approvalShown->title, "Claude wants to run a command");
    EXPECT_EQ(state.approvalFade.start, island->now());
    EXPECT_TRUE(island->requests().asked().has(Need::sessions)) << "the card shows and fades in";
    ASSERT_FALSE(logLines().empty());
    EXPECT_EQ(logLines().back(), "approval shown kind=shell tool=Bash file=- lines=1");
}

}

// With the pending folder watched, a request filed by the hook is found as it is filed, without a
// poll: before the hook has made the folder (the watch sits on the folder above and moves
// down once it appears) and after.
TEST_F(ApprovalPresenterTest, WatchedFolderFindsRequestsWithoutAPoll)
{
    ApprovalPresenter::Environment env = quietEnvironment();
    env.pendingFolder = SessionPaths::pending();
    presenter.reset();
    presenter.emplace(state, env);
    ASSERT_TRUE(presenter->watch());
    ASSERT_FALSE(presenter->watch()->watched().empty()) << "no folder above the pending one to watch";
    EXPECT_NE(presenter->watch()->watched(), SessionPaths::pending()) << "the hook has not made it yet";

    struct Filing {
        const char* what;
        const char* id;
        double created;
    };
    // The second request is older than the first (start - 30 against start - 20), so it takes over
    // the card and its arrival shows in shownId. A newer one would change no more than the count.
    for (const Filing& f : { Filing { "the first request makes the folder", "r1", start - 20 },
             Filing { "a later one lands in the watched folder", "r0", start - 30 } }) {
        SCOPED_TRACE(f.what);
        write(request(f.id, f.created));
        EXPECT_TRUE(QTest::qWaitFor([&] { return shownId() == f.id; }, 30000));
        EXPECT_EQ(presenter->watch()->watched(), SessionPaths::pending());
        settle();
    }
}

// Without a watch, the fallback poll still finds a request: one filed before the presenter was made as
// soon as the event loop runs, and a later one at a later poll, on the presenter's own timer.
TEST_F(ApprovalPresenterTest, TheFallbackPollFindsRequestsWithoutAWatch)
{
    write(request("r1", start - 20));
    ApprovalPresenter::Environment env = quietEnvironment();
    // No pendingFolder is set, which leaves watch() empty, and this short interval keeps the wait
    // brief. Nothing here calls pollApprovals, so both requests must be found by the presenter
    // itself.
    env.fallbackPoll = 0.05;
    presenter.reset();
    presenter.emplace(state, env);
    ASSERT_FALSE(presenter->watch());
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownId() == "r1"; }, 30000)) << "the request filed before";
    settle();
    write(request("r0", start - 30));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownId() == "r0"; }, 30000)) << "a request filed later";
    settle();
}
