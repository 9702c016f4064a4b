/*
 * Checks what the island's band draws, when it rebuilds its cached images and what a press on it
 * does. A test sets items, swell, context and source values first, then draws or presses, and
 * compares the calls a RecordingSurface kept, the log lines or, in two tests, a painted QImage.
 * The controller and band are real, while sessions, music, weather and widgets come from a fake
 * that the test can alter between draws. Band settings, language, reduced motion and the listener
 * for cut texts are reached through static calls, so guards, TearDown or a closing call reset
 * them. View coordinates have y growing upwards, so lower on screen means a smaller y.
 */
#include "IslandFixture.h"
#include "foundation/L10n.h"
#include "foundation/L10nScope.h"
#include "foundation/Palette.h"
#include "foundation/ReduceMotion.h"
#include "foundation/TextMeasure.h"
#include "island/IslandLayout.h"
#include "island/Band.h"
#include "island/IslandBand.h"
#include "island/IslandGeometry.h"
#include "island/PagelessSources.h"
#include "platform/QPainterSurface.h"
#include "platform/RecordingSurface.h"
#include "records/AgentSession.h"
#include "sessions/AgentSwitch.h"
#include "widgets/IslandWidget.h"
#include "widgets/WidgetRegistry.h"
#include "widgets/clock/ClockWidget.h"
#include "widgets/music/NowPlayingSource.h"
#include "widgets/weather/WeatherRecords.h"
#include "support/WidgetAreaEdits.h"

#include <QDir>
#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

// Lends the test's UserDefaults to the static Band and takes the pointer back on destruction. The
// defaults must outlive this object, as Band is handed just their address.
class BandDefaults {
public:
    explicit BandDefaults(UserDefaults& defaults) { Band::useDefaults(&defaults); }
    ~BandDefaults() { Band::useDefaults(nullptr); }
};

// Forces reduced motion on or off for one scope. The destructor sets nullopt, not the value found
// before, so an inner guard would also end the effect of an outer one.
class ReduceMotionGuard {
public:
    explicit ReduceMotionGuard(std::optional<bool> value) { ReduceMotion::setForced(value); }
    ~ReduceMotionGuard() { ReduceMotion::setForced(std::nullopt); }
};

// A widget that notes the canvas and frame it was drawn with.
class NotingWidget final : public IslandWidget {
public:
    explicit NotingWidget(const WidgetFields& fields)
        : IslandWidget(fields)
    {
    }
    // One entry per draw call, oldest first, so the size of the list tells how often the band drew
    // the widget.
    std::vector<std::pair<WidgetCanvas, SizeF>> draws;
    QString title() const override { return QStringLiteral("n"); }
    // A fixed height that plays no part in the checks: the sizes compared in the tests are the
    // ones handed to draw().
    double bodyHeight(double, double, const WidgetContext&) override { return 10; }
    // Paints nothing and keeps only the arguments, so a test can compare the scale and frame the
    // band worked out.
    void draw(Surface&, const WidgetCanvas& canvas, Placement, SizeF size, const WidgetContext&) override
    {
        draws.emplace_back(canvas, size);
    }
};

// The neighbours of the band: sessions, music, the pomodoro, weather, the module painters.
class PlayingMusic final : public NowPlayingSource {
public:
    std::optional<MusicChoice> current() override { return std::nullopt; }
    // Playing with no current choice: this alone has to make the music module count as animating.
    bool isPlaying() const override { return true; }
    // Stays at 0, so repeated rebuilds in a test come from the playing state and not from a new
    // revision.
    qint64 revision() const override { return 0; }
    QImage icon(MusicPlayerID) override { return {}; }
    void activate(MusicPlayerID) override { }
};

// Stands in for everything the band asks of its neighbours. The test and the band share one
// instance, so a field changed after set-up is seen at the next draw or press.
class FakeDrawSources final : public LoneBandSources {
public:
    // Not owned. A source lent here has to stay alive for as long as the band may draw.
    NowPlayingSource* musicSource = nullptr;
    NowPlayingSource* music() override { return musicSource; }
    std::vector<AgentSession> list;
    std::optional<QString> player;
    int activations = 0;
    bool pomodoroRunning = false;
    // Empty until a test sets it; the clock module then shows the bare weather label in place of a
    // temperature.
    std::optional<WeatherNow> reading;
    std::map<WidgetKind, std::unique_ptr<NotingWidget>> widgets;
    int musicPaints = 0;
    // Pixels per point for the cached images: at 2, a module image of 108 × 70 points has 216 ×
    // 140 pixels.
    double backing = 2;

    std::vector<AgentSession> sessions(IslandController&) override { return list; }
    std::optional<WeatherNow> weather() override { return reading; }
    std::optional<QString> musicPlayer() override { return player; }
    void activateMusic() override { ++activations; }
    // Returns the state after the flip, which is what the log words rest on: the first press gives
    // true and "start", the second false and "pause".
    bool togglePomodoro() override
    {
        pomodoroRunning = !pomodoroRunning;
        return pomodoroRunning;
    }
    std::optional<BandMusicLines> musicLines() override
    {
        ++musicPaints;
        return std::nullopt;
    }
    // Makes the widget at the first request and hands out the same one afterwards, so its draws
    // add up over frames. The map keeps ownership; the caller gets a plain pointer.
    IslandWidget* widget(WidgetKind kind) override
    {
        auto& slot = widgets[kind];
        if (!slot)
            slot = std::make_unique<NotingWidget>(WidgetRegistry::fields(kind));
        return slot.get();
    }
    double backingScale(IslandController&) override { return backing; }
};

// A session with just agent and state set. The agent is kept as the raw name, because turning it
// into a display name is part of what the tests check.
AgentSession session(const char* agent, SessionState state)
{
    AgentSession s;
    s.agent = agent;
    s.state = state;
    return s;
}

// A reading with one main window and, if given, further ones. No reset date is set, so the quota
// module falls back to the plan name "Pro"; a test that wants a reset time adds it to the snapshot
// afterwards.
QuotaReading reading(ProviderID provider, std::optional<int> minutes, double used, std::vector<QuotaWindow> others = {})
{
    QuotaSnapshot snap;
    snap.provider = provider;
    snap.percentExact = used;
    // The whole-number percent is cut, not rounded: 35.9 would give 35, while percentExact keeps
    // the fraction.
    snap.percent = int(used);
    snap.windowMinutes = minutes;
    snap.others = std::move(others);
    snap.planName = QStringLiteral("Pro");
    QuotaReading r;
    r.provider = provider;
    r.snapshot = snap;
    return r;
}

// The texts in the order they were drawn. Tests rely on that order when they index into the list,
// for example [1] for the clock module's time.
std::vector<QString> texts(const RecordingSurface& surface)
{
    std::vector<QString> all;
    for (const auto& call : surface.callsOf(RecordingSurface::Kind::text))
        all.push_back(call.text);
    return all;
}

// The 1512 × 982 screen: the default band's row starts at x 420, its top at y 872.
class BandDrawingTest : public ::testing::Test, public IslandFixture {
protected:
    // Declared before the band and the controller, so it is built first and destroyed last: both
    // can still reach the defaults through Band while they are torn down. The defaults themselves
    // belong to the base class, which outlives every member here.
    BandDefaults scope { defaults };
    // Kept here as well as in the band, so that tests can change the values and read the counters.
    std::shared_ptr<FakeDrawSources> sources = std::make_shared<FakeDrawSources>();
    std::shared_ptr<IslandBand> band = std::make_shared<IslandBand>(sources);
    std::unique_ptr<IslandController> c;

    // The language comes first, so the controller is built under English. The clock can be fixed
    // only once the controller exists, since the time sits in its context.
    void SetUp() override
    {
        L10n::set(AppLanguage::en);
        IslandController::Environment parts = env();
        parts.geometry = std::make_shared<IslandGeometry>(std::make_shared<PagelessGeometrySources>());
        parts.band = band;
        c = island(parts, nullptr, screen(982));
        testsupport::contextEdit(*c)->now = QDateTime(QDate(2026, 3, 9), QTime(14, 5));
    }
    // The language would otherwise stay set for tests that run later in the same process.
    void TearDown() override { L10n::set(AppLanguage::system); }
    testsupport::NoSessionArea& sessions() { return sessionsOf(*c); }

    // For tests that care about the cache, the widgets or other effects of drawing; the recorded
    // calls are thrown away.
    void draw()
    {
        RecordingSurface surface;
        band->drawBand(*c, surface);
    }

    // The view point at (dx, dy) from the top left of module i's rectangle (y down).
    PointF inModule(int i, double dx, double dy)
    {
        // Origin and left edges are read anew at each call because they depend on the items and
        // scale in force. Set the items before calling, and keep i below their number, as the
        // index is not checked.
        PointF origin = IslandBand::bandRowOrigin(*c);
        std::vector<double> lefts = band->bandLefts(*c, origin.x);
        return { origin.x + lefts[i] + dx, origin.y - dy };
    }
};

// Follows the rebuild counter through a life of the band: hidden, swelled, idle, moving and at
// rest again. The expected counts build on each other, so a draw added in the middle can shift the
// later ones.
TEST_F(BandDrawingTest, TheImageCacheRebuildsOnlyWhenItMust)
{
    // Closed and not swelled: nothing drawn, nothing built.
    RecordingSurface surface;
    band->drawBand(*c, surface);
    EXPECT_TRUE(surface.calls().empty());
    EXPECT_EQ(band->rebuilds(), 0);

    // A swell of 1 shows the band in full, which makes the next draw the first to need images, one
    // for each of the five default modules.
    band->restSwell(*c, 1);
    draw();
    EXPECT_EQ(band->rebuilds(), 1);
    ASSERT_EQ(band->bandImages().size(), 5u);
    // Scale 2: the sessions image is (100 + 8) × (62 + 8) points.
    ASSERT_TRUE(band->bandImages()[0]);
    EXPECT_EQ(band->bandImages()[0]->size(), QSize(216, 140));
    EXPECT_EQ(band->bandImages()[0]->devicePixelRatio(), 2);

    // Two seconds of idle frames rebuild nothing.
    for (int i = 0; i < 120; ++i) {
        // Steps the fixture's clock by one frame; 120 steps make the two seconds.
        uptime += 1.0 / 60;
        draw();
    }
    EXPECT_EQ(band->rebuilds(), 1);

    // While the island moves, a change that keeps the count waits; one of the count does not.
    c->open().snapTo(0.5);
    Band::setScale(1.2);
    draw();
    EXPECT_EQ(band->rebuilds(), 1);
    Band::setItems({ { BandItem::Kind::clock }, { BandItem::Kind::quota } });
    draw();
    EXPECT_EQ(band->rebuilds(), 2);
    EXPECT_EQ(band->bandImages().size(), 2u);
    // Fully open again, so a change of scale no longer waits and brings the third rebuild.
    c->open().snapTo(1);
    Band::setScale(1);
    draw();
    EXPECT_EQ(band->rebuilds(), 3);
    // A widget band holds no images at all.
    Band::setItems({ BandItem::makeWidget(WidgetKind::clock, WidgetSize::small) });
    draw();
    // The list still has one slot per module, so indexes stay aligned; the slot of a widget is a
    // null image.
    ASSERT_EQ(band->bandImages().size(), 1u);
    EXPECT_FALSE(band->bandImages()[0]);
}

// Plays one second at 60 frames. A rebuild at most every 1/12 s means every fifth frame, so about
// 12 in 60; 11 is accepted too, since summed steps of 1/60 can fall just short of a limit and push
// a rebuild to the next frame.
TEST_F(BandDrawingTest, AnAnimatingModuleRebuildsAtMostTwelveTimesASecond)
{
    band->restSwell(*c, 1);
    PlayingMusic playing;
    sources->musicSource = &playing;
    Band::setItems({ { BandItem::Kind::music }, { BandItem::Kind::clock } });
    draw();
    // Counted after a first draw, so the build that fills the empty cache is left out.
    int before = band->rebuilds();
    for (int i = 0; i < 60; ++i) {
        uptime += 1.0 / 60;
        draw();
    }
    int built = band->rebuilds() - before;
    EXPECT_GE(built, 11);
    EXPECT_LE(built, 12);
}

TEST_F(BandDrawingTest, SeparatorsAndLift)
{
    // A swell that puts the second module at a fade of 0.3 and the first at 1.
    Band::setItems({ { BandItem::Kind::sessions }, { BandItem::Kind::focus } });
    // The fade of module 0 is (swell − 0.28) / 0.34, and module 1 starts 0.07 later. Here swell is
    // 0.102 + 0.35 = 0.452, so module 1 has 0.102 / 0.34 = 0.3 and module 0 has 0.172 / 0.34,
    // about 0.506.
    double swell = 0.3 * 0.34 + 0.28 + 0.07; // index 1 at exactly 0.3
    band->restSwell(*c, swell);
    ASSERT_NEAR(band->bandModuleAlpha(*c, 1), 0.3, 1e-9);
    ASSERT_EQ(band->bandModuleAlpha(*c, 0), 1 * std::min(1.0, (swell - 0.28) / 0.34));
    double a0 = band->bandModuleAlpha(*c, 0);
    RecordingSurface surface;
    band->drawBand(*c, surface);
    auto fills = surface.callsOf(RecordingSurface::Kind::fill);
    ASSERT_EQ(fills.size(), 1u);
    // The separator takes the weaker fade of its two neighbours, so it never stands out beside a
    // module that is barely there: 0.09 × 0.3 = 0.027. The tolerance leaves room for a colour
    // stored in 8-bit steps, where half a step is about 0.00196.
    EXPECT_NEAR(fills[0].color.alphaF(), 0.09 * std::min(a0, 0.3), 0.002);
    EXPECT_NEAR(fills[0].color.alphaF(), 0.027, 0.002);
    // Two modules make a 216-point band from x 648, its row from 670: the middle of the gap is
    // 670 + (100 + 116) / 2, from 872 − 62 + 8 up to 872 − 8.
    EXPECT_NEAR(fills[0].bounds.minX(), 670 + 108, 1e-9);
    // With y upwards the lower end is 872 − 62 + 8 = 818. The line is 46 points high, 8 short of
    // the module at both ends.
    EXPECT_NEAR(fills[0].bounds.minY(), 872 - 62 + 8, 1e-9);
    EXPECT_NEAR(fills[0].bounds.height, 62 - 16, 1e-9);

    auto images = surface.callsOf(RecordingSurface::Kind::image);
    ASSERT_EQ(images.size(), 2u);
    // The fading module sits (1 − 0.3) × 6 lower, at its fade.
    EXPECT_NEAR(images[1].bounds.minY(), 872 - 4.2 - 62 - 4, 1e-6);
    EXPECT_NEAR(images[1].opacity, 0.3, 1e-9);
    {
        // With reduced motion the module stays in its place, at 806, although its fade is still
        // 0.3.
        ReduceMotionGuard reduce(true);
        RecordingSurface still;
        band->drawBand(*c, still);
        EXPECT_NEAR(still.callsOf(RecordingSurface::Kind::image)[1].bounds.minY(), 872 - 62 - 4, 1e-6);
    }
}

// A widget is laid out at its own size and scaled down to the band. The module is 62 points high
// and the widget 88, so at a band scale of 1.5 the factor is 1.5 × 62 / 88, about 1.057. The frame
// passed on remains unscaled, 88 × 88 for small and 184 × 88 for medium.
TEST_F(BandDrawingTest, WidgetModulesAreDrawnLiveAtTheModuleScale)
{
    Band::setItems({ BandItem::makeWidget(WidgetKind::weather, WidgetSize::small),
        BandItem::makeWidget(WidgetKind::clock, WidgetSize::medium) });
    Band::setScale(1.5);
    band->restSwell(*c, 1);
    draw();
    // The entry exists only if the band has asked for this kind of widget; at() throws otherwise,
    // which fails the test.
    NotingWidget& weather = *sources->widgets.at(WidgetKind::weather);
    NotingWidget& clock = *sources->widgets.at(WidgetKind::clock);
    ASSERT_EQ(weather.draws.size(), 1u);
    EXPECT_DOUBLE_EQ(weather.draws[0].first.scaleX, 1.5 * 62 / 88);
    EXPECT_DOUBLE_EQ(weather.draws[0].first.emphasis, 1.5 * 62 / 88);
    EXPECT_EQ(weather.draws[0].second, SizeF(88, 88));
    EXPECT_EQ(clock.draws.at(0).second, SizeF(184, 88));
    draw();
    EXPECT_EQ(weather.draws.size(), 2u) << "drawn every frame";
}

// A press 5 points left of the first module still hits and one 7 points left misses. The player is
// set because music without one would refuse the press wherever it landed.
TEST_F(BandDrawingTest, PressesHitModulesWithSixPointsOfSlack)
{
    band->restSwell(*c, 1);
    sources->player = QStringLiteral("spotify");
    Band::setItems({ { BandItem::Kind::music }, { BandItem::Kind::focus } });
    EXPECT_TRUE(band->bandClick(*c, inModule(0, -5, 30)));
    EXPECT_FALSE(band->bandClick(*c, inModule(0, -7, 30)));
    // Still 1, so the miss had no effect of its own.
    EXPECT_EQ(sources->activations, 1);
    // A fade of exactly 0.5 is not enough: half open under a card.
    sessions().card = ApprovalView {};
    c->open().snapTo(0.5);
    ASSERT_EQ(band->bandModuleAlpha(*c, 0), 0.5);
    // The point lies 10 points inside the module, so only the fade can turn the press away.
    EXPECT_FALSE(band->bandClick(*c, inModule(0, 10, 30)));
}

TEST_F(BandDrawingTest, WhatEachModuleDoesWithAPress)
{
    band->restSwell(*c, 1);
    // The order gives the indexes for the presses below: 0 quota, 1 music, 2 focus, 3 sessions.
    Band::setItems({ { BandItem::Kind::quota }, { BandItem::Kind::music }, { BandItem::Kind::focus },
        { BandItem::Kind::sessions } });
    // The result is dropped: the call is there to use up a repaint asked for during set-up, so
    // that the check after the music press sees that press alone.
    askedRepaint(*c);

    // Music without a player falls through; with one it logs and activates, keeping the key.
    EXPECT_FALSE(band->bandClick(*c, inModule(1, 20, 20)));
    sources->player = QStringLiteral("spotify");
    EXPECT_TRUE(band->bandClick(*c, inModule(1, 20, 20)));
    EXPECT_EQ(sources->activations, 1);
    EXPECT_FALSE(askedRepaint(*c));

    // Quota with one candidate falls through.
    testsupport::contextEdit(*c)->quotaLines = { reading(ProviderID::codex, 300, 10) };
    EXPECT_FALSE(band->bandClick(*c, inModule(0, 20, 20)));
    // The same window of 300 minutes plus one of 10080. With a second candidate there is something
    // to switch to, so the press is taken and moves on from codex:300 to codex:10080.
    testsupport::contextEdit(*c)->quotaLines = { reading(ProviderID::codex, 300, 10, { { 40, 10080, std::nullopt } }) };
    EXPECT_TRUE(band->bandClick(*c, inModule(0, 20, 20)));
    EXPECT_TRUE(askedRepaint(*c));

    // Focus starts, then pauses.
    askedRepaint(*c);
    EXPECT_TRUE(band->bandClick(*c, inModule(2, 20, 20)));
    EXPECT_TRUE(askedRepaint(*c));
    EXPECT_TRUE(band->bandClick(*c, inModule(2, 20, 20)));
    EXPECT_FALSE(band->bandClick(*c, inModule(3, 20, 20))) << "sessions";

    std::vector<std::string> lines = logLines();
    // From here on the name means the log lines and hides the fixture's band, so further presses
    // have to go above this declaration.
    std::vector<std::string> band;
    for (const std::string& line : lines) {
        // True only when the line begins with "band "; lines from other parts are passed over.
        if (line.rfind("band ", 0) == 0)
            band.push_back(line);
    }
    // Four lines for the four presses that were taken. Presses that fall through leave no line, so
    // an extra one here would also reveal a refused press that was logged.
    EXPECT_EQ(band, (std::vector<std::string> { "band click music -> open spotify", "band quota -> codex:10080",
                        "band click focus -> start", "band click focus -> pause" }));
}

// Candidates keep the order of the readings and, within one provider, run from the shortest window
// to the longest, with a window of unknown length last under the key 0. A reading without a
// snapshot, like the one for grok, adds none.
TEST_F(BandDrawingTest, QuotaCandidatesOrderAndChoice)
{
    QuotaReading without;
    without.provider = ProviderID::grok;
    testsupport::contextEdit(*c)->quotaLines = {
        reading(ProviderID::codex, 10080, 30, { { 50, std::nullopt, std::nullopt }, { 20, 300, std::nullopt } }),
        reading(ProviderID::claude, 300, 90),
        without,
    };
    std::vector<QString> keys;
    for (const auto& q : band->bandQuotas(*c))
        keys.push_back(q.key);
    EXPECT_EQ(keys, (std::vector<QString> { "codex:300", "codex:10080", "codex:0", "claude:300" }));
    EXPECT_EQ(band->bandQuotas(*c)[0].name, QStringLiteral("Codex ") + L10n::windowName(300));
    EXPECT_EQ(band->bandQuotas(*c)[2].name, QStringLiteral("Codex"));

    // Primary, then stored, then first.
    EXPECT_EQ(band->bandQuota(*c)->quota.key, "codex:300");
    testsupport::contextEdit(*c)->quota = c->layout().context().quotaLines[1].snapshot;
    EXPECT_EQ(band->bandQuota(*c)->quota.key, "claude:300");
    // A stored key wins over the context's quota as long as a candidate bears it. "gone:5" below
    // matches none, so the choice goes back to claude:300 while the stored text does no harm.
    defaults.setString("tarnlight.band.quota", "codex:0");
    EXPECT_EQ(band->bandQuota(*c)->quota.key, "codex:0");
    defaults.setString("tarnlight.band.quota", "gone:5");
    EXPECT_EQ(band->bandQuota(*c)->quota.key, "claude:300");
    EXPECT_EQ(band->bandQuota(*c)->count, 4);

    // Cycling wraps from the last to the first.
    defaults.setString("tarnlight.band.quota", "claude:300");
    band->cycleBandQuota(*c);
    EXPECT_EQ(defaults.string("tarnlight.band.quota"), "codex:300");

    // A switched-off agent's windows drop out.
    AgentSwitch::set(AgentID::claude, false, defaults, center);
    EXPECT_EQ(band->bandQuotas(*c).size(), 3u);
}

// The stored key is how the next step finds its place. If both 300-minute windows were called
// codex:300, the search would stop at the first one each time and never get to codex:10080; the
// suffix "#2" keeps them apart.
TEST_F(BandDrawingTest, EqualWindowsOfOneProviderCanBeCycledPast)
{
    // Real Codex data can carry two windows of one length.
    testsupport::contextEdit(*c)->quotaLines = { reading(ProviderID::codex, 300, 10, { { 20, 300, std::nullopt }, { 5, 10080, std::nullopt } }) };
    std::vector<QString> seen;
    for (int i = 0; i < 3; ++i) {
        band->cycleBandQuota(*c);
        // Cycling has to have stored a key by now, since the optional is read without a check.
        seen.push_back(QString::fromStdString(*defaults.string("tarnlight.band.quota")));
    }
    EXPECT_EQ(seen, (std::vector<QString> { "codex:300#2", "codex:10080", "codex:300" }));
}

// The first line counts sessions, the second names what waits, or else an agent. Badges follow
// other rules: in the first case three sessions, two of them differing only in the case of the
// agent's name, give two badges, and five agents give no more than three.
TEST_F(BandDrawingTest, SessionsModuleTexts)
{
    struct Case {
        const char* name;
        std::vector<AgentSession> sessions;
        std::vector<QString> texts;
        int badges;
    };
    const std::vector<Case> cases {
        { "running and waiting",
            { session("claude", SessionState::running), session("Claude", SessionState::running),
                session("codex", SessionState::waiting) },
            { "2 running", "1 waiting for you" }, 2 },
        { "running only", { session("claude", SessionState::running) }, { "1 running", "Claude Code" }, 1 },
        // The agents' display names, as the rows and the cat show them; the band once showed the raw "codex".
        { "waiting only", { session("codex", SessionState::waiting) }, { "1 waiting for you", "Codex" }, 1 },
        // "Nothing running" was cut on the 100-point module.
        { "neither", { session("codex", SessionState::done), session("grok", SessionState::idle) },
            { "0 running", "All agents idle" }, 0 },
        { "five agents", { session("a", SessionState::running), session("b", SessionState::running),
                             session("c", SessionState::running), session("d", SessionState::running),
                             session("e", SessionState::running) },
            { "5 running", "A" }, 3 },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        sources->list = row.sessions;
        RecordingSurface surface;
        WidgetCanvas canvas;
        canvas.originX = 100;
        canvas.topY = 500;
        // Twice the module's usual width of 100, so nothing is cut and the texts can be compared
        // whole.
        band->drawBandSessions(*c, surface, canvas, 200);
        EXPECT_EQ(texts(surface), row.texts);
        // Each badge draws at least one path of its own; count the badge rectangles by their tops.
        std::set<double> badgeLefts;
        for (const auto& call : surface.drawings()) {
            // Turns a shape's centre into a badge number: centres start 12.5 points from the left
            // and lie 27 apart, so 112.5 gives 0 and 139.5 gives 1. Shapes of one badge round to
            // the same number and count once in the set. The limit of 460 keeps just what reaches
            // at least 40 points below the top.
            if (call.kind != RecordingSurface::Kind::text && call.bounds.minY() <= 500 - 40 && call.bounds.width > 0)
                badgeLefts.insert(std::round((call.bounds.midX() - 100 - 12.5) / 27));
        }
        EXPECT_EQ(int(badgeLefts.size()), row.badges);
    }
    // At the box width the longer line is cut.
    sources->list = { session("codex", SessionState::waiting) };
    RecordingSurface narrow;
    WidgetCanvas canvas;
    band->drawBandSessions(*c, narrow, canvas, 100);
    EXPECT_TRUE(texts(narrow).front().endsWith(QStringLiteral("…")));
}

// Regression: "Nothing running" was cut on the 100-point module. The idle texts and a running agent's
// name fit the module's width in every language.
TEST_F(BandDrawingTest, SessionsModuleTextsFitTheModuleInEveryLanguage)
{
    const AppLanguage languages[] = { AppLanguage::zhHans, AppLanguage::zhHant, AppLanguage::en, AppLanguage::ja,
        AppLanguage::ko, AppLanguage::de };
    const std::vector<std::vector<AgentSession>> lists { { session("codex", SessionState::done) },
        { session("claude", SessionState::running) } };
    for (AppLanguage language : languages) {
        L10n::set(language);
        for (const std::vector<AgentSession>& list : lists) {
            SCOPED_TRACE(AppLanguages::rawValue(language).toStdString() + " " + list.front().agent);
            sources->list = list;
            RecordingSurface surface;
            // The width is asked of the item, not written out, so the check follows if the
            // module's base width changes.
            band->drawBandSessions(*c, surface, WidgetCanvas {}, BandItem { BandItem::Kind::sessions }.baseWidth());
            for (const QString& text : texts(surface))
                EXPECT_FALSE(text.endsWith(u'…')) << text.toStdString();
        }
    }
    L10n::set(AppLanguage::en);
}

// The ring shows what is left, not what is used. It is stroked as a full track and then an arc
// over it, so one stroke means that there is no arc.
TEST_F(BandDrawingTest, QuotaModuleRingAndTexts)
{
    testsupport::contextEdit(*c)->providerName = QStringLiteral("Codex");
    RecordingSurface empty;
    WidgetCanvas canvas;
    canvas.originX = 0;
    canvas.topY = 100;
    band->drawBandQuota(*c, empty, canvas, 138);
    EXPECT_EQ(texts(empty), (std::vector<QString> { "Codex", L(QStringLiteral("暂无额度")) }));
    EXPECT_EQ(empty.callsOf(RecordingSurface::Kind::stroke).size(), 1u);

    struct Case {
        double used;
        QColor ring;
        double fontSize;
    };
    // Left over are 15, 3, 50 and 105 percent: low gives the waiting colour, nearly gone the error
    // colour, the others plain ink. Only the last has three digits, and its number is set in 14
    // points instead of 15.
    for (const Case& row : { Case { 85, DS::waiting(), 15 }, Case { 97, DS::error(), 15 }, Case { 50, DS::ink1(), 15 },
             Case { -5, DS::ink1(), 14 } }) {
        SCOPED_TRACE(row.used);
        testsupport::contextEdit(*c)->quotaLines = { reading(ProviderID::codex, 300, row.used) };
        RecordingSurface surface;
        band->drawBandQuota(*c, surface, canvas, 138);
        auto strokes = surface.callsOf(RecordingSurface::Kind::stroke);
        ASSERT_EQ(strokes.size(), 2u);
        // rgb() leaves out the alpha, so a difference in opacity alone would not show here.
        EXPECT_EQ(strokes[1].color.rgb(), row.ring.rgb());
        EXPECT_EQ(strokes[1].cap, LineCap::round);
        auto text = surface.callsOf(RecordingSurface::Kind::text);
        ASSERT_GE(text.size(), 3u);
        EXPECT_DOUBLE_EQ(text[0].font.pointSizeF(), row.fontSize);
        // No reset time: the plan name.
        EXPECT_EQ(text.back().text, QStringLiteral("Pro"));
    }
    // Used 100: only the track.
    testsupport::contextEdit(*c)->quotaLines = { reading(ProviderID::codex, 300, 100) };
    RecordingSurface full;
    band->drawBandQuota(*c, full, canvas, 138);
    EXPECT_EQ(full.callsOf(RecordingSurface::Kind::stroke).size(), 1u);
}

TEST_F(BandDrawingTest, QuotaRingRunsClockwiseFromTheTop)
{
    // A quarter left: the arc covers the top-right quadrant of the ring on screen.
    testsupport::contextEdit(*c)->quotaLines = { reading(ProviderID::codex, 300, 75) };
    QImage image(280, 140, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    // Black ground, so that brightness alone tells arc from track.
    image.fill(Qt::black);
    {
        // The block ends the painter before the pixels are read.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterSurface surface(painter, 70);
        WidgetCanvas canvas;
        canvas.originX = 0;
        canvas.topY = 70;
        band->drawBandQuota(*c, surface, canvas, 138);
    }
    // The ring's centre is (21, 31) from the top left, radius 18: right of the top is lit by the arc,
    // left of the top only by the dim track.
    auto lum = [&](double x, double y) { return qGray(image.pixel(int(x * 2), int(y * 2))); };
    // 0.6 radians is about 34° from the top, well inside the quarter circle that the arc should
    // cover. This samples about (31.2, 16.1), and its mirror image on the left about (10.8, 16.1).
    // An arc running the other way would light the left point instead.
    int topRight = lum(21 + 18 * std::sin(0.6), 31 - 18 * std::cos(0.6));
    int topLeft = lum(21 - 18 * std::sin(0.6), 31 - 18 * std::cos(0.6));
    EXPECT_GT(topRight, topLeft + 40);
}

TEST_F(BandDrawingTest, ClockModuleTexts)
{
    WidgetCanvas canvas;
    canvas.topY = 100;
    for (AppLanguage language : { AppLanguage::en, AppLanguage::de }) {
        L10n::set(language);
        RecordingSurface surface;
        band->drawBandClock(*c, surface, canvas, 118);
        std::vector<QString> t = texts(surface);
        ASSERT_EQ(t.size(), 3u);
        // The context's time is 14:05, an afternoon hour, so a marker would appear here if the
        // format had kept one.
        EXPECT_FALSE(t[1].contains(QStringLiteral("PM"))) << t[1].toStdString();
        EXPECT_TRUE(t[1].contains(QStringLiteral("05"))) << t[1].toStdString();
        EXPECT_EQ(t[2], L(QStringLiteral("天气")));
        // Flush left, in the dimmest ink.
        auto calls = surface.callsOf(RecordingSurface::Kind::text);
        EXPECT_DOUBLE_EQ(calls[2].bounds.minX(), 0);
        EXPECT_EQ(calls[2].color.rgb(), DS::ink3().rgb());
    }
    L10n::set(AppLanguage::en);

    struct Case {
        std::optional<double> low, high;
        QString temps;
    };
    // One known end is enough for the range, with dashes for the missing one; with neither, the
    // current temperature stands alone.
    for (const Case& row : { Case { 10, 20, "10°-20°" }, Case { std::nullopt, 20, "--°-20°" },
             Case { std::nullopt, std::nullopt, "17°" } }) {
        WeatherNow now;
        now.temperature = 17;
        now.code = 0;
        now.low = row.low;
        now.high = row.high;
        sources->reading = now;
        RecordingSurface surface;
        band->drawBandClock(*c, surface, canvas, 118);
        EXPECT_EQ(texts(surface).back(), WeatherCode::text(0) + " " + row.temps);
        // With a reading the text starts 16 points in, whereas the bare label above is flush left.
        EXPECT_DOUBLE_EQ(surface.callsOf(RecordingSurface::Kind::text).back().bounds.minX(), 16);
    }
    // A temperature that is not a number goes through degrees().
    WeatherNow odd;
    // Low and high are unset, so the current temperature is the one shown. Converting NaN to an
    // integer is undefined in C++, so it has to be caught before any rounding to whole degrees.
    odd.temperature = std::nan("");
    sources->reading = odd;
    RecordingSurface surface;
    band->drawBandClock(*c, surface, canvas, 118);
    EXPECT_TRUE(texts(surface).back().endsWith(QStringLiteral("--°")));
}

// Writes the band with sample data to artefacts/band-default.png under the working directory. The
// one check is that the file could be saved; how the band looks is not compared with anything.
TEST_F(BandDrawingTest, RendersTheSwelledDefaultBand)
{
    band->restSwell(*c, 1);
    sources->list = { session("claude", SessionState::running), session("codex", SessionState::waiting) };
    testsupport::contextEdit(*c)->quotaLines = { reading(ProviderID::codex, 300, 35, { { 60, 10080, std::nullopt } }) };
    testsupport::contextEdit(*c)->providerName = QStringLiteral("Codex");
    QImage image(800 * 2, 140 * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // Moves x 380 to the left edge of the image, 40 points before the row's start at 420.
        painter.translate(-380, 0);
        QPainterSurface surface(painter, 918 - 780);
        painter.translate(0, -780 + 0);
        band->drawBand(*c, surface);
    }
    QString dir = QDir::current().filePath(QStringLiteral("artefacts"));
    QDir().mkpath(dir);
    EXPECT_TRUE(image.save(dir + QStringLiteral("/band-default.png")));
}

}

// The band and the clock's calendar card on screen at once read the time the same way in every locale:
// the band showed "3:18" while the calendar showed "3:18 PM".
struct ClockFormCase {
    const char* name;
    AppLanguage language;
    const char* region;
    const char* expected; // 15:18 in this locale's clock form
};

// GoogleTest finds this by the namespace of its argument, so it must stay beside the struct;
// without it a failing case is printed as raw bytes.
void PrintTo(const ClockFormCase& c, std::ostream* os)
{
    *os << c.name;
}

class BandAndCalendarClock : public BandDrawingTest, public ::testing::WithParamInterface<ClockFormCase> { };

// Draws the same moment, 15:18, in the band and in the clock widget's large form and looks for the
// band's text among the calendar's.
TEST_P(BandAndCalendarClock, ReadTheSameTime)
{
    const ClockFormCase& row = GetParam();
    L10nScope scope(row.language, QString::fromLatin1(row.region));
    const QDateTime at(QDate(2026, 3, 9), QTime(15, 18));
    testsupport::contextEdit(*c)->now = at;

    WidgetCanvas canvas;
    canvas.topY = 100;
    RecordingSurface bandSurface;
    band->drawBandClock(*c, bandSurface, canvas, 118);
    // Stops the test before the index below could run past the end.
    ASSERT_GE(texts(bandSurface).size(), 2u);
    const QString bandTime = texts(bandSurface)[1];

    ClockWidget clock(WidgetRegistry::fields(WidgetKind::clock));
    // The widget is drawn without the controller, so it needs a context of its own with the same
    // time.
    WidgetContext ctx;
    ctx.now = at;
    RecordingSurface calendar;
    clock.draw(calendar, WidgetCanvas { 0, 300, 1, 1, 1, 1, std::nullopt, 0 }, Placement::body, { 300, 300 }, ctx);
    const std::vector<QString> calendarTexts = texts(calendar);

    EXPECT_EQ(bandTime, QString::fromUtf8(row.expected));
    // Compares whole texts, so a calendar that drew "3:18 PM" in one piece would not match the
    // band's "3:18".
    EXPECT_NE(std::find(calendarTexts.begin(), calendarTexts.end(), bandTime), calendarTexts.end())
        << "the band reads " << bandTime.toStdString() << "; the calendar has none such";
    // Catches what the search above lets through: a calendar with the plain time in one place and
    // the time with PM in another.
    for (const QString& text : calendarTexts)
        EXPECT_FALSE(text.contains(QStringLiteral("PM")) && text.contains(QStringLiteral("3:18"))) << text.toStdString();
}

// The US, Taiwan and Korea rows expect the 12-hour form and the others the 24-hour form. English
// comes twice because the region, not the language, decides there.
INSTANTIATE_TEST_SUITE_P(Locales, BandAndCalendarClock,
    testing::Values(ClockFormCase { "EnglishUS", AppLanguage::en, "US", "3:18" },
        ClockFormCase { "EnglishGB", AppLanguage::en, "GB", "15:18" },
        ClockFormCase { "German", AppLanguage::de, "DE", "15:18" },
        ClockFormCase { "SimplifiedChinese", AppLanguage::zhHans, "CN", "15:18" },
        ClockFormCase { "TraditionalChinese", AppLanguage::zhHant, "TW", "3:18" },
        ClockFormCase { "Japanese", AppLanguage::ja, "JP", "15:18" },
        ClockFormCase { "Korean", AppLanguage::ko, "KR", "3:18" }),
    [](const testing::TestParamInfo<ClockFormCase>& info) { return std::string(info.param.name); });

// The quota module's lines and the focus module's label show whole in every language: "Claude 5 ho…" and
// "resets Today 5:…" were cut, and "Zum Starten klicken" ran past its module's edges.
class BandTextsWhole : public BandDrawingTest, public ::testing::WithParamInterface<AppLanguage> { };

// Two readings with two windows each give four candidates. All have a reset time, as that line is
// longer than a plan name and likelier to be cut.
TEST_P(BandTextsWhole, QuotaAndFocusLines)
{
    L10nScope scope(GetParam(), QStringLiteral("US"));
    const QDateTime now(QDate(2026, 3, 9), QTime(14, 5));
    testsupport::contextEdit(*c)->now = now;
    QuotaReading claude = reading(ProviderID::claude, 300, 24, { { 41, 10080, now.addDays(3) } });
    claude.snapshot->resetDate = now.addSecs(3 * 3600);
    QuotaReading codex = reading(ProviderID::codex, 300, 10, { { 60, 10080, now.addDays(5) } });
    codex.snapshot->resetDate = now.addSecs(2 * 3600 + 600);
    testsupport::contextEdit(*c)->quotaLines = { claude, codex };

    std::vector<TextCuts::Cut> cuts;
    // The listener holds the address of a local vector until it is cleared below. An ASSERT in
    // between could return early and leave it pointing at a dead object, so the checks wait until
    // after that.
    TextCuts::listen(&cuts);
    WidgetCanvas canvas;
    canvas.topY = 100;
    std::vector<QString> drawn;
    // Draws the chosen window and then steps to the next; four rounds show each candidate once and
    // come back to the first.
    for (std::size_t k = 0; k < band->bandQuotas(*c).size(); ++k) {
        RecordingSurface surface;
        band->drawBandQuota(*c, surface, canvas, 138);
        for (const QString& text : texts(surface))
            drawn.push_back(text);
        band->cycleBandQuota(*c);
    }
    RecordingSurface focus;
    band->drawBandFocus(*c, focus, canvas, 56);
    TextCuts::listen(nullptr);

    for (const TextCuts::Cut& cut : cuts)
        ADD_FAILURE() << "cut: " << cut.text.toStdString() << " -> " << cut.shown.toStdString();
    // Four candidates with three texts each. A missing line would otherwise pass unseen, since
    // text that is not drawn is not cut either.
    EXPECT_EQ(drawn.size(), 4u * 3u);
    for (const auto& call : focus.callsOf(RecordingSurface::Kind::text)) {
        // The label may overrun without being cut, so its edges are measured too: it has to lie
        // within the module's 56 points, give or take half a point.
        EXPECT_GE(call.bounds.minX(), -0.5) << call.text.toStdString();
        EXPECT_LE(call.bounds.minX() + measureText(call.text, call.font).width, 56.5) << call.text.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, BandTextsWhole,
    testing::Values(AppLanguage::zhHans, AppLanguage::zhHant, AppLanguage::en, AppLanguage::ja, AppLanguage::ko,
        AppLanguage::de),
    [](const testing::TestParamInfo<AppLanguage>& info) {
        // Test names may hold only letters, digits and underscores, so a hyphen in a language code
        // has to be replaced.
        return AppLanguages::rawValue(info.param).replace(u'-', u'_').toStdString();
    });
