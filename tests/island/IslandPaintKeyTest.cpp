#include "IslandFixture.h"
#include "MotionFakes.h"
#include "foundation/ReduceMotion.h"
#include "island/Band.h"
#include "island/IslandBand.h"
#include "island/IslandCat.h"
#include "island/IslandEditorPart.h"
#include "island/IslandGeometry.h"
#include "island/IslandLayout.h"
#include "island/IslandNotices.h"
#include "island/IslandView.h"
#include "island/PagelessSources.h"
#include "island/PaintKeyHasher.h"
#include "island/WidgetPalette.h"
#include "widgets/LayoutStore.h"
#include "support/WidgetAreaEdits.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

class BandDefaults {
public:
    explicit BandDefaults(UserDefaults& defaults) { Band::useDefaults(&defaults); }
    ~BandDefaults() { Band::useDefaults(nullptr); }
};

class ReduceMotionGuard {
public:
    explicit ReduceMotionGuard(std::optional<bool> value) { ReduceMotion::setForced(value); }
    ~ReduceMotionGuard() { ReduceMotion::setForced(std::nullopt); }
};

// A widget whose revision, animation and hover region the test sets.
class KeyedWidget final : public IslandWidget {
public:
    explicit KeyedWidget(const WidgetFields& fields)
        : IslandWidget(fields)
    {
    }
    std::int64_t rev = 0;
    bool animating = false;
    int region = 0;
    int animatingAsked = 0;

    QString title() const override { return QStringLiteral("k"); }
    double bodyHeight(double, double, const WidgetContext&) override { return 10; }
    void draw(Surface&, const WidgetCanvas&, Placement, SizeF, const WidgetContext&) override { }
    bool isAnimating(Placement, const WidgetContext&) override
    {
        ++animatingAsked;
        return animating;
    }
    int hoverRegion(PointF, Placement, SizeF, const WidgetContext&) override { return region; }
    std::int64_t revision() const override { return rev; }
};

class CountingMusic final : public NowPlayingSource {
public:
    bool playing = false;
    qint64 rev = 0;
    std::optional<MusicChoice> current() override { return std::nullopt; }
    bool isPlaying() const override { return playing; }
    qint64 revision() const override { return rev; }
    QImage icon(MusicPlayerID) override { return {}; }
    void activate(MusicPlayerID) override { }
};

class FakeKeySources final : public LoneBandSources {
public:
    CountingMusic musicSource;
    std::map<WidgetKind, std::unique_ptr<KeyedWidget>> widgets;
    int musicAsked = 0;

    KeyedWidget& make(WidgetKind kind)
    {
        auto& slot = widgets[kind];
        if (!slot)
            slot = std::make_unique<KeyedWidget>(WidgetRegistry::fields(kind));
        return *slot;
    }
    NowPlayingSource* music() override
    {
        ++musicAsked;
        return &musicSource;
    }
    IslandWidget* widget(WidgetKind kind) override
    {
        auto it = widgets.find(kind);
        return it == widgets.end() ? nullptr : it->second.get();
    }
};

class IslandPaintKeyTest : public ::testing::Test, public IslandFixture {
protected:
    BandDefaults scope { defaults };
    std::shared_ptr<FakeKeySources> sources = std::make_shared<FakeKeySources>();
    std::shared_ptr<IslandBand> band = std::make_shared<IslandBand>(sources);
    // The real motion over widgets that animate when a test says.
    std::shared_ptr<FakeMotionSources> motionSources = std::make_shared<FakeMotionSources>();
    std::shared_ptr<IslandMotion> motion = std::make_shared<IslandMotion>(motionSources);
    std::unique_ptr<IslandController> c;
    // The wall clock, seconds since 1970.
    double wall = 1'800'000'000;

    void SetUp() override
    {
        IslandController::Environment parts = env();
        parts.geometry = std::make_shared<IslandGeometry>(std::make_shared<PagelessGeometrySources>());
        parts.band = band;
        parts.motion = motion;
        parts.wallClock = [this] { return wallMsecs(); };
        c = island(parts, nullptr, screen(982));
    }
    qint64 wallMsecs() const { return qint64(std::llround(wall * 1000)); }
    // The wall clock set to `seconds`, read at once as a minute's timer would at its turn.
    void setWall(double seconds)
    {
        wall = seconds;
        c->readings().startWallClock([this] { return wallMsecs(); });
    }
    testsupport::NoSessionArea& sessions() { return sessionsOf(*c); }
    // The open island's highlight fully shown over `hover`, the pointer at `at`: the input follows the
    // target and its fade-in runs its course.
    void showHover(const IslandHover& hover, PointF at)
    {
        c->input().followHover(*c, hover, at);
        uptime += 1;
    }
    PaintKey key() { return band->paintKey(*c); }

    void advance(double seconds)
    {
        uptime += seconds;
        media->advance(seconds);
        setWall(wall + seconds);
    }

    Piece piece(std::uint32_t id, SessionState state)
    {
        Piece p;
        p.id = id;
        p.state = state;
        p.pill = state;
        p.elapsed = 12.25;
        return p;
    }
};

TEST_F(IslandPaintKeyTest, IdleFramesGiveEqualKeysAndTheMinuteChangesThemOnce)
{
    setWall(1'800'000'000 + 30); // 30 s into a minute
    PaintKey first = key();
    int changes = 0;
    PaintKey last = first;
    for (int i = 0; i < 100; ++i) {
        advance(0.5); // 50 s in all: one minute boundary
        PaintKey next = key();
        changes += next != last;
        last = next;
    }
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(first.values, last.values);
    EXPECT_EQ(first.values.size(), 25u) << "the island's 25 values; no widget springs and no palette tiles";
}

// The key moves with the minute the picture shows, not with the live clock: between the clock's turn
// and the readings' timer a frame would otherwise see a key move that nothing asked for, and the
// frame the timer asks would find the key as it was and leave the old minute drawn.
TEST_F(IslandPaintKeyTest, TheKeyMovesWithTheMinuteThePictureShows)
{
    setWall(1'800'000'000 + 59.5);
    c->tickBody();
    const PaintKey before = key();
    wall += 1; // the clock has turned; its timer has not run yet
    EXPECT_EQ(key(), before);
    EXPECT_FALSE(c->requests().asked().has(Need::readings));
    setWall(wall);
    EXPECT_TRUE(c->requests().asked().has(Need::readings)) << "the minute's turn asks its frame";
    EXPECT_NE(key(), before);
}

TEST_F(IslandPaintKeyTest, APressedTileMovesTheKeyUntilItsFadeAndSpringsSettle)
{
    testsupport::EnvGuard xdg { "XDG_DATA_HOME", dir.file("share") };
    LayoutStore::reset();
    auto editorPart = std::make_shared<IslandEditorPart>(std::make_shared<LayoutStoreLayout>(defaults));
    auto editBand = std::make_shared<IslandBand>(sources);
    IslandController::Environment parts = env();
    parts.geometry = std::make_shared<IslandGeometry>(std::make_shared<PagelessGeometrySources>());
    parts.layout = std::make_shared<IslandLayout>(std::make_shared<PagelessLayoutSources>());
    parts.band = editBand;
    parts.widgets = editorPart;
    std::unique_ptr<IslandController> editing = island(parts, nullptr, screen(982));
    editing->open().snapTo(1);
    editing->open().requestOpen(editing->open().openIntent(), editing->now());
    auto frame = [&] {
        advance(1.0 / 60);
        editing->layout().refreshLayout(*editing);
        editing->layout().stepLayout(*editing, 1.0 / 60);
        editing->editor().stepEdit(1.0 / 60);
        return editBand->paintKey(*editing);
    };
    editing->editor().enterEdit(false, QStringLiteral("menu"));
    for (int i = 0; i < 40; ++i)
        frame();
    LayoutEditor& editor = editing->editor();
    PaintKey rest = frame();
    EXPECT_EQ(frame(), rest) << "a palette at rest keeps the key";
    // Every tile brings its place and its fade.
    EXPECT_EQ(rest.values.size(), 25u + 3 * editor.palette().tiles().size());

    // The first tile pressed and released without a move: it leaves, comes back at once and fades in,
    // the others slide away and back. Every frame of that changes the key until all rest again.
    WidgetKind first = editor.palette().paletteKinds().front();
    RectF tile = WidgetPalette::toView(editor.palette().card(), editor.palette().tiles().at(first).current());
    editor.editMouseDown({ tile.midX(), tile.midY() });
    for (int i = 0; i < 6; ++i)
        frame();
    editor.editMouseUp({ tile.midX(), tile.midY() });
    PaintKey last = frame();
    int changes = 0;
    int frames = 0;
    for (; frames < 120; ++frames) {
        PaintKey next = frame();
        if (next == last)
            break;
        ++changes;
        last = next;
    }
    EXPECT_GE(changes, 5) << "the 0.12 s fade alone spans several frames";
    EXPECT_LT(frames, 120) << "the key settles";
    EXPECT_EQ(last.values, rest.values) << "back where it started";
    EXPECT_EQ(editor.palette().fades().at(first).value(editing->now()), 1);
    LayoutStore::reset();
}

TEST_F(IslandPaintKeyTest, PlacedWidgetRevisionsCountAndUnplacedOnesDoNot)
{
    KeyedWidget& clock = sources->make(WidgetKind::clock);
    KeyedWidget& weather = sources->make(WidgetKind::weather);
    testsupport::resultEdit(*c)->placements = { { WidgetKind::clock, Placement::body } };
    PaintKey before = key();
    weather.rev = 5;
    EXPECT_EQ(key(), before) << "weather is not placed";
    clock.rev = 1;
    EXPECT_NE(key(), before);

    // The same widgets in other places give the same key; revisions enter by raw value, not by cell.
    weather.rev = 2;
    testsupport::resultEdit(*c)->placements = { { WidgetKind::clock, Placement::body }, { WidgetKind::weather, Placement::leftEar } };
    PaintKey a = key();
    testsupport::resultEdit(*c)->placements = { { WidgetKind::weather, Placement::body }, { WidgetKind::clock, Placement::rightEar } };
    EXPECT_EQ(key(), a);
    // Swapping the two revisions is a different picture.
    std::swap(clock.rev, weather.rev);
    EXPECT_NE(key(), a);
}

TEST_F(IslandPaintKeyTest, TheMusicRevisionChangesTheKey)
{
    PaintKey before = key();
    sources->musicSource.rev = 7;
    EXPECT_NE(key(), before);
}

// A waiting row draws nothing that moves with time: the open island with one keeps its key as time passes,
// drawn open or previewed open, so it is not repainted whole 30 times a second.
TEST_F(IslandPaintKeyTest, AWaitingRowLeavesTheKeyAsTimePasses)
{
    {
        auto ctx = testsupport::contextEdit(*c);
        ctx->terminals.pieces = { piece(1, SessionState::waiting) };
        ctx->terminals.pieces[0].elapsed.reset();
    }
    for (bool preview : { false, true }) {
        SCOPED_TRACE(preview ? "previewed open" : "open");
        c->open().snapTo(preview ? 0 : 1);
        if (preview)
            c->motion().drawAsPreview(*c, 2);
        uptime = 1000.52;
        PaintKey before = key();
        for (int i = 0; i < 30; ++i) {
            uptime += 1.0 / 60;
            EXPECT_EQ(key(), before) << "frame " << i;
        }
    }
}

TEST_F(IslandPaintKeyTest, ElapsedSecondsCountOnlyWhileOpenAndTickingOnTheDetailPage)
{
    struct Case {
        const char* name;
        double progress;
        SessionState pill;
        double detailT;
        bool counts;
    };
    const std::vector<Case> cases {
        { "page open and running", 1, SessionState::running, 1, true },
        { "page sliding and waiting", 1, SessionState::waiting, 0.4, true },
        { "page open and done", 1, SessionState::done, 1, false },
        { "closed and running", 0, SessionState::running, 1, false },
        { "barely open", 0.9, SessionState::running, 1, false },
        // The list's digits repaint on their own as ticking texts.
        { "list and running", 1, SessionState::running, 0, false },
        { "list and waiting", 1, SessionState::waiting, 0, false },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        c->open().snapTo(row.progress);
        testsupport::contextEdit(*c)->terminals.detailT = row.detailT;
        testsupport::contextEdit(*c)->terminals.pieces = { piece(1, row.pill) };
        PaintKey a = key();
        testsupport::contextEdit(*c)->terminals.pieces[0].elapsed = 12.75; // the same whole second
        EXPECT_EQ(key().content, a.content);
        testsupport::contextEdit(*c)->terminals.pieces[0].elapsed = 13.1;
        EXPECT_EQ(key().content != a.content, row.counts);
    }
}

// Out of the key, a row's elapsed time still moves the row when its width changes: the place of the digits,
// the project's width and the items beside them are in the key; the digits' text alone is not.
TEST_F(IslandPaintKeyTest, WhatANewElapsedWidthMovesInTheListIsInTheKey)
{
    c->open().snapTo(1);
    testsupport::contextEdit(*c)->terminals.pieces = { piece(1, SessionState::running) };
    TerminalsPlace laid;
    BarPlace bar;
    bar.id = 1;
    bar.visible = true;
    bar.row.elapsed = QStringLiteral("59s");
    bar.row.elapsedX = 300;
    bar.row.projectW = 120;
    bar.row.pillFrame = RectF(170, 7, 50, 18);
    laid.bars = { bar };
    testsupport::resultEdit(*c)->terminals = laid;
    const PaintKey before = key();

    struct Case {
        const char* name;
        std::function<void(RowLayout&)> change;
        bool counts;
    };
    const Case cases[] = {
        { "the text alone", [](RowLayout& r) { r.elapsed = QStringLiteral("58s"); }, false },
        { "the digits' place", [](RowLayout& r) { r.elapsedX = 292; }, true },
        { "the project's width", [](RowLayout& r) { r.projectW = 110; }, true },
        { "the pill's place", [](RowLayout& r) { r.pillFrame.x = 160; }, true },
        { "the digits dropped for room", [](RowLayout& r) { r.elapsed.clear(); }, true },
        { "the host dropped for room", [](RowLayout& r) { r.host = QStringLiteral("box"); }, true },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        RowLayout changed = bar.row;
        row.change(changed);
        testsupport::resultEdit(*c)->terminals->bars[0].row = changed;
        EXPECT_EQ(key().content != before.content, row.counts);
    }
}

TEST_F(IslandPaintKeyTest, OrderOfInsertionAndTheSignOfZeroDoNotCount)
{
    const PaintKey none = key();
    sessions().lookNow.rowHover = { { 3, 0.5 }, { 1, 0.25 } };
    PaintKey a = key();
    EXPECT_NE(a.values, none.values) << "the rows' hover fades are read";
    sessions().lookNow.rowHover.clear();
    sessions().lookNow.rowHover[1] = 0.25;
    sessions().lookNow.rowHover[3] = 0.5;
    EXPECT_EQ(key(), a);

    c->input().placeAt(*c, 0.0);
    band->restScroll(*c, 0.0);
    PaintKey zero = key();
    c->input().placeAt(*c, -0.0);
    band->restScroll(*c, -0.0);
    EXPECT_EQ(key().content, zero.content);
}

TEST_F(IslandPaintKeyTest, ContentInputsChangeTheHash)
{
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const std::vector<Case> cases {
        { "a notice",
            [this]() {
                c->notices().follow(*c, { .notice = Notice { .id = QStringLiteral("n1") } });
            } },
        { "the cat", [this]() { c->cat().showState(*c, CatState::sleeping); } },
        { "editing", [this]() { enterEditMode(c->editor()); } },
        { "the hover",
            [this]() {
                c->input().followHover(*c, IslandHover { .target = std::uint32_t(4) }, { 0, 0 });
            } },
        { "a row title",
            [this]() {
                auto ctx = testsupport::contextEdit(*c);
                ctx->terminals.pieces = { Piece {} };
                ctx->terminals.pieces[0].title = QStringLiteral("x");
            } },
        { "an approval",
            [this]() {
                sessions().card = ApprovalView {};
                sessions().card->id = QStringLiteral("a");
            } },
        { "the quota note", [this]() { testsupport::contextEdit(*c)->quotaNote = QStringLiteral("note"); } },
    };
    const PaintKey base = key();
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const IslandNotices::NoticeState savedNotices = c->notices().state();
        const CatState savedCat = c->cat().catState();
        const WidgetContext savedContext = c->layout().context();
        const LayoutResult savedLayout = c->layout().result();
        const double height = IslandGeometry::panelSize(*c).height;
        row.change();
        EXPECT_NE(key().content, base.content);
        // An edit mode left at once (its tween stands where it started), and the panel it spread over
        // the screen back at its height.
        if (c->editor().editing()) {
            c->editor().endEdit(QStringLiteral("test"));
            c->geometry().setWindowHeight(*c, height);
        }
        sessions().card.reset();
        // A row's highlight goes at once when the row opens its detail page.
        if (c->input().hover()) {
            TerminalsPlace page;
            page.detail = DetailPlace {};
            testsupport::resultEdit(*c)->terminals = page;
            c->input().followHover(*c, std::nullopt, {});
        }
        c->notices().follow(*c, savedNotices);
        c->cat().showState(*c, savedCat);
        c->layout().takeContext(c->requests(), savedContext);
        c->layout().showResult(c->requests(), savedLayout);
        EXPECT_EQ(key(), base);
    }
    // The level display is the band's own.
    band->showLevel(*c, LevelKind::brightness, 0.5, false, 0.5, uptime);
    EXPECT_NE(key().content, base.content) << "the level display";
}

// What the island holds of the battery reaches the key: the reading, and the time left the battery
// widget draws beside it.
TEST_F(IslandPaintKeyTest, BatteryReadingsChangeTheHash)
{
    struct Case {
        const char* name;
        std::function<void(IslandReadings&)> change;
    };
    const std::vector<Case> cases {
        { "the battery", [](IslandReadings& r) { r.setBattery(BatteryStatus { 0.5, true }); } },
        { "the time to full", [](IslandReadings& r) { r.setBatteryTimes(BatteryTimes { 40, std::nullopt }); } },
        { "the time to empty", [](IslandReadings& r) { r.setBatteryTimes(BatteryTimes { std::nullopt, 95 }); } },
    };
    IslandReadings& readings = c->readings();
    const PaintKey base = key();
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        row.change(readings);
        EXPECT_NE(key().content, base.content);
        readings.setBattery(std::nullopt);
        readings.setBatteryTimes({});
        EXPECT_EQ(key(), base);
    }
}

// The close mode is read from the defaults once per write: each write reaches the very next key.
TEST_F(IslandPaintKeyTest, EachWriteOfTheCloseModeReachesTheNextKey)
{
    defaults.setString("island.closeMode", "leave");
    const std::int64_t leave = key().content;
    for (const char* mode : { "click", "leave", "click" }) {
        defaults.setString("island.closeMode", mode);
        EXPECT_EQ(key().content == leave, std::string(mode) == "leave") << mode;
        EXPECT_EQ(key().content == leave, std::string(mode) == "leave") << mode << ", again";
    }
}

TEST_F(IslandPaintKeyTest, TimesThatAreNoNumbersGiveTheSentinel)
{
    EXPECT_EQ(PaintKeyHasher::quantised(nan, 12), PaintKeyHasher::sentinel);
    EXPECT_EQ(PaintKeyHasher::quantised(inf, 15), PaintKeyHasher::sentinel);
    EXPECT_EQ(PaintKeyHasher::quantised(1e300, 15), PaintKeyHasher::sentinel);
    EXPECT_EQ(PaintKeyHasher::quantised(-1e300, 1), PaintKeyHasher::sentinel);
    EXPECT_EQ(PaintKeyHasher::quantised(2.5, 12), 30);
    EXPECT_EQ(PaintKeyHasher::quantised(-0.5, 1), -1);

    // Nothing here may convert out of range: a sanitizer build checks it.
    c->open().snapTo(1);
    testsupport::contextEdit(*c)->terminals.pieces = { piece(1, SessionState::waiting) };
    testsupport::contextEdit(*c)->terminals.pieces[0].elapsed = inf;
    band->restSwell(*c, nan);
    for (double t : { nan, inf, -inf, 1e300 }) {
        uptime = t;
        PaintKey a = key();
        PaintKey b = key();
        EXPECT_EQ(a.content, b.content);
    }
}

TEST_F(IslandPaintKeyTest, BandAnimatingAsksTheFirstMusicModuleAndVisibleWidgets)
{
    band->restSwell(*c, 1);
    defaults.setValue("band.items", nlohmann::json { "music", "w:clock:small", "music" });
    Band::useDefaults(&defaults);
    KeyedWidget& clock = sources->make(WidgetKind::clock);
    EXPECT_FALSE(band->bandAnimating(*c));
    sources->musicSource.playing = true;
    EXPECT_TRUE(band->bandAnimating(*c));
    sources->musicSource.playing = false;
    clock.animating = true;
    EXPECT_TRUE(band->bandAnimating(*c));
    {
        ReduceMotionGuard reduce(true);
        EXPECT_FALSE(band->bandAnimating(*c));
    }

    // The first music module is faded out; the later one is never looked at.
    clock.animating = false;
    sources->musicSource.playing = true;
    defaults.setValue("band.items", nlohmann::json { "sessions", "quota", "clock", "focus", "w:clock:small", "music",
                                                     "music" });
    Band::useDefaults(&defaults);
    band->restSwell(*c, 0.5);
    sources->musicAsked = 0;
    EXPECT_FALSE(band->bandAnimating(*c));
    EXPECT_EQ(sources->musicAsked, 1);

    // A widget module at alpha 0.01 or below is not asked.
    clock.animating = true;
    clock.animatingAsked = 0;
    EXPECT_FALSE(band->bandAnimating(*c));
    EXPECT_EQ(clock.animatingAsked, 0);

    // While band-animating, the band frame enters the values at 12 a second.
    band->restSwell(*c, 1);
    uptime = 1000.25;
    EXPECT_EQ(key().values[6], 12003);
}

// ---- The frame loop's use of the key ----

TEST_F(IslandPaintKeyTest, AnUnchangedKeyRepaintsOnlyAnimatedRectanglesFifteenTimesASecond)
{
    IslandView& view = *c->canvas();
    // The island held open at rest at the card the layout lays one widget out into; the widget animates
    // (4, 6, 20, 10) of its face, which is repainted grown by 2 on every side.
    // The panel may stay as high as it starts, so the island's top, which the canvas hangs from, stays.
    changeBehavior(*c, [](IslandBehavior& b) { b.maxHeightRatio = 1; });
    testsupport::modelEdit(*c)->body = { WidgetKind::usage };
    c->open().snapTo(1);
    c->open().requestOpen(c->open().openIntent(), c->now());
    c->open().holdUntil(uptime + 100, OpenHold::interaction);
    AnimatingWidget::animating = true;
    struct StillAfter {
        ~StillAfter() { AnimatingWidget::animating = false; }
    } still;
    c->tickBody();
    c->layout().snapShownFrames(*c);
    c->tickBody();
    const std::optional<PlacedCanvas> placed = c->geometry().widgetCanvas(*c, WidgetKind::usage, 1);
    ASSERT_TRUE(placed);
    ASSERT_EQ(placed->canvas.scaleX, 1);
    const RectF face = placed->canvas.rect({ 4, 6, 20, 10 }).insetBy(-2, -2);
    ASSERT_EQ(c->canvas()->bounds().intersected(face), face);
    view.forgetRequests();
    int rects = 0;
    for (int i = 0; i < 60; ++i) { // one second at 60 frames
        advance(1.0 / 60);
        view.forgetRequests();
        c->tickBody();
        if (view.requestCount() > 0) {
            EXPECT_EQ(view.requestedArea(), face);
            // The animation's next frame was asked for by the one before, whichever side of the
            // frame's time the division lands on.
            EXPECT_TRUE(c->lastNeeds().has(Need::widgets)) << "frame " << i;
            ++rects;
        }
    }
    EXPECT_GE(rects, 14);
    EXPECT_LE(rects, 16);
}

TEST_F(IslandPaintKeyTest, DragsGhostsAndTheEditTweenRepaintEveryFrame)
{
    struct Case {
        const char* name;
        std::function<void(LayoutEditor&)> set;
    };
    // The drag and the ghost are made once the edit mode has faded in, so its tween does not run.
    auto settledEditMode = [this](LayoutEditor& editor) {
        enterEditMode(editor);
        for (int i = 0; i < 60; ++i) {
            advance(1.0 / 60);
            c->tickBody();
        }
    };
    const std::vector<Case> cases {
        { "a drag",
            [&](LayoutEditor& editor) {
                settledEditMode(editor);
                pressAPaletteTile(editor);
            } },
        // A tile carried off the palette and dropped far from the island leaves a ghost.
        { "ghosts",
            [&](LayoutEditor& editor) {
                settledEditMode(editor);
                pressAPaletteTile(editor);
                editor.editMouseDragged({ 5, 5 });
                editor.editMouseUp({ 5, 5 });
                ASSERT_EQ(editor.ghostCount(), 1);
            } },
        { "the edit tween", [](LayoutEditor& editor) { enterEditMode(editor); } },
    };
    IslandView& view = *c->canvas();
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        c->tickBody();
        row.set(c->editor());
        int full = 0;
        for (int i = 0; i < 5; ++i) {
            advance(1.0 / 60);
            view.forgetRequests();
            c->tickBody();
            full += view.requestCount() > 0;
        }
        EXPECT_EQ(full, 5);
        c->editor().endEdit(QStringLiteral("test"));
        advance(1);
        c->tickBody();
    }
}

TEST_F(IslandPaintKeyTest, TheNextFullRepaintCoversWhatTheLastOneDrew)
{
    IslandView& view = *c->canvas();
    c->tickBody();
    RectF first = c->frame().lastDirty;
    ASSERT_FALSE(first.isEmpty());
    c->clearOnNextRepaint(RectF(5, 5, 10, 10));
    // A notice still held, so the frame keeps it.
    c->notices().follow(*c, { .notice = Notice { .id = QStringLiteral("n") }, .heldUntil = 1e9 });
    view.forgetRequests();
    c->tickBody();
    EXPECT_TRUE(view.requestedArea().contains(PointF(6, 6)));
    // This frame's area and the last one, asked for apart so the room between them is not repainted.
    EXPECT_EQ(view.requestCount(), 2);
}

TEST_F(IslandPaintKeyTest, AClosedIdleIslandRepaintsOnceAMinute)
{
    IslandView& view = *c->canvas();
    setWall(1'800'000'000 + 0.5);
    c->tickBody();
    int invalidations = 0;
    for (int i = 0; i < 6000; ++i) { // ten minutes at 10 frames a second
        advance(0.1);
        view.forgetRequests();
        c->tickBody();
        invalidations += view.requestCount() > 0;
    }
    EXPECT_EQ(invalidations, 10);
}

}

// A running row's breath changes on every frame; its dot and badge repaint as the terminals widget's
// animated rectangles, so the key stays as it is while only the breath moves.
TEST_F(IslandPaintKeyTest, RunningBreathLeavesTheKey)
{
    testsupport::contextEdit(*c)->terminals.pieces = { piece(1, SessionState::running) };
    c->open().snapTo(1);
    testsupport::contextEdit(*c)->terminals.breath = 0.45;
    PaintKey before = key();
    testsupport::contextEdit(*c)->terminals.breath = 1;
    EXPECT_EQ(key(), before);
}
