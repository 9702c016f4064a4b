/*
 * Drives the notices of one island through a clock set by hand and checks what they leave behind:
 * the widening tween, the hold, the chrome's pulse, log lines, sounds and frame requests. Tests
 * enter through the presenting, chat, sticky, quota, session and update calls, and stepping then
 * ends holds and fades. Time moves only when a test sets it, so each expected number is a sum from
 * the moment of presenting. The controller, its notices, the chrome and the input are joined in
 * the fixture, with fakes standing at the edges to supply readings and record effects.
 */
#include "island/IslandNotices.h"

#include "IslandFixture.h"
#include "foundation/L10nScope.h"
#include "island/FrameRequests.h"
#include "island/IslandCat.h"
#include "island/IslandGeometry.h"
#include "island/NoticeDrawing.h"
#include "island/PagelessSources.h"
#include "platform/RecordingSurface.h"
#include "support/QuietInput.h"
#include "widgets/SettingsPane.h"

#include <gtest/gtest.h>

namespace {


// Answers the questions the notices ask from plain fields and records the effects they cause.
// Tests change the fields between calls and clear the recordings themselves where a loop reuses
// the object.
class FakeNoticeSources final : public IslandNoticeSources {
public:
    bool reduced = false;
    std::vector<std::pair<SoundEvent, QString>> sounds;
    std::map<ChatApp, QString> badges;
    std::set<ChatApp> simulated;
    std::vector<ChatApp> activated;
    QString quotaChange;
    std::optional<QuotaSnapshot> snapshot;

    bool reduceMotion() override { return reduced; }
    void sound(SoundEvent event, const QString& note) override { sounds.emplace_back(event, note); }
    bool chatSimulated(ChatApp app) override { return simulated.count(app) > 0; }
    // The count is checked before indexing because the map's operator[] would insert an empty
    // badge for an app that was merely asked about.
    QString chatBadgeText(ChatApp app) override { return badges.count(app) ? badges[app] : QString(); }
    void activateChat(ChatApp app) override { activated.push_back(app); }
    void setQuotaChange(const QString& text) override { quotaChange = text; }
    std::optional<QuotaSnapshot> quotaSnapshot(IslandController&) override { return snapshot; }
};

// A store whose sessions are the ones the test lists, read at once.
class SessionServices final : public IslandServiceFactory {
public:
    // Fill this before reloading the store. The store's row source returns a copy of the list as
    // it stands at the time of the call.
    std::vector<AgentSession> sessions;
    std::shared_ptr<SessionStore> makeStore() override
    {
        SessionStore::Environment env;
        // The store's clock stands still at the same second that session() stamps on its rows, so
        // the rows are zero seconds old however long the test runs.
        env.now = [] { return 2'000'000'000.0; };
        // The closure holds a plain pointer to this factory, so the factory has to outlive any
        // store that may still read its rows. The fixture declares the factory before the
        // controller, and members are destroyed in reverse order, so the controller goes first.
        env.liveRows = [this](double) { return sessions; };
        env.agentOn = [](AgentID) { return true; };
        env.promoOn = [] { return false; };
        env.processGone = [](std::int32_t) { return false; };
        env.rejectionReason = [] { return QString(); };
        return std::make_shared<SessionStore>(env);
    }
};

// Without a bundle the row stands for a terminal session. With one of the agent's app bundles it
// counts as a desktop session, which gets its own count and title.
AgentSession session(const std::string& id, const std::string& agent, SessionState state, const std::string& cwd,
    std::optional<std::string> bundle = std::nullopt)
{
    AgentSession s;
    s.id = id;
    s.agent = agent;
    s.state = state;
    s.cwd = cwd;
    s.updated = 2'000'000'000.0;
    s.host.bundle = bundle;
    return s;
}

// The id is the same for every notice built here, so tests that need to tell a replacement from
// its predecessor compare the title, the tone or the times instead.
Notice notice(NoticeTone tone, const QString& agent, const QString& title = QStringLiteral("tarnlight"),
    const QString& status = QStringLiteral("Done"), int count = 0)
{
    return Notice { .id = QStringLiteral("n"), .tone = tone, .agent = agent, .title = title, .status = status, .count = count };
}

// A 1512-point screen: the hole lies at (654, 1015, 204, 38) in view points.
class IslandNoticesTest : public ::testing::Test, public IslandFixture {
protected:
    // The real chrome, whose pulse, halo and spark burst the rows read.
    std::shared_ptr<IslandChromeDriver> chrome = testsupport::quietChrome(&center);
    std::shared_ptr<testsupport::RecordingSettingsLink> settings
        = std::make_shared<testsupport::RecordingSettingsLink>();
    // The recording settings link goes in here, so a click that opens the settings shows up in
    // settings->shown.
    std::shared_ptr<IslandInput> input
        = std::make_shared<IslandInput>(settings, std::make_shared<testsupport::QuietInputSources>());
    std::shared_ptr<FakeNoticeSources> sources = std::make_shared<FakeNoticeSources>();
    // SetUp replaces this object through make(). A pointer to the notices taken before a later
    // make() would therefore refer to the previous island's.
    std::shared_ptr<IslandNotices> notices = std::make_shared<IslandNotices>(sources);
    std::shared_ptr<SessionServices> sessionServices = std::make_shared<SessionServices>();
    std::unique_ptr<IslandController> c;

    void SetUp() override
    {
        // WeChat is the one chat app followed, and it is set before the controller is built. The
        // chat tests lean on this: Telegram counts as not followed until a test says otherwise.
        prefs.setChatApps({ ChatApp::wechat });
        make();
    }

    // Builds a fresh controller with fresh notices, while the chrome, input, sources and session
    // factory carry over from the previous one. What those recorded earlier is still there, so a
    // test that calls this in a loop has to clear the recordings it compares.
    void make()
    {
        IslandController::Environment parts = env();
        parts.geometry = std::make_shared<IslandGeometry>(std::make_shared<PagelessGeometrySources>());
        parts.chrome = chrome;
        parts.input = input;
        // Each island has notices of its own.
        notices = std::make_shared<IslandNotices>(sources);
        parts.notices = notices;
        IslandController::Environment e = parts;
        e.services = sessionServices;
        // The new controller is complete before the assignment destroys the old one, so for a
        // moment both exist and share the same chrome and input.
        c = std::make_unique<IslandController>(screen(), nullptr, std::move(e));
    }
    RectF hole() { return IslandGeometry::hole(*c); }

    // Moves the island's clock without running a step. Code that reads the time for itself, as
    // clicks and chat changes do, needs this call first.
    void at(double time) { uptime = time; }
    // Sets the clock and passes the same time on, so that the time the notices are given and the
    // time they could read for themselves agree.
    void step(double time)
    {
        at(time);
        notices->stepNotice(*c, time);
    }
    // The clock is set before presenting for the same reason as in step(): the hold, the widening
    // and the pulse all count from this one time.
    void present(const Notice& n, double time)
    {
        at(time);
        notices->present(*c, n, time);
    }

    // Whether the outline pulses in the tone's colours from `start` for `duration` seconds.
    void expectPulse(NoticeTone tone, double start, double duration)
    {
        // The duration expected by callers is the tone's hold plus the 0.24 s fade, such as 7 +
        // 0.24 = 7.24 for a waiting notice and 4.5 + 0.24 = 4.74 for an error.
        EXPECT_DOUBLE_EQ(chrome->pulseSpan().start, start);
        EXPECT_DOUBLE_EQ(chrome->pulseSpan().duration, duration);
        EXPECT_DOUBLE_EQ(chrome->layers().haloUntil(), start + duration);
        EXPECT_EQ(chrome->layers().halo()->colors(), IslandChrome::colors(tone));
        EXPECT_TRUE(chrome->layers().halo()->animation("fade"));
    }
    // Whether a spark burst's shock ring was thrown.
    bool burst() { return chrome->layers().shock()->animation("ring") != nullptr; }

    // Finds the line anywhere in the log, not just at its end, so a line written earlier in the
    // same test satisfies it too.
    bool hasLine(const std::string& line)
    {
        // The lines are kept in one local list so that begin and end belong to the same container.
        auto lines = logLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
};

// --- Timing -----------------------------------------------------------------------------------------------

TEST_F(IslandNoticesTest, AWaitingNoticeWidensHoldsFadesAndClears)
{
    // A waiting notice holds for 7 s, hence 107. The widening is a spring of 0.62 s, unfinished at
    // 100.61 and finished at 100.62.
    present(notice(NoticeTone::waiting, QStringLiteral("claude")), 100);
    EXPECT_DOUBLE_EQ(notices->heldUntil(), 107);
    EXPECT_DOUBLE_EQ(notices->presentedAt(), 100);
    EXPECT_FALSE(notices->widening().finished(100.61));
    EXPECT_TRUE(notices->widening().finished(100.62));
    EXPECT_TRUE(notices->widening().springy);

    // The hold ends at 107 itself, not after it: at 106.9 the island is still meant to be wide,
    // and the step at 107 turns the tween towards 0 and starts it there.
    step(106.9);
    EXPECT_EQ(notices->widening().to, 1);
    step(107);
    EXPECT_EQ(notices->widening().to, 0);
    EXPECT_DOUBLE_EQ(notices->widening().start, 107);
    step(107.23);
    EXPECT_TRUE(notices->notice());
    // The fade lasts 0.24 s from 107. The time lies a little past 107.24 so that rounding in the
    // sum cannot decide the result.
    step(107.2401);
    EXPECT_FALSE(notices->notice());

    // Every presentation pulses the chrome for the hold and the fade, and writes its line.
    expectPulse(NoticeTone::waiting, 100, 7.24);
    EXPECT_TRUE(hasLine("notice waiting tarnlight ×0 Done"));
}

// The tone gives the hold, except that the timer and cup symbols get 10 s whatever their tone. The
// music note row shows that a symbol alone is not enough: it keeps the 4.5 s of its tone.
TEST_F(IslandNoticesTest, HoldTimesByToneAndThePomodoroSymbols)
{
    struct Row {
        const char* name;
        NoticeTone tone;
        const char* agent;
        double hold;
    };
    const Row rows[] = {
        { "done", NoticeTone::done, "claude", 4.5 },
        { "waiting", NoticeTone::waiting, "claude", 7 },
        { "error", NoticeTone::error, "codex", 4.5 },
        { "message", NoticeTone::message, "wechat", 6 },
        { "info", NoticeTone::info, "notify", 4.5 },
        { "focus block ended", NoticeTone::done, "symbol:timer", 10 },
        { "break ended", NoticeTone::info, "symbol:cup.and.saucer.fill", 10 },
        { "another symbol", NoticeTone::done, "symbol:music.note", 4.5 },
    };
    for (const Row& row : rows)
        EXPECT_DOUBLE_EQ(IslandNotices::holdTime(notice(row.tone, QString::fromUtf8(row.agent))), row.hold) << row.name;
}

// The spark position is fixed when the notice is presented, before the island has widened, so it
// has to foretell where the badge will be drawn afterwards. The test compares that early position
// with a real drawing made later.
TEST_F(IslandNoticesTest, APomodoroNoticeThrowsSparksFromTheBadgeCentreOnceWidened)
{
    // A title wide enough that the widened island is centred on the hole, where the badge is drawn.
    Notice n = notice(NoticeTone::done, QStringLiteral("symbol:timer"), QString(60, u'M'), QStringLiteral("Focus done"));
    present(n, 100);
    EXPECT_DOUBLE_EQ(notices->heldUntil(), 110);
    ASSERT_TRUE(burst());
    // On the media clock: 0.62 s from now, when the island has widened.
    EXPECT_DOUBLE_EQ(chrome->layers().sparks()->beginTime(), media->now() + 0.62);
    // Read before the clock moves on: this is the place chosen at 100, while the island was still
    // narrow.
    const PointF badge = chrome->layers().sparks()->emitterPosition();

    // One second in, the 0.62 s widening is over and the rectangle has its full width.
    at(101);
    RectF island = c->geometry().collapsedRect(*c);
    EXPECT_NEAR(island.midX(), hole().midX(), 1e-9);
    RecordingSurface surface;
    NoticeDrawing::drawNotice(*c, surface, island, false);
    auto strokes = surface.callsOf(RecordingSurface::Kind::stroke);
    ASSERT_FALSE(strokes.empty());
    // The ring is the first stroke: a circle of radius 11.5 around the badge centre.
    PointF ringCentre = { strokes[0].bounds.x + strokes[0].bounds.width / 2, strokes[0].bounds.y + 11.5 };
    EXPECT_NEAR(badge.x, ringCentre.x, 0.01);
    // The drawing confirms x alone. The height is checked against the hole: its lower edge is at
    // 1015, so the centre lies at 1015 - 24 = 991, with y growing upwards.
    EXPECT_NEAR(badge.y, hole().minY() - 24, 1e-9);
}

// A second notice must not make the island narrow and widen again. While the first is held, the
// running tween is left untouched and just the badge's start and the hold are renewed: 100.3 + 7 =
// 107.3 takes the place of 104.5.
TEST_F(IslandNoticesTest, AReplacementKeepsTheWidenedIslandAndRestartsItsBadge)
{
    present(notice(NoticeTone::done, QStringLiteral("claude")), 100);
    Tween widening = notices->widening();
    present(notice(NoticeTone::waiting, QStringLiteral("codex"), QStringLiteral("other")), 100.3);
    EXPECT_EQ(notices->widening(), widening);
    EXPECT_DOUBLE_EQ(notices->presentedAt(), 100.3);
    EXPECT_DOUBLE_EQ(notices->heldUntil(), 107.3);
    EXPECT_EQ(notices->notice()->title, QStringLiteral("other"));

    // A replacement while the first one leaves turns the fade around from where it is.
    step(107.3);
    step(107.4);
    // Read before presenting, which replaces the tween. At 107.4 the fade that began at 107.3 is
    // 0.1 s into its 0.24 s, and the new widening has to start from that value or the island would
    // jump.
    double shown = notices->widening().value(107.4);
    present(notice(NoticeTone::info, QStringLiteral("notify")), 107.4);
    EXPECT_EQ(notices->widening().to, 1);
    EXPECT_DOUBLE_EQ(notices->widening().from, shown);
}

// An open island keeps the notice without widening for it, so sparks and shake are left out, while
// the pulse and the log line still happen.
TEST_F(IslandNoticesTest, ANoticeOnAnOpenIslandIsHeldHiddenButStillPulsesAndLogs)
{
    c->open().snapTo(1);
    present(notice(NoticeTone::error, QStringLiteral("claude"), QStringLiteral("proj"), QStringLiteral("Error"), 2), 100);
    EXPECT_EQ(notices->widening().to, 0);
    EXPECT_FALSE(burst());
    // -10 is the value shakeStart has while no shake is set. It lies far enough back that no time
    // used here falls within a shake.
    EXPECT_DOUBLE_EQ(notices->shakeStart(), -10);
    expectPulse(NoticeTone::error, 100, 4.74);
    EXPECT_TRUE(hasLine("notice error proj ×2 Error"));

    // Closing before the hold ends does not bring it up.
    c->open().snapTo(0);
    step(102);
    EXPECT_TRUE(notices->notice());
    EXPECT_DOUBLE_EQ(notices->widening().value(102), 0);
    // The notice goes in the very step that reaches the end of its hold, 100 + 4.5. It was never
    // widened, so there is no 0.24 s fade to wait for as there is with a shown notice.
    step(104.5);
    EXPECT_FALSE(notices->notice());
}

// Opening past 0.3 fades the notice but does not end its hold. It stays set, invisible, until
// 104.5, and closing the island in between must not turn the tween back up.
TEST_F(IslandNoticesTest, OpeningFadesTheNoticeAndClosingDoesNotBringItBack)
{
    present(notice(NoticeTone::error, QStringLiteral("claude")), 100);
    EXPECT_DOUBLE_EQ(notices->shakeStart(), 100.42);
    step(101);
    c->open().snapTo(0.31);
    step(101.1);
    EXPECT_EQ(notices->widening().to, 0);
    EXPECT_DOUBLE_EQ(notices->widening().duration, 0.24);
    c->open().snapTo(0);
    // The fade began at 101.1 and ended at 101.34, so at 101.5 the value is 0. The island is
    // closed again, yet the target is still 0.
    step(101.5);
    EXPECT_TRUE(notices->notice());
    EXPECT_EQ(notices->widening().to, 0);
    EXPECT_DOUBLE_EQ(notices->widening().value(101.5), 0);
    step(104.5);
    EXPECT_FALSE(notices->notice());

    // At 0.3 open the notice stays.
    present(notice(NoticeTone::done, QStringLiteral("claude")), 200);
    // The limit itself does not count as open here: 0.31 above starts the fade, 0.3 does not.
    c->open().snapTo(0.3);
    step(200.1);
    EXPECT_EQ(notices->widening().to, 1);
}

TEST_F(IslandNoticesTest, ReducedMotionEntersOnTheShortCurveWithoutSparksOrShake)
{
    // The setting is read when a notice is presented, so it takes effect although the island
    // already exists. The entrance becomes a plain 0.38 s curve instead of the 0.62 s spring.
    sources->reduced = true;
    present(notice(NoticeTone::done, QStringLiteral("claude")), 100);
    EXPECT_DOUBLE_EQ(notices->widening().duration, 0.38);
    EXPECT_FALSE(notices->widening().springy);
    EXPECT_EQ(notices->widening().curve, CubicBezier::standard());
    present(notice(NoticeTone::error, QStringLiteral("claude")), 101);
    // Checked after both presentations, so neither the done notice nor the error may have thrown
    // sparks. The error also leaves the shake at -10, where full motion would have set it 0.42 s
    // after presenting.
    EXPECT_FALSE(burst());
    EXPECT_DOUBLE_EQ(notices->shakeStart(), -10);
    // The second presentation pulses again, in its own tone.
    expectPulse(NoticeTone::error, 101, 4.74);
}

// Dismissing does not remove the notice. It sets the hold to 0 and starts the fade, and a later
// step clears the notice once 101 + 0.24 has passed: still there at 101.2, gone at 101.25. The
// pulse, by contrast, stops at once.
TEST_F(IslandNoticesTest, DismissingEndsTheHoldFadesAndStopsThePulse)
{
    present(notice(NoticeTone::waiting, QStringLiteral("claude")), 100);
    at(101);
    notices->dismiss(*c, 101);
    EXPECT_DOUBLE_EQ(notices->heldUntil(), 0);
    EXPECT_EQ(notices->widening().to, 0);
    // The pulse stops where it is.
    EXPECT_DOUBLE_EQ(chrome->layers().haloUntil(), 0);
    EXPECT_FALSE(chrome->layers().halo()->animation("fade"));
    EXPECT_EQ(chrome->pulseSpan(), Tween::resting(0));
    step(101.2);
    EXPECT_TRUE(notices->notice());
    step(101.25);
    EXPECT_FALSE(notices->notice());
}

// --- Frame requests -----------------------------------------------------------------------------------

// Every change the island would show asks the notice stage of the next frame; a change to nothing asks none.
TEST_F(IslandNoticesTest, EachChangeAsksTheNoticeStageAndNoChangeAsksNothing)
{
    auto running = [](int n) { return WeChatStatus { WeChatStatus::State::running, n, QString::number(n) }; };
    struct Row {
        const char* name;
        std::function<void()> change;
        bool asks;
    };
    // The rows run in this order on one island and build on each other: dismissing needs the
    // notice presented before it, the step at 200 clears it, and the step at 201 then has nothing
    // to do. Moving a row changes what the ones after it find.
    const Row rows[] = {
        { "presenting", [&] { present(notice(NoticeTone::done, QStringLiteral("claude")), 100); }, true },
        { "dismissing", [&] { notices->dismiss(*c, 100.5); }, true },
        { "the notice ending", [&] { step(200); }, true },
        { "a step with nothing shown", [&] { step(201); }, false },
        { "dropping", [&] { notices->drop(*c); }, true },
        { "following a notice", [&] { notices->follow(*c, { .notice = Notice { .id = QStringLiteral("f") } }); },
            true },
        { "following the same again", [&] { notices->follow(*c, notices->state()); }, false },
        { "a message hold", [&] { notices->holdMessage(*c, 300); }, true },
        { "an external wait", [&] { notices->holdExternalWaiting(*c, 300); }, true },
        { "external lines", [&] { notices->setExternalParts(*c, { QStringLiteral("app") }); }, true },
        { "a rising chat count", [&] { notices->chatChanged(*c, ChatApp::wechat, running(1), running(2)); }, true },
        { "a sticky note falling due", [&] { notices->stickyDue(*c, QStringLiteral("id"), QStringLiteral("Call"), 1); },
            true },
        { "a new chat slot", [&] { notices->startChatSlot(*c, ChatApp::whatsapp); }, true },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Taking everything due up to a far-off time empties the requests, so what is asked
        // afterwards comes from this row's change alone.
        c->requests().take(1e9);
        row.change();
        EXPECT_EQ(c->requests().asked().has(Need::notice), row.asks);
    }
}

// The widening and the badge's and text's coming in keep the notice stage every frame until they land,
// the hold's end is asked for at its time, and so is every frame of the fade.
TEST_F(IslandNoticesTest, TheWideningTheHoldsEndAndTheFadeAskForTheirFrames)
{
    // Each take() uses up the requests due by its time, so the times below have to rise and the
    // expectations cannot be reordered. The first take, far in the future, drops what building the
    // island asked for.
    FrameRequests& requests = c->requests();
    requests.take(1e9);
    present(notice(NoticeTone::waiting, QStringLiteral("claude")), 100);
    EXPECT_TRUE(requests.take(100.3).has(Need::notice)) << "while widening";
    EXPECT_TRUE(requests.take(100.62).has(Need::notice)) << "the widening's landing frame";
    EXPECT_TRUE(requests.take(101).has(Need::notice)) << "the text still coming in";
    EXPECT_TRUE(requests.take(101.4).has(Need::notice)) << "the text's landing frame";
    EXPECT_FALSE(requests.take(101.5).has(Need::notice)) << "widened and held";
    // The outline's pulse keeps the look stage through the hold and the fade (7.24 s), so the next frame
    // is due at once; the notice stage waits for the hold's end.
    EXPECT_EQ(requests.next(101.5), std::optional<double>(101.5)) << "the pulse's frames";
    EXPECT_FALSE(requests.take(101.6).has(Need::notice));
    EXPECT_FALSE(requests.take(106.9).has(Need::notice));
    EXPECT_TRUE(requests.take(107).has(Need::notice)) << "the frame that ends the hold";

    // Taking the frame at 107 does not start the fade. That needs the step, which turns the tween
    // round and so asks for the frames up to 107.24.
    step(107);
    EXPECT_TRUE(requests.take(107.1).has(Need::notice)) << "fading";
    EXPECT_TRUE(requests.take(107.2).has(Need::notice)) << "fading";
    // This step is past the fade's end and removes the notice, and the removal asks for one last
    // frame so that the screen no longer shows it.
    step(107.25);
    EXPECT_FALSE(notices->notice());
    EXPECT_TRUE(requests.take(107.25).has(Need::notice)) << "the frame that shows it gone";
    EXPECT_FALSE(requests.take(107.3).has(Need::notice));
    // The pulse ran out at 107.24 as well, so no stage is left with a reason to wake the island.
    EXPECT_EQ(requests.next(107.3), std::nullopt) << "nothing waits";
}

// The cat's message and an external wait end at their hold: that frame is asked for too.
TEST_F(IslandNoticesTest, TheCatsHoldsAskForTheFrameTheyEndIn)
{
    FrameRequests& requests = c->requests();
    for (bool message : { true, false }) {
        SCOPED_TRACE(message ? "message" : "external wait");
        // Clears what the previous round left, since both holds use the same end time and a
        // leftover request for 108 would satisfy the second round.
        requests.take(1e9);
        if (message)
            notices->holdMessage(*c, 108);
        else
            notices->holdExternalWaiting(*c, 108);
        // Setting the hold asks for a frame at once, to show the change. After that nothing is due
        // until the hold's end at 108, and that frame is needed or the cat would keep its pose.
        EXPECT_TRUE(requests.take(100).has(Need::notice));
        EXPECT_EQ(requests.next(100), std::optional<double>(108));
        EXPECT_TRUE(requests.take(108).has(Need::notice));
    }
}

// The error shake starts after the widening and moves for 0.6 s: its frames are kept to the end, and the
// text's coming in (1.4 s) to its own.
TEST_F(IslandNoticesTest, TheErrorShakeKeepsItsFrames)
{
    FrameRequests& requests = c->requests();
    requests.take(1e9);
    present(notice(NoticeTone::error, QStringLiteral("claude")), 100);
    // The shake begins 0.42 s after presenting, before the 0.62 s widening has fully settled, and
    // ends at 100.42 + 0.6 = 101.02. The text lands later, at 100 + 1.4 = 101.4, so there is no
    // gap between the two.
    ASSERT_DOUBLE_EQ(notices->shakeStart(), 100.42);
    EXPECT_TRUE(requests.take(100.9).has(Need::notice)) << "widened, still shaking";
    EXPECT_TRUE(requests.take(101.02).has(Need::notice)) << "the shake's last frame";
    EXPECT_TRUE(requests.take(101.4).has(Need::notice)) << "the text's landing frame";
    EXPECT_FALSE(requests.take(101.5).has(Need::notice));
}

// --- Clicks -----------------------------------------------------------------------------------------------

TEST_F(IslandNoticesTest, ClicksByKindOfNotice)
{
    struct Row {
        const char* name;
        const char* agent;
        bool used;
        const char* line;
    };
    // All rows are presented with the same tone, so the agent string alone decides what a click
    // does. A row that is not used must leave the click to others and write no line of its own.
    const Row rows[] = {
        { "update opens the settings", "symbol:arrow.down", true, "update notice click" },
        { "sticky opens the island", "sticky", true, "sticky notice click" },
        { "chat activates the app", "wechat", true, "chat notice click -> open wechat" },
        { "an agent notice falls through", "claude", false, nullptr },
        { "an external notice falls through", "notify", false, nullptr },
        { "a widget notice falls through", "symbol:timer", false, nullptr },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new island for each row keeps a dismissal or an opening in one row from affecting the
        // next. The settings and sources are shared between the islands, so their recordings are
        // emptied separately.
        make();
        settings->shown.clear();
        sources->activated.clear();
        present(notice(NoticeTone::info, QString::fromUtf8(row.agent)), 100);
        at(101);
        // Three points under the hole, at y = 1015 - 3 = 1012: on the widened island but outside
        // the notch.
        PointF below { hole().midX(), hole().minY() - 3 };
        EXPECT_EQ(notices->noticeClick(*c, below), row.used);
        if (!row.used) {
            // A click that falls through must not shorten the notice. Its hold still ends at
            // 104.5.
            EXPECT_GT(notices->heldUntil(), 101);
            continue;
        }
        EXPECT_TRUE(hasLine(row.line));
        // A used click also dismisses the notice, which shows as a hold of 0 and a tween heading
        // to 0.
        EXPECT_DOUBLE_EQ(notices->heldUntil(), 0);
        EXPECT_EQ(notices->widening().to, 0);
        if (QByteArray(row.agent) == "symbol:arrow.down")
            EXPECT_EQ(settings->shown, std::vector<std::optional<SettingsPane>> { SettingsPane::general });
        if (QByteArray(row.agent) == "sticky")
            EXPECT_TRUE(c->open().wantsOpen());
        if (QByteArray(row.agent) == "wechat")
            EXPECT_EQ(sources->activated, std::vector<ChatApp> { ChatApp::wechat });
    }
}

TEST_F(IslandNoticesTest, AnUpdateClickWithoutASettingsWindowStillCounts)
{
    // Built without the fixture's input, which carries the recording settings link. The click has
    // to be used up and the notice dismissed all the same.
    IslandController::Environment parts = env();
    parts.geometry = std::make_shared<IslandGeometry>(std::make_shared<PagelessGeometrySources>());
    parts.notices = notices;
    c = island(parts);
    present(notice(NoticeTone::info, QStringLiteral("symbol:arrow.down")), 100);
    at(101);
    EXPECT_TRUE(notices->noticeClick(*c, { hole().midX(), hole().minY() - 3 }));
    EXPECT_DOUBLE_EQ(notices->heldUntil(), 0);
}

TEST_F(IslandNoticesTest, ClicksAreRefusedWhileOpenOrHalfShownOrOffTheIsland)
{
    present(notice(NoticeTone::message, QStringLiteral("wechat")), 100);
    PointF below { hole().midX(), hole().minY() - 3 };

    // Still entering: less than half shown.
    at(100.02);
    // Guards the test's own premise: 0.02 s into the 0.62 s widening the value must not be above
    // one half, or the refusal below would have another cause.
    ASSERT_LE(notices->widening().value(100.02), 0.5);
    EXPECT_FALSE(notices->noticeClick(*c, below));

    at(101);
    // At 0.3 open a click is already refused, although a notice at exactly 0.3 is still kept up.
    // The two rules meet the same limit from different sides.
    c->open().snapTo(0.3);
    EXPECT_FALSE(notices->noticeClick(*c, below));
    c->open().snapTo(0);
    // Within the notch, and far off the island.
    EXPECT_FALSE(notices->noticeClick(*c, { hole().midX(), hole().minY() + 3 }));
    EXPECT_FALSE(notices->noticeClick(*c, { 20, hole().minY() - 3 }));
    EXPECT_TRUE(sources->activated.empty());
    // The same point that was refused twice now works, so the refusals came from the island's
    // state and none of them dismissed the notice.
    EXPECT_TRUE(notices->noticeClick(*c, below));
}

// --- Sources ----------------------------------------------------------------------------------------------

TEST_F(IslandNoticesTest, SessionNoticesCountTerminalAndDesktopSessionsApart)
{
    L10nScope scope(AppLanguage::zhHans, QStringLiteral("CN"));
    // value(0) yields an empty string when the list has no entry. Without the check below, the
    // desktop session would then lose what sets it apart from the terminal ones.
    QString desktopBundle = AgentIDs::appBundles(AgentID::claude).value(0);
    ASSERT_FALSE(desktopBundle.isEmpty());
    // Two finished terminal sessions, one finished desktop session and one still running. The
    // running one is in no count, so a notice for "b" counts 2 and one for "c" counts 1.
    sessionServices->sessions = {
        session("a", "claude", SessionState::done, "/home/me/tarnlight"),
        session("b", "claude", SessionState::done, "/home/me/other/"),
        session("c", "Claude", SessionState::done, "/home/me/app", desktopBundle.toStdString()),
        session("d", "claude", SessionState::running, "/home/me/x"),
    };
    make();
    // The store reads the list when it is told to reload, so this must come after the sessions are
    // set and before a notice counts them.
    c->services().store->reloadSessions();
    ASSERT_EQ(c->services().store->sessions().size(), 4u);

    notices->showNotice(*c, sessionServices->sessions[1], NoticeTone::done, 100);
    ASSERT_TRUE(notices->notice());
    // The id joins the session, the tone, the count and the time in tenths of a second: 100 s
    // gives 1000.
    EXPECT_EQ(notices->notice()->id, QStringLiteral("b.done.2.1000"));
    // The title is the last folder of the path, and the slash at the end of "/home/me/other/" does
    // not turn it into an empty name.
    EXPECT_EQ(notices->notice()->title, QStringLiteral("other"));
    EXPECT_EQ(notices->notice()->status, QStringLiteral("完成了"));
    EXPECT_EQ(notices->notice()->count, 2);
    EXPECT_EQ(notices->notice()->agent, QStringLiteral("claude"));
    EXPECT_EQ(NoticeDrawing::noticeLines(*notices->notice()).second, QStringLiteral("other  ×2"));

    notices->showNotice(*c, sessionServices->sessions[2], NoticeTone::done, 101);
    // A desktop session shows the agent's name with the whole path and uses a different status
    // text. Its agent is written "Claude" and is recognised all the same, while the notice keeps
    // the spelling it was given.
    EXPECT_EQ(notices->notice()->title, QStringLiteral("Claude Code · /home/me/app"));
    EXPECT_EQ(notices->notice()->status, QStringLiteral("任务完成了"));
    EXPECT_EQ(notices->notice()->count, 1);
    EXPECT_EQ(notices->notice()->agent, QStringLiteral("Claude"));

    // No working folder: the agent's name.
    notices->showNotice(*c, session("e", "codex", SessionState::error, ""), NoticeTone::error, 102);
    EXPECT_EQ(notices->notice()->title, QStringLiteral("Codex"));
    EXPECT_EQ(notices->notice()->status, QStringLiteral("出错了"));
    // This session is not in the store at all, and the count is still 1 rather than 0.
    EXPECT_EQ(notices->notice()->count, 1);

    // Notices off: nothing.
    prefs.setNotices(false);
    notices->showNotice(*c, sessionServices->sessions[0], NoticeTone::waiting, 103);
    // With notices switched off the call changes nothing, so the previous notice is still the one
    // in place.
    EXPECT_EQ(notices->notice()->title, QStringLiteral("Codex"));
}

TEST_F(IslandNoticesTest, ChatUnreadGrowthPresentsAndFallingToZeroDismisses)
{
    L10nScope scope(AppLanguage::zhHans, QStringLiteral("CN"));
    auto running = [](int n) { return WeChatStatus { WeChatStatus::State::running, n, QString::number(n) }; };
    sources->badges[ChatApp::wechat] = QStringLiteral("5");
    at(100);
    // The status shows the badge text from the sources, while the id and the log line use the
    // count. The cat's message hold runs 8 s to 108, longer than the 6 s the notice itself is
    // held.
    notices->chatChanged(*c, ChatApp::wechat, running(3), running(5));
    ASSERT_TRUE(notices->notice());
    EXPECT_EQ(notices->notice()->title, QStringLiteral("微信"));
    EXPECT_EQ(notices->notice()->status, L10n::format(QStringLiteral("%@ 条未读"), { QStringLiteral("5") }));
    EXPECT_EQ(notices->notice()->tone, NoticeTone::message);
    EXPECT_EQ(notices->notice()->id, QStringLiteral("chat.wechat.5.1000"));
    EXPECT_DOUBLE_EQ(notices->messageUntil(), 108);
    ASSERT_EQ(sources->sounds.size(), 1u);
    EXPECT_EQ(sources->sounds[0].first, SoundEvent::message);
    EXPECT_TRUE(hasLine("chat wechat running(3, \"3\") -> running(5, \"5\")"));

    at(101);
    // Reading the messages elsewhere drops the count to zero, which dismisses the chat notice long
    // before its hold would end at 106.
    notices->chatChanged(*c, ChatApp::wechat, running(5), running(0));
    EXPECT_DOUBLE_EQ(notices->heldUntil(), 0);
    EXPECT_EQ(notices->widening().to, 0);
}

TEST_F(IslandNoticesTest, ChatEdgeCases)
{
    L10nScope scope(AppLanguage::zhHans, QStringLiteral("CN"));
    auto running = [](int n) { return WeChatStatus { WeChatStatus::State::running, n, QString::number(n) }; };
    at(100);

    // Launched with unread messages: nothing.
    notices->chatChanged(*c, ChatApp::wechat, WeChatStatus {}, running(3));
    EXPECT_FALSE(notices->notice());
    EXPECT_TRUE(sources->sounds.empty());

    // A badge without digits, simulated.
    sources->badges[ChatApp::wechat] = QStringLiteral("•");
    sources->simulated.insert(ChatApp::wechat);
    notices->chatChanged(*c, ChatApp::wechat, running(3), running(4));
    ASSERT_TRUE(notices->notice());
    EXPECT_EQ(
        notices->notice()->status, L(QStringLiteral("新消息")) + QStringLiteral(" · ") + L(QStringLiteral("模拟")));
    EXPECT_EQ(sources->sounds.back().second, QStringLiteral("simulated"));
    EXPECT_TRUE(hasLine("chat wechat running(3, \"3\") -> running(4, \"4\") (simulated)"));

    // Chat notices off: the sound only.
    notices->drop(*c);
    prefs.setWechatNotices(false);
    notices->chatChanged(*c, ChatApp::wechat, running(4), running(6));
    EXPECT_FALSE(notices->notice());
    EXPECT_EQ(sources->sounds.size(), 2u);

    // An app not followed raises nothing and dismisses its own notice.
    prefs.setWechatNotices(true);
    present(notice(NoticeTone::message, QStringLiteral("telegram")), 100);
    // The count rises, yet Telegram is not among the followed apps, so there is no new sound and
    // the notice already showing for it is dismissed.
    notices->chatChanged(*c, ChatApp::telegram, running(1), running(2));
    EXPECT_DOUBLE_EQ(notices->heldUntil(), 0);
    EXPECT_EQ(sources->sounds.size(), 2u);
}

TEST_F(IslandNoticesTest, TheChatSlotFollowsTheLanguageAndLogsOnlyOnChange)
{
    struct Row {
        const char* name;
        ChatPrimary primary;
        AppLanguage language;
        ChatApp slot;
    };
    const Row rows[] = {
        { "WeChat chosen", ChatPrimary::wechat, AppLanguage::en, ChatApp::wechat },
        { "WhatsApp chosen", ChatPrimary::whatsapp, AppLanguage::zhHans, ChatApp::whatsapp },
        { "by language: English", ChatPrimary::language, AppLanguage::en, ChatApp::whatsapp },
        { "by language: German", ChatPrimary::language, AppLanguage::de, ChatApp::whatsapp },
        { "by language: Japanese", ChatPrimary::language, AppLanguage::ja, ChatApp::wechat },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        L10nScope scope(row.language, QStringLiteral("US"));
        defaults.setString("chatPrimary", ChatPrimaries::rawValue(row.primary).toStdString());
        // Starts from the opposite slot so that applying the setting has something to change in
        // every row.
        notices->startChatSlot(*c, row.slot == ChatApp::wechat ? ChatApp::whatsapp : ChatApp::wechat);
        notices->holdMessage(*c, 50);
        notices->applyChatSlot(*c);
        EXPECT_EQ(notices->chatSlot(), row.slot);
        // A change of slot ends the cat's message hold, because the message belonged to the app
        // that was there before. When the slot stays the same, the hold of 50 set again below has
        // to survive.
        EXPECT_DOUBLE_EQ(notices->messageUntil(), 0);
        // Again: nothing changes, nothing is written.
        size_t lines = logLines().size();
        notices->holdMessage(*c, 50);
        notices->applyChatSlot(*c);
        EXPECT_DOUBLE_EQ(notices->messageUntil(), 50);
        EXPECT_EQ(logLines().size(), lines);
    }
    EXPECT_TRUE(hasLine("chat slot -> whatsapp"));

    // A chat notice for an app no longer followed goes; other notices stay.
    present(notice(NoticeTone::message, QStringLiteral("wechat")), 100);
    notices->applyChatSlot(*c);
    // The app is still followed, so the hold stays at 100 + 6 = 106. It falls to 0 once the
    // preference lists WhatsApp alone.
    EXPECT_DOUBLE_EQ(notices->heldUntil(), 106);
    prefs.setChatApps({ ChatApp::whatsapp });
    notices->applyChatSlot(*c);
    EXPECT_DOUBLE_EQ(notices->heldUntil(), 0);
    present(notice(NoticeTone::done, QStringLiteral("claude")), 100);
    notices->applyChatSlot(*c);
    EXPECT_DOUBLE_EQ(notices->heldUntil(), 104.5);
}

TEST_F(IslandNoticesTest, StickyNotesDueTogetherShowOneNotice)
{
    L10nScope scope(AppLanguage::zhHans, QStringLiteral("CN"));
    at(100);
    // The last argument counts all notes due together, including the one named, so 2 becomes "1
    // more" in the status. With a count of 1 the status has no such part.
    notices->stickyDue(*c, QStringLiteral("UUID-1"), QStringLiteral("Call mum"), 2);
    ASSERT_TRUE(notices->notice());
    EXPECT_EQ(notices->notice()->agent, QStringLiteral("sticky"));
    EXPECT_EQ(notices->notice()->title, QStringLiteral("Call mum"));
    EXPECT_EQ(notices->notice()->status, L10n::format(QStringLiteral("到点了 · 还有 %d 件"), { 1 }));
    EXPECT_EQ(notices->notice()->id, QStringLiteral("sticky.UUID-1.1000"));
    EXPECT_EQ(notices->notice()->tone, NoticeTone::message);
    EXPECT_DOUBLE_EQ(notices->messageUntil(), 108);
    EXPECT_EQ(sources->sounds.back().first, SoundEvent::reminder);

    notices->stickyDue(*c, QStringLiteral("UUID-2"), QStringLiteral("One"), 1);
    EXPECT_EQ(notices->notice()->status, L(QStringLiteral("到点了")));
}

TEST_F(IslandNoticesTest, NoticesOffLeavesPomodoroNoticesAndSoundsOnly)
{
    prefs.setNotices(false);
    at(100);
    // The switch stops the notice and nothing else: the reminder still sounds and the cat still
    // holds its message to 108.
    notices->stickyDue(*c, QStringLiteral("U"), QStringLiteral("T"), 1);
    EXPECT_FALSE(notices->notice());
    EXPECT_EQ(sources->sounds.size(), 1u);
    EXPECT_DOUBLE_EQ(notices->messageUntil(), 108);

    notices->showNotice(*c, session("a", "claude", SessionState::done, "/p"), NoticeTone::done, 100);
    EXPECT_FALSE(notices->notice());

    // The pomodoro's notice passes the switch; it reaches the notices through the widget host hook.
    c->presentWidgetNotice(QStringLiteral("Pomodoro"), QStringLiteral("Focus done"), QStringLiteral("timer"));
    ASSERT_TRUE(notices->notice());
    // The symbol name decides who passes the switch. "timer" does and is held for 10 s, while
    // "music.note" is refused and leaves the pomodoro notice in place.
    EXPECT_DOUBLE_EQ(notices->heldUntil(), 110);
    c->presentWidgetNotice(QStringLiteral("Music"), QStringLiteral("No"), QStringLiteral("music.note"));
    EXPECT_EQ(notices->notice()->agent, QStringLiteral("symbol:timer"));
}

TEST_F(IslandNoticesTest, QuotaResetsAreSeenByDropOrByAMovedResetDate)
{
    QDateTime reset = QDateTime::fromSecsSinceEpoch(2'000'000'000, Qt::UTC);
    auto reading = [&](int percent, std::optional<QDateTime> date) {
        return QuotaSnapshot { .percent = percent, .percentExact = double(percent), .resetDate = date };
    };
    struct Row {
        const char* name;
        QuotaSnapshot before;
        QuotaSnapshot after;
        bool reset;
    };
    // Either sign is enough on its own: a large drop with the same date, or a date moved by two
    // days with the same percentage. Small movements of both kinds are listed as no reset, and
    // without an earlier date there is nothing to compare.
    const Row rows[] = {
        { "95 to 3", reading(95, reset), reading(3, reset), true },
        { "40 to 31 is a drop of 9", reading(40, reset), reading(31, reset), false },
        { "reset date two days later", reading(50, reset), reading(50, reset.addDays(2)), true },
        { "reset date one day later", reading(50, reset), reading(50, reset.addSecs(86400)), false },
        { "no earlier reset date", reading(50, std::nullopt), reading(50, reset), false },
    };
    // Each row's earlier reading is noted first, at its own time, and is no reset of the row before.
    double time = 100;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The cat eats for 60 s after a reset, so steps of 100 s let it finish before the next
        // row: a reset at 200 ends at 260, ahead of 300.
        time += 100;
        at(time);
        sources->snapshot = row.before;
        notices->noteQuota(*c);
        ASSERT_EQ(notices->lastQuota(), row.before);
        // Fails if noting the earlier reading was itself taken for a reset. Between the third and
        // fourth rows the date moves back by two days, which must not count as one.
        ASSERT_LT(c->cat().eatUntil(), time);
        sources->sounds.clear();
        sources->quotaChange.clear();
        sources->snapshot = row.after;
        notices->noteQuota(*c);
        // Compares the two as truth values, so a row without a reset fails when the cat starts
        // eating, just as a row with one fails when it does not.
        EXPECT_EQ(c->cat().eatUntil() == time + 60, row.reset);
        EXPECT_EQ(sources->sounds.size(), row.reset ? 1u : 0u);
        // The new reading is kept whether or not it was a reset, so each comparison is with the
        // reading directly before it.
        EXPECT_EQ(notices->lastQuota(), row.after);
        EXPECT_FALSE(notices->notice());
    }
    EXPECT_EQ(sources->quotaChange, QString());
    // The loop cleared the text the first row produced, so the same drop is played again to check
    // its wording. The island's text has a proper arrow, the log line "->".
    sources->snapshot = reading(95, reset);
    notices->noteQuota(*c);
    sources->snapshot = reading(3, reset);
    notices->noteQuota(*c);
    EXPECT_EQ(sources->quotaChange, QStringLiteral("95% → 3%"));
    EXPECT_TRUE(hasLine("quota reset seen 95% -> 3%"));

    // No reading: nothing compared, nothing kept.
    sources->snapshot.reset();
    notices->noteQuota(*c);
    // A missing reading does not erase the last one, so the next real reading is still compared
    // with 3%.
    EXPECT_EQ(notices->lastQuota(), reading(3, reset));
}

TEST_F(IslandNoticesTest, SampleNoticesLookLikeAgentAndChatNotices)
{
    L10nScope scope(AppLanguage::en, QStringLiteral("US"));
    // Samples ignore the switch that silences real notices.
    prefs.setNotices(false);
    struct Row {
        NoticeTone tone;
        const char* agent;
        int count;
        const char* status;
    };
    const Row rows[] = {
        { NoticeTone::done, "claude", 1, "完成了" },
        { NoticeTone::waiting, "claude", 1, "待批准" },
        { NoticeTone::error, "claude", 1, "出错了" },
        { NoticeTone::message, "wechat", 0, "新消息" },
        { NoticeTone::info, "claude", 1, "提醒" },
    };
    at(12.34);
    for (const Row& row : rows) {
        notices->demoNotice(*c, row.tone);
        ASSERT_TRUE(notices->notice());
        // The time goes into the id as whole tenths of a second: 12.34 s gives 123.
        EXPECT_EQ(notices->notice()->id, QStringLiteral("demo.") + rawValue(row.tone) + QStringLiteral(".123"));
        EXPECT_EQ(notices->notice()->agent, QString::fromUtf8(row.agent));
        EXPECT_EQ(notices->notice()->count, row.count);
        EXPECT_EQ(notices->notice()->title, L(QStringLiteral("预览")));
        EXPECT_EQ(notices->notice()->status, L(QString::fromUtf8(row.status)));
    }
}

TEST_F(IslandNoticesTest, TheUpdateNoticeReachesTheIslandThroughTheController)
{
    L10nScope scope(AppLanguage::zhHans, QStringLiteral("CN"));
    at(100);
    c->noteUpdate(QStringLiteral("2.1"));
    ASSERT_TRUE(notices->notice());
    // The id holds the version and no time, unlike session, chat and sticky notices, so the same
    // version gives the same id whenever it is announced.
    EXPECT_EQ(notices->notice()->id, QStringLiteral("update.2.1"));
    EXPECT_EQ(notices->notice()->tone, NoticeTone::info);
    // This symbol is what makes a click on the notice open the settings.
    EXPECT_EQ(notices->notice()->agent, QStringLiteral("symbol:arrow.down"));
    EXPECT_EQ(notices->notice()->title, L10n::format(QStringLiteral("有新版本 %@"), { QStringLiteral("2.1") }));
    EXPECT_EQ(notices->notice()->status, L(QStringLiteral("点一下看看")));
    EXPECT_EQ(notices->notice()->count, 0);
    EXPECT_TRUE(askedRepaint(*c));

    // The intake of other programs' notices talks to the same island.
    ExternalNoticeIsland& intake = *c;
    // The hold and the lines go in through the intake's interface and are read back from the
    // notices, which shows that the controller passes them on instead of keeping its own copy.
    intake.holdUntil(ExternalNoticeIsland::Hold::externalWaiting, 107);
    intake.setExternalParts({ QStringLiteral("app") });
    EXPECT_DOUBLE_EQ(notices->externalWaitingUntil(), 107);
    EXPECT_EQ(notices->externalParts(), QStringList { QStringLiteral("app") });
    // The intake's time is the clock last set with at(), so holds worked out from it share the
    // notices' time scale.
    EXPECT_DOUBLE_EQ(intake.islandNow(), 100);
}

} // namespace
