/*
 * Tests how the band sorts running activities into one main item and its satellites, and what
 * follows from that choice: the text beside the notch, the cat's label, the paint key, the music
 * ear and the level preview. A test sets the inputs on RoutingSources, passes a time to route()
 * and reads the outcome through rt(). Tests of the later steps write rt().main or the satellites
 * directly, after any route() call, since a sample would replace what they wrote. Three times are
 * in play and move separately: the argument of route(), the fixture's clock for the foreground
 * activity, and uptime for the controller.
 */
#include "ActivityFakes.h"
#include "IslandFixture.h"
#include "island/FrameRequests.h"
#include "MotionFakes.h"
#include "foundation/L10n.h"
#include "island/IslandActivityPrefs.h"
#include "island/IslandBand.h"
#include "island/IslandCat.h"
#include "island/IslandGeometry.h"
#include "island/IslandNotices.h"
#include "island/PagelessSources.h"
#include "platform/RecordingSurface.h"
#include "records/AgentSession.h"
#include "records/ApprovalRequest.h"

#include <QFontMetricsF>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using Kind = IslandActivityKind;
using Place = IslandActivityPlacement;

// A music ear that notes what it is told. setShown() is counted and passed on to the base, so
// shown() stays truthful, while update() is recorded and goes no further.
class RecordingEar final : public MusicEar {
public:
    using MusicEar::MusicEar;
    // Counts calls of setShown() in both directions, so one show followed by one hide makes 2.
    int shows = 0;
    struct Update {
        MusicPlayerID player;
        bool playing;
        QColor tint;
        double scale;
    };
    std::vector<Update> updates;
    void setShown(bool shown) override
    {
        ++shows;
        MusicEar::setShown(shown);
    }
    void update(MusicPlayerID player, bool playing, const QColor& tint, double scale) override
    {
        updates.push_back({ player, playing, tint, scale });
    }
};

class RoutingSources final : public LoneBandSources {
public:
    // Not owned, and dereferenced by activityPrefs() without a check, so it has to be set before
    // the band asks for the settings. SetUp does this before it builds the island.
    IslandActivityPrefs* prefs = nullptr;
    ForegroundActivity::Environment foreground;
    // Not owned: it points at the ear handed out by makeMusicEar() and is null until that has run.
    RecordingEar* ear = nullptr;
    bool visible = true;
    bool unavailable = false;
    // Holding no value means no pomodoro is running; otherwise this is the clock text, shown as it
    // stands.
    std::optional<QString> pomodoro;
    FakeMusic musicSource;
    std::vector<AgentSession> list;
    std::vector<QColor> tints;
    struct Presented {
        LevelKind kind;
        double value;
        bool muted;
        double previous;
        double now;
    };
    std::vector<Presented> presented;
    int accommodations = 0;

    // The plain pointer is kept before the unique_ptr is given away, so the test can read the ear
    // while the caller owns it.
    std::unique_ptr<MusicEar> makeMusicEar() override
    {
        auto made = std::make_unique<RecordingEar>(foreground);
        ear = made.get();
        return made;
    }
    IslandActivityPrefs& activityPrefs() override { return *prefs; }
    bool windowVisible(IslandController&) override { return visible; }
    bool screenUnavailable() override { return unavailable; }
    std::optional<QString> pomodoroClock() override { return pomodoro; }
    NowPlayingSource* music() override { return &musicSource; }
    std::vector<AgentSession> sessions(IslandController&) override { return list; }
    QString agentName(const QString& agent) override { return agent == "claude" ? QStringLiteral("Claude Code") : agent; }
    QColor musicTint(MusicPlayerID) override { return QColor(200, 40, 90); }
    void setMusicTint(IslandController&, const QColor& tint) override { tints.push_back(tint); }
    double backingScale(IslandController&) override { return 2; }
    void presentLevel(IslandController&, LevelKind kind, double value, bool muted, double previous, double now) override
    {
        presented.push_back({ kind, value, muted, previous, now });
    }
    void accommodateLevelHUD(IslandController&) override { ++accommodations; }
};

// Builds a session whose id is put together from the arguments, so two calls with the same
// arguments give the same id. The thinking cases use a running session that is in a turn and has
// no tool, hence session("claude", running, true, false); the default tool name keeps the other
// running sessions out of that kind.
AgentSession session(const std::string& agent, SessionState state, bool inTurn = false, bool tool = true)
{
    AgentSession s;
    s.id = agent + std::to_string(int(state)) + (inTurn ? "t" : "") + (tool ? "x" : "");
    s.agent = agent;
    s.state = state;
    if (inTurn)
        s.turnStarted = 10;
    if (tool)
        s.toolName = "Bash";
    return s;
}

// The controller is declared last and so destroyed first, while the band, the sources and the
// settings it works with are still there. The band is held here as well, so a test can go on using
// it after dropping the controller.
class ActivityRoutingTest : public ::testing::Test, public IslandFixture {
protected:
    IslandActivityPrefs activityPrefs { defaults };
    // Read by the foreground activity through the uptime callback and by the scheduler through a
    // pointer. Moving it changes neither the fixture's uptime nor the times given to route().
    double clock = 1000;
    std::shared_ptr<FakeActivations> activations = std::make_shared<FakeActivations>();
    std::shared_ptr<FakeScheduler> scheduler = std::make_shared<FakeScheduler>();
    std::shared_ptr<RoutingSources> sources = std::make_shared<RoutingSources>();
    std::shared_ptr<IslandBand> band = std::make_shared<IslandBand>(sources);
    std::unique_ptr<IslandController> c;

    void SetUp() override
    {
        // The expected texts are English literals such as "Waiting" and "2 running". The language
        // is set for the whole process, so TearDown puts it back for the tests that follow.
        L10n::set(AppLanguage::en);
        sources->prefs = &activityPrefs;
        scheduler->clock = &clock;
        sources->foreground.source = activations;
        sources->foreground.scheduler = scheduler;
        sources->foreground.uptime = [this] { return clock; };
        sources->foreground.ownPid = 99;
        IslandController::Environment parts = env();
        parts.band = band;
        c = island(parts);
        // The cat starts switched off because it withholds the music text beside the notch; tests
        // that need it switch it on.
        c->cat().setCatOn(*c, false);
        // Asked for once so that the ear is made: the ear tests dereference sources->ear, which is
        // null until then.
        band->musicEar();
    }
    void TearDown() override { L10n::set(AppLanguage::system); }

    IslandActivityRuntime& rt() { return band->activity(); }
    testsupport::NoSessionArea& sessions() { return sessionsOf(*c); }
    // A notice shown, or none.
    void showNotice(bool shown)
    {
        c->notices().follow(*c, { .notice = shown ? std::optional<Notice>(Notice {}) : std::nullopt });
    }
    void place(std::map<Kind, Place> placements)
    {
        // Goes through all kinds and puts the ones not named back to automatic, so no placement
        // from an earlier row stays behind.
        for (Kind kind : IslandActivityKinds::allCases)
            activityPrefs.setPlacement(kind, placements.count(kind) ? placements[kind] : Place::automatic);
    }
    void playMusic(const QString& title)
    {
        sources->musicSource.play(200, 10, 0);
        // The title is written over the one play() chose. An empty title still counts as music
        // playing, which the "Music" row below depends on.
        sources->musicSource.choice->info->title = title;
    }
    void route(double now)
    {
        band->updateActivityRouting(*c, now);
    }
};

// ---- Routing ----

TEST_F(ActivityRoutingTest, AssignsTheMainIslandAndTheSatellitesByPlacementAndPriority)
{
    struct Case {
        const char* name;
        std::map<Kind, Place> placements;
        std::vector<AgentSession> sessions;
        std::optional<QString> pomodoro;
        std::optional<QString> music;
        std::optional<IslandActivityItem> main;
        std::vector<IslandActivityItem> satellites;
    };
    // With all kinds automatic nothing is routed, whatever runs. Once any kind has a placement,
    // automatic music fills the main place if that is free and otherwise sits beside it, and
    // thinking or a waiting approval can take a free main place too. A kind placed as a satellite
    // stays one even when the main place is empty, as the last row shows, and the satellites come
    // out as pomodoro, thinking, agent, music.
    const std::vector<Case> cases {
        { "all automatic: nothing routed", {}, { session("claude", SessionState::running) }, "24:59", "Song",
            std::nullopt, {} },
        { "pomodoro on the main island, music automatic beside it", { { Kind::pomodoro, Place::main } }, {},
            "24:59", "Song", IslandActivityItem { Kind::pomodoro, "24:59" },
            { { Kind::music, "Song" } } },
        { "music alone becomes main, not a satellite", { { Kind::agent, Place::satellite } }, {}, std::nullopt,
            "Song", IslandActivityItem { Kind::music, "Song" }, {} },
        { "thinking is main, the agent a satellite",
            { { Kind::agent, Place::satellite } },
            { session("claude", SessionState::running, true, false) }, std::nullopt, std::nullopt,
            IslandActivityItem { Kind::thinking, "Claude Code · AI thinking" },
            { { Kind::agent, "Claude Code" } } },
        { "a waiting approval comes first, even with nothing running", { { Kind::pomodoro, Place::satellite } },
            { session("codex", SessionState::waiting) }, "03:00", std::nullopt,
            IslandActivityItem { Kind::agent, "Waiting" }, { { Kind::pomodoro, "03:00" } } },
        { "two running sessions are counted", { { Kind::agent, Place::main } },
            { session("claude", SessionState::running), session("codex", SessionState::running),
                session("gemini", SessionState::idle) },
            std::nullopt, std::nullopt, IslandActivityItem { Kind::agent, "2 running" }, {} },
        { "music without a title", { { Kind::music, Place::main } }, {}, std::nullopt, "",
            IslandActivityItem { Kind::music, "Music" }, {} },
        { "automatic kinds other than music are not shown beside a main one",
            { { Kind::music, Place::main } }, { session("claude", SessionState::running) }, "10:00", "Song",
            IslandActivityItem { Kind::music, "Song" }, {} },
        { "everything a satellite, in priority order",
            { { Kind::music, Place::satellite }, { Kind::agent, Place::satellite },
                { Kind::pomodoro, Place::satellite }, { Kind::thinking, Place::satellite } },
            { session("claude", SessionState::running, true, false) }, "10:00", "Song", std::nullopt,
            { { Kind::pomodoro, "10:00" }, { Kind::thinking, "Claude Code · AI thinking" },
                { Kind::agent, "Claude Code" }, { Kind::music, "Song" } } },
    };
    double now = 50;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        place(row.placements);
        sources->list = row.sessions;
        sources->pomodoro = row.pomodoro;
        // A new fake drops the song of the row before, so rows without music have no player at
        // all.
        sources->musicSource = FakeMusic();
        if (row.music)
            playMusic(*row.music);
        // A whole second per row is well past the fifth of a second between samples. With the time
        // standing still, a row would be compared with the routing of the row before it.
        now += 1;
        route(now);
        EXPECT_EQ(rt().main, row.main);
        EXPECT_EQ(rt().satellites, row.satellites);
    }
}

TEST_F(ActivityRoutingTest, AnApprovalOnShowCountsAsWaiting)
{
    place({ { Kind::agent, Place::main } });
    sources->list = { session("claude", SessionState::running) };
    // One running session alone would give the text "Claude Code". The request held by the session
    // area turns it into "Waiting" although no session is in the waiting state.
    sessions().request = ApprovalRequest {};
    route(1);
    EXPECT_EQ(rt().main, (IslandActivityItem { Kind::agent, "Waiting" }));
}

TEST_F(ActivityRoutingTest, SamplesEveryFifthOfASecondUnlessTheSettingsChange)
{
    place({ { Kind::pomodoro, Place::main } });
    sources->pomodoro = "10:00";
    // The first sample falls at 10, so the one after is due at 10.2. The clock text changed in
    // between is therefore still the old one at 10.1 and the new one at 10.2.
    route(10);
    sources->pomodoro = "09:59";
    route(10.1);
    EXPECT_EQ(rt().main->text, "10:00");
    route(10.2);
    EXPECT_EQ(rt().main->text, "09:59");

    // A frame between samples in which the routing would come out as it stands asks for nothing; one in
    // which it would not (the pomodoro's clock moved) asks for the next sample; a sample asks for nothing.
    c->requests().take(10.2);
    route(10.25);
    EXPECT_EQ(c->requests().next(10.25), std::nullopt);
    sources->pomodoro = "09:58";
    route(10.3);
    // Taken from the runtime instead of written as 10.4, because adding 0.2 to 10.2 in floating
    // point need not give exactly that number.
    const double next = rt().nextSample;
    // nextafter() gives the largest double below the sample time, so this is the last moment at
    // which the request must still be pending. Taking then leaves the deadline in place for the
    // check that follows.
    EXPECT_FALSE(c->requests().take(std::nextafter(next, 0.0)).has(Need::band));
    EXPECT_TRUE(c->requests().take(next).has(Need::band));
    route(next);
    EXPECT_EQ(rt().main->text, "09:58");
    EXPECT_EQ(c->requests().next(next), std::nullopt);

    sources->pomodoro = "09:57";
    // This lies before the next sample, so the new text can come only from the refresh going past
    // the interval.
    uptime = 10.25;
    // The result is dropped on purpose: the check after the refresh should speak of a repaint that
    // the refresh asked for, not of an older one.
    askedRepaint(*c);
    band->refreshActivitySettings(*c);
    EXPECT_EQ(rt().main->text, "09:57");
    EXPECT_TRUE(askedRepaint(*c));
}

TEST_F(ActivityRoutingTest, AHiddenLockedOrAsleepIslandClearsTheRoutingAndStopsTheForegroundActivity)
{
    // Round 0 hides the window and round 1 makes the screen unavailable. The rounds lie ten
    // seconds apart, at 100 and 110, so the first route of the second one takes a new sample.
    for (int how = 0; how < 2; ++how) {
        SCOPED_TRACE(how == 0 ? "hidden" : "locked");
        sources->visible = true;
        sources->unavailable = false;
        place({ { Kind::pomodoro, Place::main } });
        activityPrefs.setForegroundEnabled(true);
        sources->pomodoro = "10:00";
        route(100 + how * 10);
        ASSERT_TRUE(rt().main);
        EXPECT_TRUE(rt().foreground.observing());

        (how == 0 ? sources->visible : sources->unavailable) = how == 0 ? false : true;
        // Only 0.05 s after the sample at 100, so the routing is still held while the foreground
        // activity has already stopped. At 100.3 the sample due at 100.2 has come and the main
        // item goes.
        route(100.05 + how * 10);
        // Switched off at once; the routing itself waits for its next sample.
        EXPECT_FALSE(rt().foreground.observing());
        EXPECT_TRUE(rt().main);
        route(100.3 + how * 10);
        EXPECT_FALSE(rt().main);
        EXPECT_TRUE(rt().satellites.empty());
    }
}

TEST_F(ActivityRoutingTest, AForegroundChangeRedrawsAndSyncsTheEar)
{
    activityPrefs.setForegroundEnabled(true);
    activations->front = RunningApp { 11, true, "Alpha", "alpha" };
    // This route has to come before the activation, since routing is what starts the observing.
    // The change to Beta then arrives by callback, with no further route.
    route(1);
    askedRepaint(*c);
    activations->activate(RunningApp { 22, true, "Beta", "beta" });
    EXPECT_EQ(rt().foreground.text(), QString("Beta"));
    EXPECT_TRUE(askedRepaint(*c));
    EXPECT_EQ(band->activityRightText(*c), QString("Beta"));

    // The island going away leaves the callback silent.
    c.reset();
    // No expectation follows. The check is that an activation can be delivered with the controller
    // gone, while the fixture still holds the band and the source of activations.
    activations->activate(RunningApp { 11, true, "Alpha", "alpha" });
}

// ---- The text beside the notch ----

TEST_F(ActivityRoutingTest, RightTextFollowsNoticeForegroundMainAndTheCat)
{
    struct Case {
        const char* name;
        bool notice;
        bool foreground;
        bool catOn;
        Kind main;
        std::optional<QString> text;
    };
    // Read together, the rows give an order: a notice silences everything, then the foreground
    // text wins, then the main activity shows. The cat withholds the main text for music alone, so
    // "10:00" stays visible beside it and "Song" does not.
    const std::vector<Case> cases {
        { "a notice hides even the foreground text", true, true, false, Kind::pomodoro, std::nullopt },
        { "the foreground text beats the main activity", false, true, false, Kind::pomodoro, "Beta" },
        { "the main activity", false, false, false, Kind::pomodoro, "10:00" },
        { "the cat keeps the right side for music", false, false, true, Kind::music, std::nullopt },
        { "but not for the pomodoro", false, false, true, Kind::pomodoro, "10:00" },
        { "the foreground text shows beside the cat", false, true, true, Kind::music, "Beta" },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        activityPrefs.setForegroundEnabled(row.foreground);
        activations->front = RunningApp { 11, true, "Alpha", "alpha" };
        route(clock);
        if (row.foreground)
            activations->activate(RunningApp { 22, true, "Beta", "beta" });
        // Written after route(), because the sample taken there sets main from the sources and
        // would wipe this value.
        rt().main = IslandActivityItem { row.main, row.main == Kind::music ? "Song" : "10:00" };
        c->cat().setCatOn(*c, row.catOn);
        showNotice(row.notice);
        EXPECT_EQ(band->activityRightText(*c), row.text);
        EXPECT_EQ(band->activityRightWidth(*c).has_value(), row.text.has_value());
        // Moves the next row past the sampling interval, so that its route() reads the foreground
        // setting of that row.
        clock += 10;
    }
}

TEST_F(ActivityRoutingTest, ALongTextIsCappedAtTheWidestAndEndsInAnEllipsis)
{
    rt().main = IslandActivityItem { Kind::music, QString(80, QChar('W')) };
    // Eighty wide letters need far more room than 144, so the measured width is cut to that limit.
    EXPECT_EQ(band->activityRightWidth(*c), 144);

    RecordingSurface surface;
    RectF island { 400, 850, 800, 60 };
    band->drawActivityRight(*c, surface, island);
    auto texts = surface.callsOf(RecordingSurface::Kind::text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(texts[0].text.endsWith(QChar(0x2026)));
    // Measured with the font recorded by the surface, and with the ellipsis included: the
    // shortened text as a whole has to fit into 144, not just the letters kept.
    EXPECT_LE(QFontMetricsF(texts[0].font).horizontalAdvance(texts[0].text), 144);
    EXPECT_DOUBLE_EQ(texts[0].bounds.x, IslandGeometry::hole(*c).maxX() + 8);
    EXPECT_NEAR(texts[0].color.alphaF(), 0.9, 0.01);

    rt().main = IslandActivityItem { Kind::pomodoro, "10:00" };
    RecordingSurface shortText;
    band->drawActivityRight(*c, shortText, island);
    ASSERT_EQ(shortText.callsOf(RecordingSurface::Kind::text).size(), 1u);
    EXPECT_EQ(shortText.callsOf(RecordingSurface::Kind::text)[0].text, "10:00");
}

TEST_F(ActivityRoutingTest, TheTextFadesOutAsTheIslandOpens)
{
    rt().main = IslandActivityItem { Kind::pomodoro, "10:00" };
    RectF island { 400, 850, 800, 60 };
    struct Case {
        double progress;
        std::optional<int> preview;
        bool snapshot;
        std::optional<double> alpha;
    };
    // The alpha is 0.9 * (1 - 2.2 * progress): at 0.2 that is 0.9 * 0.56, at 0.45 it is 0.009, and
    // from 1 / 2.2 on nothing is drawn at all. A snapshot being rendered draws no text either. A
    // preview counts by its own number and not by the progress, so preview 0 shows the full 0.9 on
    // an open island while preview 2 shows nothing on a closed one.
    const std::vector<Case> cases {
        { 0.2, std::nullopt, false, 0.9 * (1 - 0.44) },
        { 0.45, std::nullopt, false, 0.9 * (1 - 0.99) },
        { 0.46, std::nullopt, false, std::nullopt },
        { 1.0 / 2.2, std::nullopt, false, std::nullopt },
        { 0, std::nullopt, true, std::nullopt },
        { 0, 2, false, std::nullopt },
        { 1, 0, false, 0.9 },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.progress);
        c->open().snapTo(row.progress);
        // The rows share one controller, so the preview and the snapshot state are set anew in
        // both directions; otherwise the snapshot row would silence the rows after it.
        c->motion().drawAsPreview(*c, row.preview);
        if (row.snapshot)
            c->widgetSnapshot().beginRendering();
        else
            c->widgetSnapshot().endRendering();
        RecordingSurface surface;
        band->drawActivityRight(*c, surface, island);
        auto texts = surface.callsOf(RecordingSurface::Kind::text);
        ASSERT_EQ(texts.size(), row.alpha ? 1u : 0u);
        if (row.alpha)
            EXPECT_NEAR(texts[0].color.alphaF(), *row.alpha, 0.005);
    }

    // No room to the right of the hole: nothing.
    c->open().snapTo(0);
    // Undoes the last row, which left the island open and drawn as preview 0. With the text at
    // full strength again, the narrow rectangle, whose right edge is at 870 instead of 1200, is
    // what keeps the surface empty.
    c->motion().drawAsPreview(*c, std::nullopt);
    c->widgetSnapshot().endRendering();
    RecordingSurface narrow;
    band->drawActivityRight(*c, narrow, RectF { 600, 850, 270, 60 });
    EXPECT_TRUE(narrow.callsOf(RecordingSurface::Kind::text).empty());
}

TEST_F(ActivityRoutingTest, TheCatLabelHidesWhenASatelliteSaysTheSame)
{
    struct Case {
        CatState state;
        Kind satellite;
        bool custom;
        bool notice;
        bool hidden;
    };
    // The label gives way when the satellite's kind matches the cat's state: waiting and working
    // go with the agent, focusing with the pomodoro, music with music. Busy and fishing match
    // nothing here. Even a match hides the label only with a placement that is not automatic and
    // with no notice on show.
    const std::vector<Case> cases {
        { CatState::waiting, Kind::agent, true, false, true },
        { CatState::waiting, Kind::agent, false, false, false },
        { CatState::waiting, Kind::agent, true, true, false },
        { CatState::working, Kind::agent, true, false, true },
        { CatState::busy, Kind::pomodoro, true, false, false },
        { CatState::focusing, Kind::pomodoro, true, false, true },
        { CatState::music, Kind::music, true, false, true },
        { CatState::music, Kind::agent, true, false, false },
        { CatState::fishing, Kind::agent, true, false, false },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(CatStates::rawValue(row.state).toStdString() + " " + IslandActivityKinds::rawValue(row.satellite).toStdString());
        place(row.custom ? std::map<Kind, Place> { { Kind::agent, Place::satellite } } : std::map<Kind, Place> {});
        // A main item would put text beside the notch, and that hides the label by itself, so it
        // is cleared to leave the satellite as the deciding input.
        rt().main.reset();
        rt().satellites = { { row.satellite, "x" } };
        c->cat().showState(*c, row.state);
        showNotice(row.notice);
        EXPECT_EQ(band->activitySuppressesCatLabel(*c), row.hidden);
    }
    // Any text beside the notch hides the label.
    place({});
    showNotice(false);
    rt().main = IslandActivityItem { Kind::pomodoro, "10:00" };
    // Fishing matched no satellite in the table and the placements are automatic again, so the
    // text "10:00" is the reason left for hiding the label.
    c->cat().showState(*c, CatState::fishing);
    EXPECT_TRUE(band->activitySuppressesCatLabel(*c));
}

TEST_F(ActivityRoutingTest, ThePaintKeyFollowsTheTextTheMainKindAndTheLaidOutSatellites)
{
    auto key = [&] { return band->activityPaintKey(*c); };
    std::int64_t empty = key();
    rt().main = IslandActivityItem { Kind::music, "Song" };
    // Beside the cat the music text is withheld, so no text is drawn in this state or in the empty
    // one. The key must differ all the same.
    c->cat().setCatOn(*c, true);
    std::int64_t musicHidden = key();
    EXPECT_NE(musicHidden, empty);
    rt().main = IslandActivityItem { Kind::pomodoro, "Song" };
    std::int64_t pomodoro = key();
    EXPECT_NE(pomodoro, musicHidden);
    // Satellites count once they are laid out.
    rt().satellites = { { Kind::agent, "Claude" } };
    EXPECT_EQ(key(), pomodoro);
    rt().previousSatellites = { { Kind::agent, "Claude" } };
    std::int64_t laidOut = key();
    EXPECT_NE(laidOut, pomodoro);
    // One letter differs while the kind and the number of satellites stay equal, so the key has to
    // take in the satellite's text.
    rt().previousSatellites = { { Kind::agent, "Claudf" } };
    EXPECT_NE(key(), laidOut);
}

// ---- The music ear and the level preview ----

TEST_F(ActivityRoutingTest, TheEarShowsAndHidesWithTheMusicAndTheCat)
{
    RecordingEar& ear = *sources->ear;
    c->cat().setCatOn(*c, true);
    // With automatic placements the ear needs the cat switched on and in its music state, and a
    // song playing. All of these are in place before the sync.
    c->cat().showState(*c, CatState::music);
    playMusic("Song");
    band->syncMusicEar(*c);
    EXPECT_TRUE(ear.shown());
    ASSERT_EQ(ear.updates.size(), 1u);
    EXPECT_TRUE(ear.updates[0].playing);
    EXPECT_EQ(ear.updates[0].scale, 2);
    EXPECT_EQ(ear.updates[0].tint, QColor(200, 40, 90));
    EXPECT_EQ(sources->tints.size(), 1u);

    // Shown to hidden: hidden, the next frame forced, and nothing else.
    askedRepaint(*c);
    c->cat().setCatOn(*c, false);
    band->syncMusicEar(*c);
    EXPECT_FALSE(ear.shown());
    // One show and one hide. The update and tint counts below stay at 1, so hiding sends no new
    // content to the ear.
    EXPECT_EQ(ear.shows, 2);
    EXPECT_TRUE(askedRepaint(*c));
    EXPECT_EQ(ear.updates.size(), 1u);
    EXPECT_EQ(sources->tints.size(), 1u);

    // With custom placements the ear needs music as the main activity and no notice.
    c->cat().setCatOn(*c, true);
    place({ { Kind::agent, Place::satellite } });
    rt().main = IslandActivityItem { Kind::pomodoro, "10:00" };
    EXPECT_FALSE(band->musicEarOn(*c));
    rt().main = IslandActivityItem { Kind::music, "Song" };
    EXPECT_TRUE(band->musicEarOn(*c));
    showNotice(true);
    EXPECT_FALSE(band->musicEarOn(*c));
}

// When the ear is wanted, in every case that decides it; the player, which costs a read of the running
// applications, is asked only when every other rule holds.
TEST_F(ActivityRoutingTest, TheEarIsWantedExactlyWhenItsRulesHold)
{
    struct Row {
        const char* name;
        bool catOn;
        bool foregroundText;
        bool music;
        bool custom;
        bool notice;
        std::optional<Kind> main;
        CatState cat;
        bool on;
        bool asksPlayer;
    };
    // The cheap rules decide first: the cat is on and no foreground text shows. With custom
    // placements the main item must then be music with no notice, and the cat's state does not
    // count, as the sleeping row shows; with automatic ones the cat must be in music and a notice
    // does not count. The last two columns part in the "nothing playing" row, where the player has
    // to be asked to learn that there is none.
    const std::vector<Row> rows {
        { "cat off", false, false, true, false, false, std::nullopt, CatState::music, false, false },
        { "cat off, custom", false, false, true, true, false, Kind::music, CatState::music, false, false },
        { "foreground text", true, true, true, false, false, std::nullopt, CatState::music, false, false },
        { "nothing playing", true, false, false, false, false, std::nullopt, CatState::music, false, true },
        { "custom with a notice", true, false, true, true, true, Kind::music, CatState::music, false, false },
        { "custom, no main activity", true, false, true, true, false, std::nullopt, CatState::music, false, false },
        { "custom, main music", true, false, true, true, false, Kind::music, CatState::sleeping, true, true },
        { "custom, main agent", true, false, true, true, false, Kind::agent, CatState::music, false, false },
        { "default, cat in music", true, false, true, false, false, std::nullopt, CatState::music, true, true },
        { "default, cat working", true, false, true, false, false, std::nullopt, CatState::working, false, false },
        { "default, notice does not matter", true, false, true, false, true, std::nullopt, CatState::music, true,
            true },
    };
    for (const Row& row : rows) {
        activityPrefs.setForegroundEnabled(row.foregroundText);
        activations->front = RunningApp { 11, true, "Alpha", "alpha" };
        // Lets the foreground setting of the row take effect before the activation below, and
        // comes before main is written so that the sample cannot replace it.
        route(clock);
        if (row.foregroundText)
            activations->activate(RunningApp { 22, true, "Beta", "beta" });
        clock += 10;
        c->cat().setCatOn(*c, row.catOn);
        c->cat().showState(*c, row.cat);
        if (row.music)
            playMusic("Song");
        else
            sources->musicSource.choice.reset();
        place(row.custom ? std::map<Kind, Place> { { Kind::agent, Place::satellite } } : std::map<Kind, Place> {});
        rt().main = row.main ? std::optional(IslandActivityItem { *row.main, "x" }) : std::nullopt;
        showNotice(row.notice);
        // Noted just before the call under test, because the routing and the setup above may have
        // asked the player as well.
        const int asked = sources->musicSource.asked;
        EXPECT_EQ(band->musicEarOn(*c), row.on) << row.name;
        EXPECT_EQ(sources->musicSource.asked > asked, row.asksPlayer) << row.name;
    }
}

TEST_F(ActivityRoutingTest, AShownEarWhosePlayerWentAwayHidesWithoutNewContent)
{
    RecordingEar& ear = *sources->ear;
    // The qualified name skips the recording override, so the ear starts out shown without the
    // call being counted.
    ear.MusicEar::setShown(true);
    c->cat().setCatOn(*c, true);
    sources->musicSource.choice.reset();
    band->syncMusicEar(*c);
    EXPECT_FALSE(ear.shown());
    EXPECT_TRUE(ear.updates.empty());
    EXPECT_TRUE(sources->tints.empty());
}

TEST_F(ActivityRoutingTest, ALevelPreviewPresentsFromTheShownFillAndLogsIt)
{
    uptime = 20;
    // The display moves from 0.2 toward 0.6 since 19.95.
    band->showLevel(*c, LevelKind::volume, 0.6, false, 0.2, 19.95);
    // The move began 0.05 s earlier, and the two assertions make sure it is still under way. At
    // either end the fill would equal 0.2 or 0.6, and the test could not tell the shown fill from
    // a start or target value.
    const double shownFill = band->levelDisplay().fill.value(20);
    ASSERT_GT(shownFill, 0.2);
    ASSERT_LT(shownFill, 0.6);
    band->previewLevel(*c, LevelKind::volume, 0.5, true);
    band->previewLevel(*c, LevelKind::brightness, 0.25, false);
    ASSERT_EQ(sources->presented.size(), 2u);
    EXPECT_EQ(sources->presented[0].kind, LevelKind::volume);
    EXPECT_TRUE(sources->presented[0].muted);
    // The preview takes over from the fill on screen at that moment, neither from the old start of
    // 0.2 nor from the target of 0.6.
    EXPECT_DOUBLE_EQ(sources->presented[0].previous, shownFill);
    EXPECT_DOUBLE_EQ(sources->presented[0].now, 20);
    // One call for each of the two previews, volume and brightness alike.
    EXPECT_EQ(sources->accommodations, 2);

    std::vector<std::string> lines = logLines();
    // The log gives the value with two decimals and the mute flag as a digit, so 0.5 is searched
    // for as 0.50.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "level preview volume 0.50 mute=1"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "level preview brightness 0.25 mute=0"), lines.end());
}

}
