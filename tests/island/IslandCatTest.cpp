#include "island/IslandCat.h"

#include "IslandFixture.h"
#include "MotionFakes.h"
#include "cat/CatLabel.h"
#include "cat/CatRig.h"
#include "foundation/L10nScope.h"
#include "foundation/TextMeasure.h"
#include "island/FrameRequests.h"
#include "island/IslandLayout.h"
#include "island/IslandBand.h"
#include "island/IslandChromeDriver.h"
#include "island/IslandGeometry.h"
#include "platform/layers/MediaClock.h"
#include "platform/layers/TextLayer.h"
#include "support/WidgetAreaEdits.h"

#include <cmath>
#include <ctime>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The neighbours' side of the cat: what the mood reads and whom it tells.
class FakeCatSources final : public IslandCatSources {
public:
    struct Update {
        CatState state;
        QStringList reason;
        bool preview;
    };

    bool focus = false;
    double remaining = 0;
    bool playing = false;
    double idle = 0;
    double wall = 1'700'000'000;
    int hour = 12;
    std::optional<double> since;
    bool reduced = false;
    bool unavailable = false;
    std::vector<QString> sounds;
    std::vector<Update> updates;
    int refreshes = 0;
    std::vector<CatState> pets;
    CatRig* big = nullptr;

    bool focusing() override { return focus; }
    double pomodoroRemaining() override { return remaining; }
    bool musicPlaying() override { return playing; }
    int idleReads = 0;
    double idleSeconds() override
    {
        ++idleReads;
        return idle;
    }
    double wallNow() override { return wall; }
    int localHour(double) override { return hour; }
    bool reduceMotion() override { return reduced; }
    bool screenUnavailable() override { return unavailable; }
    void sound(const QString& note) override { sounds.push_back(note); }
    void centreUpdate(CatState state, const QStringList& reason, bool preview) override
    {
        updates.push_back({ state, reason, preview });
    }
    void centreRefresh(const QStringList&) override { ++refreshes; }
    std::optional<double> centreSince() override { return since; }
    void petState(CatState state) override { pets.push_back(state); }
    CatRig* bigCat() override { return big; }
};

// Whether any layer of the rig runs a looping animation (what reduced motion leaves out).
bool loops(const layers::Layer& layer)
{
    for (const auto& [key, animation] : layer.animations())
        if (animation->repeatCount() > 1 || animation->repeatDuration() > 0)
            return true;
    for (const layers::LayerPtr& sub : layer.sublayers())
        if (loops(*sub))
            return true;
    return false;
}

// The band's neighbours: a player with a track, whose ear shows beside a listening cat.
class CatBandSources final : public LoneBandSources {
public:
    FakeMusic musicSource;
    NowPlayingSource* music() override { return &musicSource; }
};

// Developer tools whose promo mode the test switches.
class FakePromo final : public DevToolsPort {
public:
    bool on = false;
    void debug(IslandController&, const QString&) override { }
    void publishGeometry(IslandController&) override { }
    void pollCommands(IslandController&) override { }
    bool suppressLive() override { return false; }
    std::optional<double> promoTime() override { return std::nullopt; }
    void promoCapture(IslandController&, double) override { }
    bool promoOn() override { return on; }
    void startPromo(IslandController&, const QString&, double) override { }
};

// Hands out a store whose only sessions are the rows the test puts in.
class RowServices final : public IslandServiceFactory {
public:
    std::vector<AgentSession> rows;
    std::shared_ptr<SessionStore> store;

    std::shared_ptr<SessionStore> makeStore() override
    {
        SessionStore::Environment env;
        env.now = [] { return 0.0; };
        env.liveRows = [this](double) { return rows; };
        env.agentOn = [](AgentID) { return true; };
        env.promoOn = [] { return false; };
        env.processGone = [](std::int32_t) { return false; };
        env.rejectionReason = [] { return QString(); };
        store = std::make_shared<SessionStore>(env);
        return store;
    }
};

AgentSession running(const std::string& agent, std::optional<double> turnStarted = std::nullopt)
{
    AgentSession s;
    s.id = agent;
    s.agent = agent;
    s.cwd = "/src/" + agent;
    s.state = SessionState::running;
    s.turnStarted = turnStarted;
    return s;
}

class IslandCatTest : public testing::Test {
public:
    L10nScope language { AppLanguage::en, QStringLiteral("US") };
    IslandFixture fx;
    std::shared_ptr<layers::ManualMediaClock> media = std::make_shared<layers::ManualMediaClock>(50);
    layers::ScopedMediaClock mediaScope { media };
    std::shared_ptr<FakeCatSources> sources = std::make_shared<FakeCatSources>();
    std::shared_ptr<IslandCat> cat = std::make_shared<IslandCat>(sources);
    // The real chrome; its notch cat is made when a test switches it on in the look (makeRig).
    std::shared_ptr<IslandChromeDriver> chrome = testsupport::quietChrome(&fx.center);
    std::shared_ptr<CatBandSources> bandSources = std::make_shared<CatBandSources>();
    std::shared_ptr<IslandBand> band = std::make_shared<IslandBand>(bandSources);
    std::shared_ptr<FakePromo> promo = std::make_shared<FakePromo>();
    std::shared_ptr<RowServices> rows = std::make_shared<RowServices>();
    std::shared_ptr<testsupport::NoSessionArea> sessions = std::make_shared<testsupport::NoSessionArea>();
    std::unique_ptr<IslandController> island = make();
    double now = 1000;

    std::unique_ptr<IslandController> make()
    {
        IslandController::Environment parts = fx.env();
        parts.cat = cat;
        parts.chrome = chrome;
        parts.band = band;
        parts.devtools = promo;
        parts.sessions = sessions;
        IslandController::Environment env = parts;
        env.services = rows;
        auto made = std::make_unique<IslandController>(IslandFixture::screen(), nullptr, env);
        // Each test starts without a rig beside the notch.
        chrome->apply(*made, IslandStyle::classic, false, true, false, 1);
        return made;
    }

    // The classic look with the cat on at 1×, which makes the chrome's rig; dropRig switches it off.
    void makeRig() { chrome->apply(*island, IslandStyle::classic, false, true, true, 1); }
    void dropRig() { chrome->apply(*island, IslandStyle::classic, false, true, false, 1); }

    void setSessions(std::vector<AgentSession> sessions)
    {
        rows->rows = std::move(sessions);
        rows->store->reloadSessions();
    }

    // One full step at island time `at`, however soon after the last.
    void fullStep(double at)
    {
        now = at;
        cat->stepFullyNextFrame(*island);
        // What the step itself asks is what the tests look at.
        island->requests().take(now);
        cat->stepPet(*island, now);
    }

    // A frame that nothing changed for the mood asked: it takes no full step.
    void betweenStep(double at)
    {
        now = at;
        if (cat->primed()) {
            ASSERT_FALSE(cat->state().stepSoon) << "a full step was asked for before " << now;
        }
        cat->stepPet(*island, now);
    }

    std::vector<std::string> catLines()
    {
        std::vector<std::string> out;
        for (const std::string& line : fx.logLines()) {
            auto at = line.find("cat ");
            if (at != std::string::npos)
                out.push_back(line.substr(at));
        }
        return out;
    }
};

TEST_F(IslandCatTest, TheFirstStepAppliesWithoutSoundOrLineForFishing)
{
    makeRig();
    betweenStep(now);
    EXPECT_TRUE(cat->primed());
    EXPECT_EQ(cat->catState(), CatState::fishing);
    EXPECT_EQ(chrome->catRig()->state(), CatState::fishing);
    EXPECT_TRUE(sources->sounds.empty());
    EXPECT_TRUE(catLines().empty());
    ASSERT_EQ(sources->updates.size(), 1u);
    EXPECT_FALSE(sources->updates[0].preview);
    EXPECT_EQ(sources->pets, std::vector<CatState> { CatState::fishing });
    EXPECT_EQ(chrome->layers().auraKind(), AuraKind::none);
    EXPECT_FALSE(band->musicEar().shown()) << "the step synced the ear, which a fishing cat hides";
    EXPECT_EQ(chrome->catLabel().current(), QStringLiteral("Slacking"));

    // Primed: frames between full steps leave the mood alone.
    sources->playing = true;
    bandSources->musicSource.play(200, 0, 0);
    betweenStep(now + 0.25);
    EXPECT_EQ(cat->catState(), CatState::fishing);
    fullStep(now + 1);
    EXPECT_EQ(cat->catState(), CatState::music);
    EXPECT_EQ(chrome->layers().auraKind(), AuraKind::music);
    EXPECT_TRUE(band->musicEar().shown()) << "the change synced the ear";
    EXPECT_EQ(sources->sounds, std::vector<QString> { QStringLiteral("music") });
    EXPECT_EQ(catLines(), std::vector<std::string> { "cat fishing -> music" });
}

TEST_F(IslandCatTest, ARigMadeLaterGetsTheStateWithoutASound)
{
    setSessions({ running("claude") });
    fullStep(now);
    EXPECT_EQ(cat->catState(), CatState::working);
    EXPECT_EQ(catLines(), std::vector<std::string> { "cat fishing -> working" });
    // No rig yet, so no sound.
    EXPECT_TRUE(sources->sounds.empty());

    makeRig();
    ASSERT_FALSE(chrome->catRig()->state());
    island->requests().take(now);
    betweenStep(now + 0.1);
    EXPECT_EQ(chrome->catRig()->state(), CatState::working);
    EXPECT_TRUE(island->requests().asked().has(Need::look)) << "the rig's new state asks for a frame";
    EXPECT_TRUE(sources->sounds.empty());
    // Primed again: the next frame in between does nothing.
    island->requests().take(now + 0.1);
    betweenStep(now + 0.2);
    EXPECT_EQ(chrome->catRig()->state(), CatState::working);
    EXPECT_FALSE(island->requests().asked().has(Need::look));
}

TEST_F(IslandCatTest, ChangesFromWorkingOrBusyAreHeldBackForFourSeconds)
{
    makeRig();
    setSessions({ running("claude") });
    fullStep(1000);
    ASSERT_EQ(cat->catState(), CatState::working);

    // working → busy only after the two sessions have been seen for 4 s.
    setSessions({ running("claude"), running("codex") });
    fullStep(1001);
    EXPECT_EQ(cat->catState(), CatState::working);
    ASSERT_TRUE(cat->pending());
    EXPECT_EQ(cat->pending()->state, CatState::busy);
    EXPECT_EQ(cat->pending()->since, 1001);
    fullStep(1004.9);
    EXPECT_EQ(cat->catState(), CatState::working);
    fullStep(1005);
    EXPECT_EQ(cat->catState(), CatState::busy);
    EXPECT_FALSE(cat->pending());
    EXPECT_EQ(catLines().back(), "cat working -> busy");
    EXPECT_EQ(sources->sounds.back(), QStringLiteral("busy"));

    // busy → one → two within 4 s: stays busy, and the pending change is dropped.
    setSessions({ running("claude") });
    fullStep(1006);
    EXPECT_TRUE(cat->pending());
    setSessions({ running("claude"), running("codex") });
    fullStep(1008);
    EXPECT_EQ(cat->catState(), CatState::busy);
    EXPECT_FALSE(cat->pending());

    // A waiting session meanwhile applies at once and clears the pending change.
    setSessions({ running("claude") });
    fullStep(1009);
    EXPECT_TRUE(cat->pending());
    AgentSession waiting = running("grok");
    waiting.state = SessionState::waiting;
    setSessions({ running("claude"), waiting });
    fullStep(1010);
    EXPECT_EQ(cat->catState(), CatState::waiting);
    EXPECT_FALSE(cat->pending());
    EXPECT_EQ(chrome->layers().auraKind(), AuraKind::waiting);
}

TEST_F(IslandCatTest, FishingToWorkingIsImmediateAndBackTakesFourSeconds)
{
    makeRig();
    fullStep(1000);
    setSessions({ running("claude") });
    fullStep(1001);
    EXPECT_EQ(cat->catState(), CatState::working);

    setSessions({});
    fullStep(1002);
    EXPECT_EQ(cat->catState(), CatState::working);
    fullStep(1005.5);
    EXPECT_EQ(cat->catState(), CatState::working);
    fullStep(1006);
    EXPECT_EQ(cat->catState(), CatState::fishing);
}

TEST_F(IslandCatTest, AForcedStateIsNeverHeldBackAndEndsOnTime)
{
    makeRig();
    setSessions({ running("claude"), running("codex") });
    fullStep(1000);
    ASSERT_EQ(cat->catState(), CatState::busy);

    cat->force(*island, CatState::music, 1008);
    fullStep(1001);
    EXPECT_EQ(cat->catState(), CatState::music);
    ASSERT_FALSE(sources->updates.empty());
    EXPECT_TRUE(sources->updates.back().preview);
    EXPECT_EQ(
        sources->updates.back().reason, QStringList { QStringLiteral("Preview (picked by hand, not a real signal)") });

    fullStep(1008);
    EXPECT_FALSE(cat->forcedCatState());
    EXPECT_EQ(cat->catState(), CatState::busy);
    EXPECT_FALSE(sources->updates.back().preview);
}

TEST_F(IslandCatTest, APlacedWidgetGetsFreshLinesOnUnchangedSteps)
{
    makeRig();
    fullStep(1000);
    fullStep(1001);
    EXPECT_EQ(sources->refreshes, 0);
    testsupport::resultEdit(*island)->placements[WidgetKind::cat] = Placement::body;
    fullStep(1002);
    EXPECT_EQ(sources->refreshes, 1);
    betweenStep(1002.25);
    EXPECT_EQ(sources->refreshes, 1);
}

TEST_F(IslandCatTest, PromoModeNeverReducesMotionAndShowsNoAura)
{
    makeRig();
    sources->reduced = true;
    promo->on = true;
    AgentSession waiting = running("grok");
    waiting.state = SessionState::waiting;
    setSessions({ waiting });
    fullStep(1000);
    EXPECT_EQ(cat->catState(), CatState::waiting);
    EXPECT_EQ(chrome->layers().auraKind(), AuraKind::none);
    EXPECT_TRUE(loops(*chrome->catRig()->root())) << "the promo's cat moves";

    promo->on = false;
    cat->force(*island, CatState::music, 1010);
    fullStep(1001);
    EXPECT_FALSE(loops(*chrome->catRig()->root())) << "reduced motion: nothing loops";
    EXPECT_EQ(chrome->layers().auraKind(), AuraKind::music);
}

TEST_F(IslandCatTest, TheLabelNamesTheStateAndItsClock)
{
    struct Row {
        const char* name;
        CatState state;
        std::vector<AgentSession> sessions;
        std::optional<double> since;
        QString text;
        bool dots;
    };
    const double wall = sources->wall;
    const std::vector<Row> table = {
        { "a turn that began 3725 s ago", CatState::working, { running("claude", wall - 3725) }, std::nullopt,
            QStringLiteral("Claude Code 62:05"), false },
        { "a turn that begins in the future", CatState::working, { running("codex", wall + 50) }, std::nullopt,
            QStringLiteral("Codex 0:00"), false },
        { "no turn start: since the state began", CatState::working, { running("grok") }, wall - 61,
            QStringLiteral("Grok 1:01"), false },
        { "a turn start that is not a number counts as absent", CatState::working,
            { running("grok", std::numeric_limits<double>::quiet_NaN()) }, wall - 5, QStringLiteral("Grok 0:05"),
            false },
        { "an absurdly old start is capped", CatState::working, { running("grok", -1e300) }, std::nullopt,
            QStringLiteral("Grok 166666:40"), false },
        { "working with nothing running", CatState::working, {}, std::nullopt, QStringLiteral("Working"), true },
        { "busy with two running", CatState::busy, { running("claude"), running("codex") }, std::nullopt,
            QStringLiteral("2 running"), true },
        { "busy with one running (held back)", CatState::busy, { running("claude") }, std::nullopt,
            QStringLiteral("Busy"), true },
        { "happy without dots", CatState::happy, {}, std::nullopt, QStringLiteral("Happy"), false },
        { "error without dots", CatState::error, {}, std::nullopt, QStringLiteral("Error"), false },
        { "waiting with dots", CatState::waiting, {}, std::nullopt, QStringLiteral("Waiting"), true },
    };
    for (const Row& row : table) {
        setSessions(row.sessions);
        sources->since = row.since;
        cat->showState(*island, row.state);
        const auto [text, dots] = cat->catLabelText(*island);
        EXPECT_EQ(text, row.text) << row.name;
        EXPECT_EQ(dots, row.dots) << row.name;
    }

    sources->remaining = 754;
    cat->showState(*island, CatState::focusing);
    EXPECT_EQ(cat->catLabelText(*island), std::make_pair(QStringLiteral("Focusing 12:34"), false));
}

// Counted in frames, the full step ran every 3 s at the closed island's 10 frames a second and every 0.5 s
// at 60; kept as a time, it runs every half second at every rate, and each asks for the frame of the next.
// The frames take the full mood step only when something asked for it: a verb that changed what the mood
// reads, or the end of a timed look or of a held-back change's hold, each of which asked for its frame.
// Between them the mood timer takes it, and a mood that stays asks for nothing.
TEST_F(IslandCatTest, FramesTakeTheFullMoodStepOnlyWhenAsked)
{
    makeRig();
    // A placed cat widget gets fresh lines on every full step that keeps the state: that counts them.
    testsupport::resultEdit(*island)->placements[WidgetKind::cat] = Placement::body;
    fullStep(now);
    ASSERT_TRUE(cat->primed());
    FrameRequests& requests = island->requests();
    requests.take(now);
    const double start = now;
    const auto steps = [&] { return sources->refreshes; };

    // Frames at 60 a second for three seconds, none asked by the cat: no full step, nothing asked.
    const int before = steps();
    for (int frame = 1; frame <= 180; ++frame)
        cat->stepPet(*island, start + frame / 60.0);
    EXPECT_EQ(steps(), before) << "frames took full steps by the clock";
    EXPECT_TRUE(requests.take(start + 3).empty());
    EXPECT_EQ(requests.next(start + 3), std::nullopt) << "a still mood keeps a deadline";

    // The mood timer's step keeps the state and asks for no frame.
    cat->stepMood(*island, start + 3.5);
    EXPECT_EQ(steps(), before + 1);
    EXPECT_TRUE(requests.take(start + 3.5).empty());

    // A happy look: the verb's frame steps at once, and the frame at its end steps again.
    cat->holdHappy(*island, start + 5);
    ASSERT_TRUE(requests.take(start + 3.6).has(Need::cat));
    cat->stepPet(*island, start + 3.6);
    EXPECT_EQ(cat->catState(), CatState::happy);
    cat->stepPet(*island, start + 4);
    EXPECT_EQ(cat->catState(), CatState::happy);
    ASSERT_TRUE(requests.take(start + 5).has(Need::cat));
    cat->stepPet(*island, start + 5);
    EXPECT_EQ(cat->catState(), CatState::fishing) << "the frame at the look's end took no full step";
}

// The idle time costs a round trip to the X server: it is read again only once the last reading, grown
// by the time since, could have reached the night's two minutes, after which the cat sleeps; from then on
// on every step, so a touch wakes the cat at the next one.
TEST_F(IslandCatTest, TheIdleTimeIsReadOnlyOnceItCouldPutTheCatToSleep)
{
    makeRig();
    sources->hour = 3;
    fullStep(1000);
    ASSERT_EQ(sources->idleReads, 1);
    for (double at = 1000.5; at < 1120; at += 0.5)
        cat->stepMood(*island, at);
    EXPECT_EQ(sources->idleReads, 1) << "read again before it could reach two minutes";
    EXPECT_EQ(cat->catState(), CatState::fishing);

    sources->idle = 120.5;
    cat->stepMood(*island, 1120.5);
    EXPECT_EQ(sources->idleReads, 2);
    EXPECT_EQ(cat->catState(), CatState::sleeping);
    sources->idle = 121;
    cat->stepMood(*island, 1121);
    EXPECT_EQ(sources->idleReads, 3) << "a sleeping cat reads it on every step";

    sources->idle = 0.2;
    cat->stepMood(*island, 1121.5);
    EXPECT_EQ(cat->catState(), CatState::fishing) << "a touch wakes the cat at the next step";
    cat->stepMood(*island, 1122);
    EXPECT_EQ(sources->idleReads, 4) << "awake again, the reading stands";
}

// A change that is held back asks for the frame at the end of its hold, where it shows.
TEST_F(IslandCatTest, AHeldBackChangeShowsOnTheFrameItsHoldEnds)
{
    makeRig();
    setSessions({ running("claude") });
    fullStep(1000);
    ASSERT_EQ(cat->catState(), CatState::working);
    setSessions({ running("claude"), running("codex") });
    FrameRequests& requests = island->requests();
    requests.take(1000);
    cat->stepMood(*island, 1000.5);
    ASSERT_TRUE(cat->pending());
    requests.take(1000.5);
    EXPECT_FALSE(requests.take(1004.4).has(Need::cat));
    ASSERT_TRUE(requests.take(1004.5).has(Need::cat));
    cat->stepPet(*island, 1004.5);
    EXPECT_EQ(cat->catState(), CatState::busy);
}

// The label draws its own new second: only a new width, which the closed island makes room for, asks the
// layout for a frame.
TEST_F(IslandCatTest, ALabelClocksNewSecondAsksForNoFrameAndANewWidthAsksTheLayout)
{
    setSessions({ running("claude", sources->wall - 10) });
    cat->force(*island, CatState::working, 2000);
    fullStep(now + 1);
    ASSERT_EQ(cat->catState(), CatState::working);
    FrameRequests& requests = island->requests();
    requests.take(now + 1);
    const double width = cat->catLabelWidth(*island);

    sources->wall += 1;
    cat->refreshCatLabel(*island);
    EXPECT_EQ(cat->catLabelWidth(*island), width);
    EXPECT_TRUE(requests.asked().empty()) << "the same digits, one second on";

    sources->wall += 6000;
    cat->refreshCatLabel(*island);
    ASSERT_NE(cat->catLabelWidth(*island), width) << "a hundred minutes on, the clock has one more digit";
    EXPECT_TRUE(requests.asked().has(Need::layout));
}

// The label's running clock asks for the frame of its next second; a label without a clock asks for none.
TEST_F(IslandCatTest, TheLabelsClockAsksForTheFrameOfItsNextSecond)
{
    struct Row {
        const char* name;
        CatState state;
        std::vector<AgentSession> sessions;
        double remaining;
        std::optional<double> turn;
    };
    const double wall = sources->wall;
    const std::vector<Row> rows = {
        { "a stopwatch a quarter past its second", CatState::working, { running("claude", wall - 10.25) }, 0, 0.75 },
        { "a stopwatch on its second", CatState::working, { running("claude", wall - 10) }, 0, 1 },
        { "a pomodoro's countdown", CatState::focusing, {}, 754.25, 0.25 },
        { "a finished countdown", CatState::focusing, {}, 0, std::nullopt },
        { "two running: a count, no clock", CatState::busy, { running("claude"), running("codex") }, 0, std::nullopt },
        { "waiting", CatState::waiting, {}, 0, std::nullopt },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        dropRig();
        makeRig();
        setSessions(row.sessions);
        sources->remaining = row.remaining;
        cat->force(*island, row.state, 2000);
        fullStep(now + 1);
        ASSERT_EQ(cat->catState(), row.state);
        EXPECT_EQ(cat->labelClockTurnIn(*island), row.turn);
        FrameRequests& requests = island->requests();
        requests.take(now);
        // The clock's next second; a label without a clock asks for nothing before the forced state ends.
        const std::optional<double> next = requests.next(now);
        if (row.turn)
            EXPECT_EQ(next, now + *row.turn);
        else
            EXPECT_TRUE(!next || *next >= 2000) << *next;
    }
}

TEST(IslandCatStopwatch, TheNextSecondOfTheStopwatch)
{
    struct Row {
        const char* name;
        std::optional<double> start;
        std::optional<double> since;
        std::optional<double> turn;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Row> rows = {
        { "on a whole second", 900, std::nullopt, 1 },
        { "a quarter past", 899.75, std::nullopt, 0.75 },
        { "from when the state began", std::nullopt, 999.5, 0.5 },
        { "a start that is not a number: from the state", nan, 999.5, 0.5 },
        { "a start in the future shows 0:00 until a second past it", 1010.5, std::nullopt, 11.5 },
        { "at the limit it stands still", -1e300, std::nullopt, std::nullopt },
        { "nothing to count from", std::nullopt, std::nullopt, std::nullopt },
    };
    for (const Row& row : rows) {
        const std::optional<double> turn = IslandCat::stopwatchTurnIn(row.start, row.since, 1000);
        ASSERT_EQ(turn.has_value(), row.turn.has_value()) << row.name;
        if (!turn)
            continue;
        EXPECT_DOUBLE_EQ(*turn, *row.turn) << row.name;
        const double shown = IslandCat::stopwatchSeconds(row.start, row.since, 1000);
        EXPECT_EQ(IslandCat::stopwatchSeconds(row.start, row.since, 1000 + *turn - 1e-6), shown) << row.name;
        EXPECT_EQ(IslandCat::stopwatchSeconds(row.start, row.since, 1000 + *turn), shown + 1) << row.name;
    }
}

TEST_F(IslandCatTest, LabelColoursFollowTheState)
{
    EXPECT_EQ(IslandCat::labelColor(CatState::waiting), QColor::fromRgbF(1.0f, 0.84f, 0.04f));
    EXPECT_EQ(IslandCat::labelColor(CatState::happy), QColor::fromRgbF(0.45f, 0.92f, 0.55f));
    EXPECT_EQ(IslandCat::labelColor(CatState::error), QColor::fromRgbF(1.0f, 0.42f, 0.38f));
    EXPECT_EQ(IslandCat::labelColor(CatState::focusing), QColor::fromRgbF(1.0f, 0.55f, 0.45f));
    for (CatState state : { CatState::working, CatState::busy, CatState::fishing, CatState::sleeping })
        EXPECT_EQ(IslandCat::labelColor(state), QColor::fromRgbF(1, 1, 1, 0.82f));

    cat->showState(*island, CatState::waiting);
    cat->refreshCatLabel(*island);
    EXPECT_EQ(chrome->catLabel().text()->foregroundColor().toQColor(), IslandCat::labelColor(CatState::waiting));
    EXPECT_EQ(CatLabelCache::last, QStringLiteral("Waiting"));
}

TEST_F(IslandCatTest, TheRunningClockRefreshesTheLabelOnlyWhenItsTextMoves)
{
    makeRig();
    const double wall = sources->wall;
    setSessions({ running("claude", wall - 10) });
    fullStep(1000);
    EXPECT_EQ(chrome->catLabel().current(), QStringLiteral("Claude Code 0:10"));
    auto breathBegan = [&] { return chrome->catLabel().dots()[0]->animation("breath")->beginTime(); };
    EXPECT_DOUBLE_EQ(breathBegan(), 50);

    media->advance(0.5);
    sources->wall = wall + 0.5;
    betweenStep(1000.2);
    EXPECT_DOUBLE_EQ(breathBegan(), 50);
    media->advance(0.5);
    sources->wall = wall + 1;
    betweenStep(1000.4);
    EXPECT_EQ(chrome->catLabel().current(), QStringLiteral("Claude Code 0:11"));
    EXPECT_DOUBLE_EQ(breathBegan(), 51);
}

TEST_F(IslandCatTest, TheLabelWidthHoldsStillWhileAClockRuns)
{
    const QFont font = CatLabel::font();
    auto width = [&](const QString& text) { return measureText(text, font).width; };

    cat->showState(*island, CatState::focusing);
    sources->remaining = 1499;
    const double at25 = cat->catLabelWidth(*island);
    sources->remaining = 11;
    EXPECT_DOUBLE_EQ(cat->catLabelWidth(*island), at25);
    EXPECT_DOUBLE_EQ(at25, width(QStringLiteral("Focusing 00:00")) + 2);

    // From 100 minutes on the clock face grows by a digit, so the text never runs past the island.
    cat->showState(*island, CatState::working);
    const double wall = sources->wall;
    setSessions({ running("claude", wall - 99 * 60) });
    EXPECT_DOUBLE_EQ(cat->catLabelWidth(*island), width(QStringLiteral("Claude Code 00:00")) + 2);
    setSessions({ running("claude", wall - 100 * 60 - 5) });
    const double wide = cat->catLabelWidth(*island);
    EXPECT_DOUBLE_EQ(wide, width(QStringLiteral("Claude Code 000:00")) + 2);
    EXPECT_GE(wide, width(cat->catLabelText(*island).first));

    // Any other state: the text itself, with the dots' room when they show.
    cat->showState(*island, CatState::waiting);
    EXPECT_DOUBLE_EQ(cat->catLabelWidth(*island), width(QStringLiteral("Waiting")) + 15.6);
    cat->showState(*island, CatState::happy);
    EXPECT_DOUBLE_EQ(cat->catLabelWidth(*island), width(QStringLiteral("Happy")));
}

// The width is kept between frames; each input of the measured text, changed on its own, is seen at the
// next question.
TEST_F(IslandCatTest, TheLabelWidthFollowsEachInputOfItsText)
{
    const QFont font = CatLabel::font();
    auto width = [&](const QString& text) { return measureText(text, font).width; };
    const double wall = sources->wall;
    const double dots = 15.6;

    struct Step {
        const char* change;
        std::function<void()> apply;
        QString text;
        double extra;
    };
    const std::vector<Step> steps = {
        { "one running session",
            [&] {
                cat->showState(*island, CatState::working);
                setSessions({ running("claude", wall - 5) });
            },
            QStringLiteral("Claude Code 00:00"), IslandCat::clockRoom },
        { "another agent, same clock face", [&] { setSessions({ running("codex", wall - 5) }); },
            QStringLiteral("Codex 00:00"), IslandCat::clockRoom },
        { "the clock gains a digit", [&] { sources->wall = wall + 1000 * 60; }, QStringLiteral("Codex 0000:00"),
            IslandCat::clockRoom },
        { "the session stops running", [&] { setSessions({}); }, QStringLiteral("Working"), dots },
        { "two running",
            [&] {
                cat->showState(*island, CatState::busy);
                setSessions({ running("claude"), running("codex") });
            },
            QStringLiteral("2 running"), dots },
        { "eleven running",
            [&] {
                std::vector<AgentSession> many(11, running("claude"));
                setSessions(many);
            },
            QStringLiteral("11 running"), dots },
        { "another state", [&] { cat->showState(*island, CatState::waiting); }, QStringLiteral("Waiting"), dots },
        { "another language", [&] { L10n::set(AppLanguage::zhHans); }, QStringLiteral("等待中"), dots },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.change);
        step.apply();
        ASSERT_EQ(cat->catLabelText(*island).second, step.extra == dots);
        EXPECT_DOUBLE_EQ(cat->catLabelWidth(*island), width(step.text) + step.extra);
        EXPECT_DOUBLE_EQ(cat->catLabelWidth(*island), width(step.text) + step.extra);
    }
    L10n::set(AppLanguage::en);
}

// Each change of what the cat shows asks the cat stage of the island's next frame; a timed look asks
// again for the frame it ends in, and a change to what is already shown asks nothing.
TEST_F(IslandCatTest, EachChangeAsksTheCatStageAndATimedLookItsEnd)
{
    struct Row {
        const char* name;
        std::function<void(IslandCat&, IslandController&)> change;
        bool asks;
        // When the look ends; nothing for a change without an end.
        std::optional<double> ends;
        std::function<bool(const IslandCat&)> holds;
    };
    const std::vector<Row> rows = {
        { "a forced state", [](IslandCat& k, IslandController& c) { k.force(c, CatState::music, 1008); }, true, 1008,
            [](const IslandCat& k) { return k.forcedCatState() == CatState::music && k.forcedUntil() == 1008; } },
        { "a forced state ended", [](IslandCat& k, IslandController& c) { k.force(c, std::nullopt, 0); }, true,
            std::nullopt, [](const IslandCat& k) { return !k.forcedCatState(); } },
        { "a done turn's happy look", [](IslandCat& k, IslandController& c) { k.holdHappy(c, 1010); }, true, 1010,
            [](const IslandCat& k) { return k.happyUntil() == 1010; } },
        { "an error look", [](IslandCat& k, IslandController& c) { k.holdError(c, 1015); }, true, 1015,
            [](const IslandCat& k) { return k.errorUntil() == 1015; } },
        { "eating after a quota reset", [](IslandCat& k, IslandController& c) { k.holdEating(c, 1060); }, true, 1060,
            [](const IslandCat& k) { return k.eatUntil() == 1060; } },
        { "the cat switched off", [](IslandCat& k, IslandController& c) { k.setCatOn(c, false); }, true, std::nullopt,
            [](const IslandCat& k) { return !k.catOn(); } },
        { "the cat already on", [](IslandCat& k, IslandController& c) { k.setCatOn(c, true); }, false, std::nullopt,
            [](const IslandCat& k) { return k.catOn(); } },
        { "the primary's state shown", [](IslandCat& k, IslandController& c) { k.showState(c, CatState::waiting); },
            true, std::nullopt, [](const IslandCat& k) { return k.catState() == CatState::waiting; } },
        { "the state already shown", [](IslandCat& k, IslandController& c) { k.showState(c, CatState::fishing); },
            false, std::nullopt, [](const IslandCat& k) { return k.catState() == CatState::fishing; } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        cat = std::make_shared<IslandCat>(sources);
        island = make();
        FrameRequests& requests = island->requests();
        requests.take(1000);
        row.change(*cat, *island);
        EXPECT_TRUE(row.holds(*cat));
        EXPECT_EQ(requests.asked().has(Need::cat), row.asks);
        requests.take(1000);
        if (row.ends) {
            EXPECT_EQ(requests.next(1000), *row.ends);
            EXPECT_FALSE(requests.take(*row.ends - 0.01).has(Need::cat));
            EXPECT_TRUE(requests.take(*row.ends).has(Need::cat));
        } else {
            EXPECT_EQ(requests.next(1000), std::nullopt);
        }
    }
}

// The mood step that shows a new state asks the cat stage; a step that keeps it asks nothing.
TEST_F(IslandCatTest, AMoodChangeAsksTheCatStage)
{
    makeRig();
    fullStep(1000);
    island->requests().take(1000);
    fullStep(1001);
    EXPECT_FALSE(island->requests().asked().has(Need::cat));
    setSessions({ running("claude") });
    fullStep(1002);
    EXPECT_EQ(cat->catState(), CatState::working);
    EXPECT_TRUE(island->requests().asked().has(Need::cat));
}

class CatFollowTest : public IslandCatTest {
public:
    PointF eye;

    void SetUp() override
    {
        makeRig();
        chrome->setCatState(*island, CatState::fishing, false);
        eye = { IslandGeometry::hole(*island).minX() - 4 - 33.6 + 12,
            IslandGeometry::closedBandMidY(*island) + 12 - 12.072 };
    }

    // A frame at island time `at`, a fifteenth of a second or more after the last: the follow step acts.
    void act(PointF mouse, double at)
    {
        ASSERT_TRUE(cat->state().follow.due(at)) << "the follow step would not act at " << at;
        cat->stepCatFollow(*island, mouse, at);
    }
};

TEST_F(CatFollowTest, LooksAtANearPointerWhileClosedAndIdle)
{
    const PointF mouse { eye.x - 300, eye.y - 100 };
    island->requests().take(now);
    cat->stepCatFollow(*island, mouse, now);
    EXPECT_TRUE(chrome->catRig()->following()) << "the first frame looks";
    EXPECT_TRUE(island->requests().asked().has(Need::look)) << "the turned head asks for a frame";
    EXPECT_EQ(cat->lookDebug(), QStringLiteral("-1.00,0.91"));

    // Opening releases the look at the follow's next step, not sooner.
    island->open().snapTo(0.3);
    cat->stepCatFollow(*island, mouse, now + 0.03);
    EXPECT_TRUE(chrome->catRig()->following());
    cat->stepCatFollow(*island, mouse, now + 1.0 / 15);
    EXPECT_FALSE(chrome->catRig()->following());
    EXPECT_EQ(cat->lookDebug(), QStringLiteral("-"));
}

// Counted in frames, the look moved 15 times a second at 60 Hz and 2.5 times at 10; kept as a time it
// moves 15 times a second at any rate that has the frames for it, and only a near pointer that moves asks
// for them.
TEST_F(CatFollowTest, TheLookFollowsFifteenTimesASecondAtEveryRateWhileANearPointerMoves)
{
    double start = now;
    for (double rate : { 10.0, 15.0, 60.0 }) {
        SCOPED_TRACE(std::to_string(int(rate)) + " frames a second");
        start += 100;
        FrameRequests& requests = island->requests();
        std::vector<double> looks;
        QString last = cat->lookDebug();
        double lastFrame = start;
        for (int frame = 0; frame < int(2 * rate); ++frame) {
            const double at = start + frame / rate;
            lastFrame = at;
            requests.take(at);
            // Two points a frame: every look that is taken shows another value.
            cat->stepCatFollow(*island, { eye.x - 140 + 2.0 * frame, eye.y - 50 }, at);
            if (cat->lookDebug() != last)
                looks.push_back(at);
            last = cat->lookDebug();
        }
        ASSERT_GE(looks.size(), 2u);
        EXPECT_DOUBLE_EQ(looks.front(), start);
        const double gap = std::max(1.0 / 15, 1 / rate);
        for (std::size_t i = 1; i < looks.size(); ++i) {
            EXPECT_GE(looks[i] - looks[i - 1], gap - 1 / rate - 1e-9) << "look " << i;
            EXPECT_LE(looks[i] - looks[i - 1], gap + 1 / rate + 1e-9) << "look " << i;
        }
        EXPECT_NEAR((looks.back() - looks.front()) / double(looks.size() - 1), gap, gap * 0.05);
        // Near and moving, the step asks for its next frame; resting, once it looked, for none. (What the
        // chrome asks for the look it turned to is this frame's own.)
        requests.take(lastFrame);
        EXPECT_EQ(requests.next(lastFrame), cat->state().follow.dueFrom());
        const PointF resting { eye.x - 40, eye.y - 50 };
        double at = lastFrame + 1;
        cat->stepCatFollow(*island, resting, at);
        at += 1;
        requests.take(at);
        cat->stepCatFollow(*island, resting, at);
        EXPECT_EQ(requests.next(at), std::nullopt) << "a resting pointer asks for frames";

        // Far, once the look has let go, it asks for nothing.
        const PointF far { eye.x + 2000, eye.y };
        at += 10;
        cat->stepCatFollow(*island, far, at);
        at += 1;
        cat->stepCatFollow(*island, far, at);
        ASSERT_FALSE(chrome->catRig()->following());
        requests.take(at);
        cat->stepCatFollow(*island, far, at + 1);
        EXPECT_EQ(requests.next(at + 1), std::nullopt);
    }
}

TEST_F(CatFollowTest, LetsGoSixTenthsOfASecondAfterThePointerLeaves)
{
    act({ eye.x + 20, eye.y + 10 }, 100);
    ASSERT_TRUE(chrome->catRig()->following());
    EXPECT_EQ(cat->lookDebug(), QStringLiteral("0.13,-0.09"));

    const PointF far { eye.x + 500, eye.y };
    act(far, 101);
    EXPECT_TRUE(chrome->catRig()->following());
    EXPECT_EQ(cat->farSince(), 101);
    act(far, 101.6);
    EXPECT_TRUE(chrome->catRig()->following());
    EXPECT_TRUE(island->requests().take(std::nextafter(101.6, 200)).has(Need::cat))
        << "the lingering look asks for the step that lets it go";
    act(far, 101.67);
    EXPECT_FALSE(chrome->catRig()->following());
    EXPECT_FALSE(cat->farSince());
}

TEST_F(CatFollowTest, FollowsOnlyWhenAllowed)
{
    struct Row {
        const char* name;
        std::function<void(CatFollowTest&)> setUp;
        bool follows;
    };
    const std::vector<Row> rows = {
        { "fishing, closed", [](CatFollowTest&) {}, true },
        { "waiting", [](CatFollowTest& t) { t.chrome->setCatState(*t.island, CatState::waiting, false); }, true },
        { "working", [](CatFollowTest& t) { t.chrome->setCatState(*t.island, CatState::working, false); }, false },
        { "cat off", [](CatFollowTest& t) { t.cat->setCatOn(*t.island, false); }, false },
        { "screen locked", [](CatFollowTest& t) { t.sources->unavailable = true; }, false },
        { "reduce motion", [](CatFollowTest& t) { t.sources->reduced = true; }, false },
        { "preview drawn open", [](CatFollowTest& t) { t.island->motion().drawAsPreview(*t.island, 2); },
            false },
        { "preview drawn closed though open",
            [](CatFollowTest& t) {
                t.island->motion().drawAsPreview(*t.island, 0);
                t.island->open().snapTo(1);
            },
            true },
        { "snapshot rendering", [](CatFollowTest& t) { t.island->widgetSnapshot().beginRendering(); }, false },
        { "a negative progress counts as closed", [](CatFollowTest& t) { t.island->open().snapTo(-0.2); }, true },
        { "pointer 40 above the eye", [](CatFollowTest&) {}, false },
    };
    double at = now;
    for (const Row& row : rows) {
        at += 1;
        dropRig();
        makeRig();
        chrome->setCatState(*island, CatState::fishing, false);
        cat->setCatOn(*island, true);
        island->motion().drawAsPreview(*island, std::nullopt);
        island->open().snapTo(0);
        island->widgetSnapshot().endRendering();
        *sources = FakeCatSources();
        row.setUp(*this);
        const bool above = std::string(row.name) == "pointer 40 above the eye";
        act({ eye.x, above ? eye.y + 40 : eye.y - 50 }, at);
        EXPECT_EQ(chrome->catRig()->following(), row.follows) << row.name;
    }
}

TEST(IslandCatSources, TheLocalHourFollowsTheTimeZone)
{
    IslandCatSources sources;
    {
        testsupport::EnvGuard tz("TZ", "UTC");
        tzset();
        EXPECT_EQ(sources.localHour(3 * 3600 + 59), 3);
    }
    {
        testsupport::EnvGuard tz("TZ", "Asia/Tokyo");
        tzset();
        EXPECT_EQ(sources.localHour(3 * 3600 + 59), 12);
    }
    tzset();
    EXPECT_EQ(sources.localHour(std::numeric_limits<double>::infinity()), 12);
}

}

// The label's running clock: minutes without a cap, seconds always two digits, nothing below zero.
TEST(IslandCatStopwatch, MinutesAndTwoDigitSeconds)
{
    const struct {
        double seconds;
        const char* shown;
    } cases[] = {
        { 0, "0:00" },
        { 9, "0:09" },
        { 59, "0:59" },
        { 60, "1:00" },
        { 61, "1:01" },
        { 600, "10:00" },
        { 3599, "59:59" },
        { 3600 * 30 + 5, "1800:05" },
        { -4, "0:00" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(IslandCat::stopwatchText(c.seconds).toStdString(), c.shown) << c.seconds;
}
