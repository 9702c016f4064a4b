#include "island/Band.h"
#include "island/DebugMenu.h"
#include "island/IslandLayout.h"
#include "island/InputFakes.h"
#include "island/IslandFixture.h"
#include "island/IslandGeometry.h"
#include "island/IslandPanel.h"
#include "island/IslandView.h"
#include "island/IslandWidgetText.h"
#include "island/PagelessSources.h"
#include "widgets/WidgetEditorRequest.h"
#include "support/WidgetAreaEdits.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// The island in c is built from the parts in fakes, and the tests look into the same parts
// afterwards. A test that replaces fakes or its input must build c again, because input() reads
// fakes.input and would otherwise return an input the island was not built with.
class IslandInputTest : public ::testing::Test, public IslandFixture {
public:
    void SetUp() override { c = island(fakes.parts(env())); }
    IslandInput& input() { return *fakes.input; }
    // The screen point (y up) over a view point of the island's panel.
    PointF screenAt(PointF view)
    {
        // Screen and view differ by a plain shift, so the view point over the screen's (0, 0) is
        // the whole shift and taking it off goes back. With a shift of (0, -64), view (756, 1036)
        // is screen (756, 1100). A panel that changes its height changes the shift, so a screen
        // point worked out earlier then lies over another view point.
        PointF origin = c->canvasPoint({ 0, 0 });
        return { view.x - origin.x, view.y - origin.y };
    }

    // Opens the island without waiting: snapTo sets how far it is open and requestOpen makes it
    // want to stay so. Handing back the intent it already has leaves the reason for being open as
    // it was. The shape covers x 456 to 1056 and y 653 to 1053, which the press points of the
    // tests rely on.
    void open()
    {
        c->open().snapTo(1);
        c->open().requestOpen(c->open().openIntent(), c->now());
        openShapeAt(*c, { 456, 653, 600, 400 });
    }

    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test. Leading spaces count, as the press chain indents its lines. The lines keep the order
    // of the log, so back() is the newest, and a caller using back() needs at least one match.
    std::vector<std::string> linesStartingWith(const std::string& prefix)
    {
        std::vector<std::string> out;
        for (const std::string& line : logLines()) {
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line);
        }
        return out;
    }

    // The level display dragged, as a press on it begins.
    void dragLevel() { fakes.band->beginLevelDrag(*c, LevelKind::volume, 0.5, false, c->now()); }

    // Declared before c, so the island is destroyed first, while this fixture still holds the
    // parts it was built from.
    InputParts fakes;
    std::unique_ptr<IslandController> c;
    // Where a case of a press table presses instead of its own point.
    std::optional<PointF> pressAt;
};

// The press chain on a closed and on a half-open island: the first taker wins.
TEST_F(IslandInputTest, PressChainFirstTakerWins)
{
    // lastLine is the newest log line after the press, its indent included. opens is whether the
    // island wants to be open afterwards, which the setup may have brought about before the press.
    struct Case {
        const char* name;
        std::function<void(IslandInputTest&)> setup;
        PointF at;
        std::string lastLine;
        bool opens;
    };
    // Lies on the closed island and also in the shape of the half-open case, which covers x 656 to
    // 856 and y 1015 to 1053.
    PointF inside { 756, 1030 };
    std::vector<Case> cases {
        { "click on the closed island opens it", [](IslandInputTest&) {}, inside, "  click on closed island -> open",
            true },
        { "half-open island only logs",
            [](IslandInputTest& t) {
                // The open frame is the closed island's, so the half-open island stands where it was.
                t.c->motion().jumpShape(*t.c, { 656, 1015, 200, 38 });
                // Partly open and wanting to open is an island on its way. The request here
                // already makes opens true, so for this case the log line is what shows that the
                // press was ignored.
                t.c->open().snapTo(0.4);
                t.c->open().requestOpen(t.c->open().openIntent(), t.c->now());
            },
            inside, "  ignored: island not open (t=0.4)", true },
        { "click expansion off", [](IslandInputTest& t) { changeBehavior(*t.c, [](IslandBehavior& b) { b.clickExpand = false; }); }, inside,
            "  ignored: island not open (t=0.0)", false },
        { "the level display takes it first",
            [](IslandInputTest& t) {
                t.fakes.band->noteSystemLevel(*t.c, { LevelKind::volume, 0.5f, false, 0.4f });
                t.pressAt = IslandBand::levelFrame(*t.c).center();
            },
            inside, "level scrub begin volume", false },
        { "the band takes it before click-open",
            [](IslandInputTest& t) {
                Band::setItems({ { BandItem::Kind::focus } });
                t.fakes.band->restSwell(*t.c, 1);
                const PointF origin = IslandBand::bandRowOrigin(*t.c);
                // The press goes to the middle of the first band item. Its left edge counts from
                // the row's origin, and that origin is the top of the row in y-up points, so half
                // the scaled height is subtracted. The positions are asked for after restSwell, so
                // they belong to the swollen band.
                const double left = t.fakes.band->bandLefts(*t.c, origin.x).front();
                t.pressAt = PointF { origin.x + left + Band::widths().front() / 2,
                    origin.y - IslandBand::moduleHeight * Band::scale() / 2 };
            },
            inside, "band click focus -> pause", false },
        { "outside the island nothing opens", [](IslandInputTest&) {}, { 100, 1030 },
            "  ignored: island not open (t=0.0)", false },
    };
    Band::useDefaults(&defaults);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        fakes = InputParts();
        c = island(fakes.parts(env()));
        // The log file outlasts the island of a case. Left in place, it could let a press that
        // wrote nothing pass on an earlier case's line, as several cases expect the same text.
        std::filesystem::remove(dir.file("home/bright-moor/selftest/input.log"));
        pressAt.reset();
        k.setup(*this);
        input().mouseDown(*c, pressAt.value_or(k.at));
        std::vector<std::string> lines = logLines();
        if (k.lastLine.empty())
            EXPECT_TRUE(lines.empty());
        else
            EXPECT_EQ(lines.empty() ? std::string() : lines.back(), k.lastLine);
        // The state is checked beside the log line because two cases with the same line could
        // still differ in whether the island was asked to open.
        EXPECT_EQ(c->open().wantsOpen(), k.opens);
        if (k.opens)
            EXPECT_EQ(c->open().openIntent().source, IslandOpenIntent::Source::click);
    }
    // Band is set through static functions and so outlives the test, while the defaults belong to
    // this fixture. The pointer has to be taken back before the fixture goes.
    Band::useDefaults(nullptr);
}

// The row learns of the press on the way down, but its page opens only on the release. A move of 2
// points still counts as a click and opens row 7, while 4 points is past the limit of three and
// opens nothing.
TEST_F(IslandInputTest, ARowOpensItsDetailPageOnlyWhenThePressStaysWithinThreePoints)
{
    struct Case {
        double move;
        bool opens;
    };
    for (Case k : { Case { 2, true }, Case { 4, false } }) {
        SCOPED_TRACE(k.move);
        fakes = InputParts();
        c = island(fakes.parts(env()));
        open();
        fakes.sessions->rows = { { { 500, 900, 300, 40 }, 7 } };
        input().mouseDown(*c, { 600, 920 });
        ASSERT_TRUE(input().normalPress());
        EXPECT_EQ(fakes.sessions->rowPresses, std::vector<std::uint32_t> { 7 });
        input().mouseDragged(*c, { 600 + k.move, 920 });
        input().mouseUp(*c, { 600 + k.move, 920 });
        EXPECT_EQ(fakes.sessions->details, k.opens ? std::vector<std::uint32_t> { 7 } : std::vector<std::uint32_t> {});
        EXPECT_FALSE(input().normalPress());
        EXPECT_GE(fakes.sessions->rowReleases, 1) << "the row press is let go either way";
    }
    EXPECT_EQ(linesStartingWith("  press").back(), "  press widget=- row=7");
}

TEST_F(IslandInputTest, AWidgetLiftsPastThreePointsButNotTheTerminalsUnderTheirDetailPage)
{
    open();
    // A canvas is placed by its top left corner with y up, so the weather covers x 500 to 700 and
    // y 700 to 800 and the press at (600, 750) hits its middle. The terminals lie beside it from x
    // 760.
    placeCanvas(*c, WidgetKind::weather, 500, 800, { 200, 100 }, Placement::body);
    placeCanvas(*c, WidgetKind::terminals, 760, 800, { 200, 100 }, Placement::body);
    input().mouseDown(*c, { 600, 750 });
    // Half a point past the limit, so this single move both lifts the widget and marks the drag as
    // started.
    input().mouseDragged(*c, { 603.5, 750 });
    // The editor lifted the widget where the press went down and moved it to the pointer. The edit mode
    // it entered grew the panel to the screen's height, 64 points more, and the geometry moved the stored
    // points with it.
    const std::optional<DragState>& drag = c->editor().drag;
    ASSERT_TRUE(drag);
    EXPECT_EQ(drag->kind, WidgetKind::weather);
    EXPECT_TRUE(drag->started);
    EXPECT_EQ(drag->down, (PointF { 600, 750 + 64 }));
    EXPECT_EQ(drag->pointer, (PointF { 603.5, 750 + 64 }));
    EXPECT_TRUE(c->editor().editing());
    c->editor().endEdit(QStringLiteral("test"));

    // With a detail page open the terminals stay where they are. The 10 points moved would lift
    // another widget, yet neither a drag nor the edit mode begins.
    fakes.sessions->page = 3;
    input().mouseDown(*c, { 800, 750 });
    input().mouseDragged(*c, { 810, 750 });
    EXPECT_FALSE(c->editor().drag);
    EXPECT_FALSE(c->editor().editing());

    // No placed widget reaches down to y 600, so the move passes the limit but finds nothing to
    // lift and is only logged.
    input().mouseDown(*c, { 600, 600 });
    input().mouseDragged(*c, { 620, 600 });
    EXPECT_EQ(linesStartingWith("  drag on").back(), "  drag on empty island area, nothing to lift");
}

TEST_F(IslandInputTest, AHeldButtonNeverDragsAndItsReleaseGoesToTheSessionArea)
{
    open();
    // The button covers x 600 to 660 and y 700 to 724. The press at 620 is on it and the release
    // at 700 is off it, and the input has to hand over that release point all the same.
    fakes.sessions->buttons = { { { 600, 700, 60, 24 }, IslandButton::of(IslandButton::Kind::approve) } };
    input().mouseDown(*c, { 620, 710 });
    ASSERT_EQ(fakes.sessions->held, IslandButton::of(IslandButton::Kind::approve));
    EXPECT_FALSE(input().normalPress()) << "the button took the press";
    // 80 points is far past the distance that lifts a widget, so it is the held button that
    // prevents the drag and not a move too short to count.
    input().mouseDragged(*c, { 700, 710 });
    EXPECT_FALSE(c->editor().drag) << "a pressed button never becomes a drag";
    input().mouseUp(*c, { 700, 710 });
    EXPECT_FALSE(fakes.sessions->held);
    EXPECT_EQ(fakes.sessions->released, (std::vector<std::optional<PointF>> { PointF { 700, 710 } }))
        << "the session area decides at the release point whether the button acts";
    EXPECT_EQ(fakes.sessions->details, std::vector<std::uint32_t> {}) << "the release goes nowhere else";
}

TEST_F(IslandInputTest, WidgetClicksReachTheWidgetInItsOwnPoints)
{
    open();
    // Origin at x 100, top at 500, half scale: 10 right and 5 below is (20, 10).
    EXPECT_EQ(IslandInput::widgetPoint(WidgetCanvas { 100, 500, 0.5, 0.5 }, { 110, 495 }), (PointF { 20, 10 }));
    // The open island at rest draws its widgets at full scale: 20 right and 10 below the origin is (20, 10).
    placeCanvas(*c, WidgetKind::weather, 500, 800, { 300, 200 }, Placement::body);
    // Pressed and released at the same point, so it stays a click. A move past three points would
    // have lifted the widget into the editor instead.
    input().mouseDown(*c, { 520, 790 });
    input().mouseUp(*c, { 520, 790 });
    ASSERT_EQ(fakes.sources->clicks.size(), 1u);
    EXPECT_EQ(fakes.sources->clicks[0].local, (PointF { 20, 10 }));
    EXPECT_EQ(logLines().back(), "widget click weather at 20.0,10.0 handled=1");
    EXPECT_TRUE(askedRepaint(*c));
}

TEST_F(IslandInputTest, MusicClicksHitTheControlsInTheBodyAndOpenThePlayerInAnEar)
{
    open();
    fakes.sources->musicSource.choice = MusicChoice { MusicPlayerID::spotify, std::nullopt };
    // Widget-local controls of a 300 × 150 card: previous, play, next along y 100.
    fakes.sources->controls = { { MusicCommand::previous, { 100, 100, 20, 20 } },
        { MusicCommand::playPause, { 140, 100, 20, 20 } }, { MusicCommand::next, { 180, 100, 20, 20 } } };
    placeCanvas(*c, WidgetKind::music, 500, 900, { 300, 150 }, Placement::body);

    // 4 points below the next button still hits it (targets grow 6 points up and down).
    input().musicClick(*c, { 500 + 190, 900 - 124 });
    // The click at (690, 776) is (190, 124) on the card, whose top left is (500, 900). The next
    // control ends at y 120, and the 6 points added below carry its target to 126.
    EXPECT_EQ(logLines().back(), "music widget click next -> spotify");
    ASSERT_EQ(fakes.sources->commands.size(), 1u);
    EXPECT_EQ(fakes.sources->commands[0].first, MusicCommand::next);

    // The controls are still set and the click at (190, 110) is in the middle of next. In an ear
    // that no longer matters: the click opens the player and sends no command.
    testsupport::resultEdit(*c)->placements[WidgetKind::music] = Placement::rightEar;
    input().musicClick(*c, { 500 + 190, 900 - 110 });
    EXPECT_EQ(logLines().back(), "music widget click -> open spotify");
    EXPECT_EQ(fakes.sources->musicSource.activated, (std::vector { MusicPlayerID::spotify }));

    // Without a chosen player there is nothing to open or command, so the click is only logged.
    fakes.sources->musicSource.choice.reset();
    input().musicClick(*c, { 690, 790 });
    EXPECT_EQ(logLines().back(), "music widget click: no player");
}

TEST_F(IslandInputTest, ActivityDropClicks)
{
    fakes.band->restSplit(*c, 1);
    struct Case {
        const char* name;
        IslandActivityKind kind;
        bool approval;
        std::map<std::uint32_t, SessionState> rows;
        bool consumed;
    };
    std::vector<Case> cases {
        { "music without a player is consumed", IslandActivityKind::music, false, {}, true },
        { "pomodoro toggles", IslandActivityKind::pomodoro, false, {}, true },
        { "agent with an approval jumps to it", IslandActivityKind::agent, true, {}, true },
        { "agent without one jumps to the first busy row", IslandActivityKind::agent, false,
            { { 2, SessionState::done }, { 5, SessionState::running } }, true },
        { "agent with no busy row goes on down the chain", IslandActivityKind::agent, false,
            { { 2, SessionState::idle } }, false },
    };
    // Kept outside the loop because the checks after it measure from the drop of the last case.
    RectF drop;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The one drop beside the closed island, where the drawing lays it out.
        fakes.band->setPreviousSatellites(*c, { IslandActivityItem { k.kind, {} } });
        const std::vector<ActivityDrop> drops
            = fakes.drawing->activityDrops(*c, c->geometry().currentIsland(*c));
        ASSERT_EQ(drops.size(), 1u);
        drop = drops[0].rect;
        fakes.sessions->rowStates = k.rows;
        fakes.sessions->jumps.clear();
        fakes.sessions->approvalJumps = 0;
        fakes.sessions->sessionsByRow.clear();
        for (const auto& [row, state] : k.rows)
            fakes.sessions->sessionsByRow[row] = {};
        fakes.sessions->request = k.approval ? std::optional(ApprovalRequest {}) : std::nullopt;
        // Grown by 3 points: 2 points left of the drop still counts.
        const PointF beside { drop.minX() - 2, drop.midY() };
        EXPECT_TRUE(input().activityDropContains(*c, beside));
        EXPECT_EQ(input().clickActivityDrop(*c, beside), k.consumed);
    }
    // Counted over the whole table: the pomodoro case toggles once and no other kind of drop may
    // toggle it.
    EXPECT_EQ(fakes.sources->pomodoroToggles, 1);
    // One point past the 3 points by which a drop is grown, where the cases above clicked 2 points
    // away and hit.
    EXPECT_FALSE(input().activityDropContains(*c, { drop.minX() - 4, drop.midY() }));
    // With the split back at 0 the same drop takes nothing, even 10 points inside its left edge.
    fakes.band->restSplit(*c, 0);
    EXPECT_FALSE(input().activityDropContains(*c, { drop.minX() + 10, drop.midY() }))
        << "drops count only while split out";
}

TEST_F(IslandInputTest, AcceptsTable)
{
    // The closed island at (606, 900, 300, 153).
    fakes.geometrySources->closed = RectF { 606, 900, 300, 153 };
    // The clock placed away from the island and the palette, so the edit mode shows its remove badge
    // there; the palette offers every other kind.
    placeCanvas(*c, WidgetKind::clock, 100, 130, { 88, 88 }, Placement::body);
    auto placeClock = [](IslandInputTest& t) { testsupport::modelEdit(*t.c)->body = { WidgetKind::clock }; };
    placeClock(*this);
    // Measured while the clock is on the island, as in the editing cases, since the height goes
    // with the tiles offered. The palette's top is 10 points under the island's bottom at 900, so
    // it ends at 890 - h, and the case one point lower must miss.
    const double h = c->editor().palette().paletteHeight(520);
    c->editor().enterEdit(true, QStringLiteral("test"));
    // The badge is read from this first island and then pressed on the fresh ones of the loop.
    // Both place the clock with the same numbers, and they have to stay the same for the badge
    // point to fit.
    std::vector<RectF> badges = c->editor().badgeRects();
    ASSERT_EQ(badges.size(), 1u);
    const PointF badge { badges[0].midX(), badges[0].midY() };
    auto edit = [placeClock](IslandInputTest& t) {
        placeClock(t);
        t.c->editor().enterEdit(true, QStringLiteral("test"));
    };
    struct Case {
        const char* name;
        std::function<void(IslandInputTest&)> setup;
        PointF at;
        bool accepted;
    };
    // The island covers x 606 to 906 and y 900 to 1053. The palette is centred on 756 and 520
    // wide, so it runs from x 496 to 1016: 497 is on it and 495 is not. At y 895 the pointer is in
    // the 10 point gap between the two, and at 885 it is on the palette.
    std::vector<Case> cases {
        { "on the island", [](IslandInputTest&) {}, { 700, 950 }, true },
        { "beside a closed island", [](IslandInputTest&) {}, { 590, 950 }, false },
        { "anywhere during a widget drag",
            [placeClock](IslandInputTest& t) {
                placeClock(t);
                t.c->editor().beginDirectDrag(WidgetKind::clock, { 110, 100 }, { 110, 100 });
                ASSERT_TRUE(t.c->editor().dragging());
            },
            { 5, 5 }, true },
        { "anywhere during a sideways drag",
            [](IslandInputTest& t) {
                // A sideways drag starts only with this setting on. The defaults belong to the
                // fixture and not to the case, so it stays on for the cases that follow, none of
                // which presses the island.
                t.defaults.setBool("island.horizontalDrag", true);
                ASSERT_TRUE(t.input().beginHorizontalDrag(*t.c, { 700, 950 }));
            },
            { 5, 5 }, true },
        { "anywhere while the level display is scrubbed", [](IslandInputTest& t) { t.dragLevel(); }, { 5, 5 }, true },
        { "palette 5 points below while editing", edit, { 756, 895 }, false },
        { "palette 15 points below while editing", edit, { 756, 885 }, true },
        { "palette is 520 wide for a 300 point island", edit, { 756 - 259, 850 }, true },
        { "just past the palette's left edge", edit, { 756 - 261, 850 }, false },
        { "below the palette", edit, { 756, 900 - 10 - h - 1 }, false },
        { "a remove badge while editing", edit, badge, true },
        { "a remove badge outside the editor", placeClock, badge, false },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each case on a fresh island and input, its editor not yet entered.
        c.reset();
        // Only the input and the island are new. The other parts stay, among them the geometry
        // source with the closed rectangle set at the top, which every case needs.
        fakes.input = std::make_shared<IslandInput>(fakes.settings, fakes.sources);
        c = island(fakes.parts(env()));
        placeCanvas(*c, WidgetKind::clock, 100, 130, { 88, 88 }, Placement::body);
        // The band is shared by the cases, so the scrub begun in one of them is put away before
        // the next. While it runs, points anywhere are accepted, and the cases that expect false
        // would fail.
        fakes.band->hideLevel(*c);
        k.setup(*this);
        EXPECT_EQ(input().accepts(*c, k.at), k.accepted);
    }
}

// The server's input shape and the hit rule agree everywhere except on the outline's edge pixels.
TEST_F(IslandInputTest, InputRegionEqualsTheHitRuleAwayFromEdgePixels)
{
    // The island gets a geometry of its own here, so the outline being compared follows from the
    // open state, the layout size and the shape set below, not from the closed rectangle other
    // tests fix by hand.
    auto geometry = std::make_shared<IslandGeometry>(std::make_shared<PagelessGeometrySources>());
    InputParts real;
    IslandController::Environment parts = real.parts(env());
    parts.geometry = geometry;
    // The new variable has the name of the fixture's method and hides it from its own initializer
    // on, so the method has to be called through this.
    std::unique_ptr<IslandController> island = this->island(parts);
    island->open().snapTo(1);
    island->open().requestOpen(island->open().openIntent(), island->now());
    testsupport::resultEdit(*island)->width = 500;
    testsupport::resultEdit(*island)->height = 260;
    island->motion().jumpShape(*island, { 506, 0, 500, 260 });
    real.band->restSplit(*island, 1);
    // A split out drop and the level display join the open island, so the region has to cover
    // three separate shapes. The checks that each is really there keep the comparison from passing
    // on the island alone.
    real.band->setPreviousSatellites(*island, { IslandActivityItem {} });
    ASSERT_EQ(real.drawing->activityDrops(*island, island->geometry().currentIsland(*island)).size(), 1u);
    real.band->noteSystemLevel(*island, { LevelKind::volume, 0.5f, false, 0.4f });
    uptime += 0.5;
    ASSERT_TRUE(real.band->levelShown(*island));

    std::vector<RectF> region = real.input->acceptedRegion(*island);
    ASSERT_FALSE(region.empty());
    auto inRegion = [&](PointF p) {
        return std::any_of(region.begin(), region.end(), [&](const RectF& r) { return r.contains(p); });
    };
    IslandInput& in = *real.input;
    int compared = 0;
    // A grid of 227 rows with 356 points each, 80812 in all. The half added to both coordinates
    // puts each point in the middle of a pixel, away from the borders where rounding decides.
    for (double y = 600; y < 1053; y += 2) {
        for (double x = 400; x < 1112; x += 2) {
            PointF p { x + 0.5, y + 0.5 };
            bool here = in.accepts(*island, p);
            bool edge = false;
            // A point is at the edge when one of its four neighbours, a pixel away, gets the other
            // answer. There the whole-pixel region and the exact outline may differ, so the point
            // is left out.
            for (PointF d : { PointF { 1, 0 }, PointF { -1, 0 }, PointF { 0, 1 }, PointF { 0, -1 } })
                edge = edge || in.accepts(*island, { p.x + d.x, p.y + d.y }) != here;
            if (edge)
                continue;
            ++compared;
            ASSERT_EQ(inRegion(p), here) << "at " << p.x << "," << p.y;
        }
    }
    // Guards the skipping above: if a change made most points count as edges, the loop would
    // compare little and still pass.
    EXPECT_GT(compared, 50000);
}

TEST_F(IslandInputTest, OutsideClicksIgnoreSevenCases)
{
    PointF shelfPoint = screenAt({ 100, 100 });
    // A panel of 100 by 100 points centred on shelfPoint, so that the click lands well inside it.
    // It is shown once and stays up for all the cases.
    fakes.shelf->showAt(RectF { shelfPoint.x - 50, shelfPoint.y - 50, 100, 100 });
    struct Case {
        const char* name;
        std::function<void(IslandInputTest&)> setup;
        PointF screen;
    };
    PointF away = screenAt({ 100, 600 });
    std::vector<Case> cases {
        { "the self-test drives the pointer", [](IslandInputTest& t) { t.c->standInPointer().place(PointF {}); }, away },
        { "the menu is open", [](IslandInputTest& t) { t.input().noteMenuShown(*t.c, true); }, away },
        { "a widget drag runs",
            [](IslandInputTest& t) {
                testsupport::modelEdit(*t.c)->body = { WidgetKind::clock };
                t.c->editor().beginDirectDrag(WidgetKind::clock, { 110, 100 }, { 110, 100 });
            },
            away },
        { "the level display is dragged", [](IslandInputTest& t) { t.dragLevel(); }, away },
        { "nothing is open", [](IslandInputTest& t) { t.c->open().requestClose(CloseReason::scripted, t.c->now()); },
            away },
        { "inside the shelf panel", [](IslandInputTest&) {}, shelfPoint },
        { "on the island itself", [](IslandInputTest&) {}, screenAt({ 756, 1036 }) },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each case on a fresh island and input, beside the same shown shelf.
        c.reset();
        fakes.input = std::make_shared<IslandInput>(fakes.settings, fakes.sources);
        c = island(fakes.parts(env()));
        placeCanvas(*c, WidgetKind::clock, 100, 130, { 88, 88 }, Placement::body);
        fakes.band->hideLevel(*c);
        // Only the wish to be open is set, not how far the island is open. An outside click goes
        // by the wish, so without the exception a case sets up, the click would close this island.
        c->open().requestOpen(c->open().openIntent(), c->now());
        k.setup(*this);
        // Read after the setup because one case closes the island itself. The click then has to
        // leave it closed, not open.
        bool before = c->open().wantsOpen();
        input().outsideClick(*c, k.screen);
        EXPECT_EQ(c->open().wantsOpen(), before);
        // A close by an outside click sets this flag. It shows a click that was wrongly acted on
        // even where the island was closed already and wantsOpen could not change.
        EXPECT_FALSE(c->open().openIntent().suppressHoverUntilExit);
    }
}

TEST_F(IslandInputTest, AnOutsideClickClosesTheIslandAndEndsTheEditor)
{
    c->editor().enterEdit(true, QStringLiteral("test"));
    c->open().requestOpen(c->open().openIntent(), c->now());
    c->open().snapTo(1);
    // Two holds that would each keep the island open past the click. Closing on purpose has to
    // clear both, which the zeros below check.
    c->open().holdUntil(5000, OpenHold::interaction);
    c->open().holdUntil(5000, OpenHold::preview);
    ApprovalRequest request;
    request.id = "req-1";
    fakes.sessions->request = request;
    input().outsideClick(*c, screenAt({ 100, 600 }));
    EXPECT_FALSE(c->open().wantsOpen());
    // The second value suppresses hover until the pointer leaves. Without it, a pointer over the
    // island could open it again straight after the close.
    EXPECT_EQ(c->open().openIntent(), (IslandOpenIntent { IslandOpenIntent::Source::none, true }));
    EXPECT_EQ(c->open().runtimeDismissedApprovalID(), QStringLiteral("req-1"));
    EXPECT_EQ(c->open().interactionUntil(), 0);
    EXPECT_EQ(c->open().previewUntil(), 0);
    EXPECT_GE(fakes.sessions->holdReleases, 1) << "the detail page no longer holds the island";
    EXPECT_FALSE(c->editor().editing());
    std::vector<std::string> ended = linesStartingWith("edit-mode OFF");
    // Closing the island and leaving the edit mode happen in one click, but the editor must end
    // just once and name the click as the cause.
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].rfind("edit-mode OFF via outside-click", 0), 0u);

    // A press held on the open island goes with it, the long press it might have become too.
    open();
    // The press is not released before the click outside. Left standing, it could still turn into
    // a long press on an island that is already closing.
    input().mouseDown(*c, { 756, 1000 });
    ASSERT_TRUE(input().normalPress());
    ASSERT_TRUE(input().longPress());
    input().outsideClick(*c, screenAt({ 100, 600 }));
    EXPECT_FALSE(c->open().wantsOpen());
    EXPECT_FALSE(input().normalPress());
    EXPECT_FALSE(input().longPress());
}

TEST_F(IslandInputTest, MonitorsCloseOnAClickElsewhereAndFollowThePointer)
{
    c->open().requestOpen(c->open().openIntent(), c->now());
    c->window()->orderFront();
    input().installOutsideMonitor(*c);
    input().installOutsideMonitor(*c);
    EXPECT_EQ(fakes.sources->monitorsMade, 1) << "installing again changes nothing";
    ASSERT_TRUE(fakes.sources->monitor);

    // The monitor reports only the kind of event, and the place is read from the pointer. The
    // location therefore has to be set before each fire.
    pointer->state.location = screenAt({ 756, 1036 });
    fakes.sources->monitor->fire(PointerMonitor::Event::moved);
    EXPECT_FALSE(input().ignoresMouseEvents());
    fakes.sources->monitor->fire(PointerMonitor::Event::leftDown);
    EXPECT_TRUE(c->open().wantsOpen()) << "a click on the island is not an outside click";

    pointer->state.location = screenAt({ 100, 600 });
    // The right button closes the island just as the left one would. The monitor's presses are
    // judged by where they land, as the left press on the island showed.
    fakes.sources->monitor->fire(PointerMonitor::Event::rightDown);
    EXPECT_FALSE(c->open().wantsOpen());

    input().removeOutsideMonitor(*c);
    EXPECT_FALSE(input().outsideMonitorsInstalled());
}

TEST_F(IslandInputTest, AcceptanceIsLoggedOnlyOnAChangeAndNothingIsTakenWhileLocked)
{
    c->window()->orderFront();
    PointF onIsland = screenAt({ 756, 1036 });
    PointF beside = screenAt({ 300, 1036 });
    input().refreshMouseAcceptance(*c, beside, false);
    EXPECT_TRUE(logLines().empty()) << "the panel starts out ignoring the mouse";
    // The region describes where the island could take the mouse and is set even while the pointer
    // is beside it. Whether the mouse is ignored at the moment is kept apart from that.
    EXPECT_FALSE(c->window()->inputRegion().empty());
    input().refreshMouseAcceptance(*c, onIsland, false);
    input().refreshMouseAcceptance(*c, screenAt({ 760, 1037 }), false);
    input().refreshMouseAcceptance(*c, beside, false);
    EXPECT_EQ(logLines(),
        (std::vector<std::string> { "ignoresMouseEvents=0 mouse=756.0,1036.0 open=0.0 editing=0",
            "ignoresMouseEvents=1 mouse=300.0,1036.0 open=0.0 editing=0" }));
    // The pointer comes back onto the island after this, which changes whether the mouse is taken
    // but not the island's shape. The region depends on the shape, so the count must stand still.
    int builds = input().regionBuilds();
    input().refreshMouseAcceptance(*c, onIsland, false);
    EXPECT_EQ(input().regionBuilds(), builds) << "nothing changed, nothing rebuilt";

    // The pointer is on the island and was accepted a moment ago. Locking has to overrule that on
    // both sides, in the ignore flag and in the region given to the window.
    fakes.sources->locked = true;
    input().refreshMouseAcceptance(*c, onIsland, false);
    EXPECT_TRUE(input().ignoresMouseEvents());
    EXPECT_TRUE(c->window()->inputRegion().empty());

    fakes.sources->locked = false;
    c->window()->orderOut();
    input().refreshMouseAcceptance(*c, onIsland, false);
    EXPECT_TRUE(c->window()->inputRegion().empty()) << "a hidden panel takes nothing";
}

// The view's event entry: presses, drags and releases reach the input in view points with their log
// lines.
class IslandViewEntryTest : public IslandInputTest {
public:
    // Takes Qt's own coordinates, with y down from the top of the canvas. sendEvent delivers at
    // once and returns when the view has handled the event, so the log can be read right after it.
    void send(QEvent::Type type, QPointF qt, Qt::MouseButton button, Qt::MouseButtons buttons,
        Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QMouseEvent event(type, qt, c->canvas()->mapToGlobal(qt), button, buttons, modifiers);
        QCoreApplication::sendEvent(c->canvas(), &event);
    }
};

TEST_F(IslandViewEntryTest, APressThirtyOneDragsAndAReleaseGiveFiveLines)
{
    // The view turns Qt's y into its own by taking it from the canvas height, so Qt y 33 becomes
    // 1020 in the log lines. The expected lines hold only for this height.
    double h = c->canvas()->height();
    ASSERT_EQ(h, 1053);
    // A button over the whole open island: the press asks for it where it is, the release lets it go
    // there, and the press chain writes no line of its own.
    open();
    const IslandButton button { .kind = IslandButton::Kind::detailBack };
    fakes.sessions->buttons = { { RectF { 0, 0, 1512, 1053 }, button } };
    send(QEvent::MouseButtonPress, { 10, 33 }, Qt::LeftButton, Qt::LeftButton);
    // A move carries no button of its own, only the ones held. Of the 31 moves the 1st, 15th and
    // 30th are logged, which with the press and the release makes five lines. The 31st shows that
    // later moves do not each add one.
    for (int i = 1; i <= 31; ++i)
        send(QEvent::MouseMove, { 10.0 + i, 33 }, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, { 41, 33 }, Qt::LeftButton, Qt::NoButton);
    std::vector<std::string> lines = logLines();
    ASSERT_EQ(lines.size(), 5u);
    // The point is neither on the island nor accepted, and still the press is handled. The event
    // is sent straight to the canvas, so the window's input region has no say in it.
    EXPECT_EQ(lines[0],
        "down at=10.0,1020.0 open=1.0 editing=0 inIsland=0 accepts=0 ignores=1 key=0 active=0 winH=1053.0 drag=-");
    EXPECT_EQ(lines[1], "dragged#1 at=11.0,1020.0 editing=0 drag=-");
    EXPECT_EQ(lines[2], "dragged#15 at=25.0,1020.0 editing=0 drag=-");
    EXPECT_EQ(lines[3], "dragged#30 at=40.0,1020.0 editing=0 drag=-");
    EXPECT_EQ(lines[4].substr(0, 21), "up at=41.0,1020.0 ope");
    EXPECT_EQ(fakes.sessions->asked, (std::vector<PointF> { { 10, 1020 } }));
    EXPECT_EQ(fakes.sessions->released, (std::vector<std::optional<PointF>> { PointF { 41, 1020 } }))
        << "the session area performs the button when the release is still over it";
}

TEST_F(IslandViewEntryTest, ControlClickIsARightClick)
{
    // A started drag of the clock, which the press lines name.
    testsupport::modelEdit(*c)->body = { WidgetKind::clock };
    placeCanvas(*c, WidgetKind::clock, 100, 130, { 88, 88 }, Placement::body);
    c->editor().beginDirectDrag(WidgetKind::clock, { 110, 100 }, { 130, 100 });
    ASSERT_TRUE(c->editor().drag && c->editor().drag->started);
    // Starting the drag may write lines of its own, so only what is logged after this point is
    // compared.
    const std::size_t before = logLines().size();
    // Each opens the context menu of the edit mode the drag runs in; the self-test's timer closes it.
    DebugMenu::seconds() = 0.05;
    send(QEvent::MouseButtonPress, { 756, 20 }, Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
    // Set again for the second press, so that each menu has a time to close by and neither waits
    // for a user.
    DebugMenu::seconds() = 0.05;
    send(QEvent::MouseButtonPress, { 756, 20 }, Qt::RightButton, Qt::RightButton);
    std::vector<std::string> lines = logLines();
    lines.erase(lines.begin(), lines.begin() + std::ptrdiff_t(before));
    ASSERT_EQ(lines.size(), 6u);
    // Only the start of the line is compared, which leaves the exact y open, since the edit mode
    // may have changed the panel's height. Each press gives three lines: the press itself, the
    // menu opening and the menu closing.
    EXPECT_EQ(lines[0].substr(0, 21), "ctrl-down at=756.0,10");
    EXPECT_NE(lines[0].find(" inIsland=1 accepts=1 "), std::string::npos);
    EXPECT_NE(lines[0].find(" drag=clock*"), std::string::npos);
    EXPECT_EQ(lines[1], "  menu open");
    EXPECT_EQ(lines[2].substr(0, 14), "  menu closed ");
    EXPECT_EQ(lines[3].substr(0, 16), "right-down at=75");
    EXPECT_EQ(lines[4], "  menu open");
    EXPECT_EQ(lines[5].substr(0, 14), "  menu closed ");
}

TEST_F(IslandViewEntryTest, EventsAfterTheIslandIsGoneDoNothing)
{
    IslandView* view = c->canvas();
    // The view is still alive, as c holds on to it, but it has no island to pass events to. The
    // press must end in the view without reaching the session area or the log.
    c->canvas()->island = nullptr;
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(756, 20), view->mapToGlobal(QPointF(756, 20)), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &press);
    EXPECT_TRUE(fakes.sessions->asked.empty());
    EXPECT_TRUE(logLines().empty());
}

TEST_F(IslandInputTest, PointsFromTheScreensTopLeftAreViewPoints)
{
    // The panel hangs from the screen's top edge and is 1053 points high.
    EXPECT_EQ(IslandInput::fromTopLeft(*c, 756, 10), (PointF { 756, 1043 }));
    // Built beside the first island to show that the conversion uses the panel's own place: global
    // x 1512 less the screen's start is 0, and y 0 at the top is the panel's height of 1053. On
    // the first screen x is unchanged, so a forgotten shift would not show there.
    auto second = island(fakes.parts(env()), c.get(), screen(1117, 1512, QStringLiteral("HDMI-1")));
    // x is global: the second screen begins at 1512.
    EXPECT_EQ(IslandInput::fromTopLeft(*second, 1512, 0), (PointF { 0, 1053 }));
    EXPECT_EQ(IslandInput::toTopLeft(*second, { 0, 1053 }), (PointF { 1512, 0 }));
    EXPECT_EQ(IslandInput::toTopLeft(*c, { 756, 1043 }), (PointF { 756, 10 }));
}

// In-place text entry runs the widget area's own editor: the island holds open around it, and a press in
// another program, a press on the island beside the editor, closing the island or the editor's own
// Return ends it, each once, and only Return submits.
TEST_F(IslandInputTest, TextEntryRunsTheWidgetAreasEditorUntilSomethingEndsIt)
{
    // The island's own editor, over its own view in its panel, which is shown so it can take the keyboard.
    IslandWidgetText& text = *c->widgetArea().widgetText(*c);
    // The reference above belongs to this island, so unlike other tables this one keeps a single
    // island for all its cases and opens it again for each.
    c->window()->show();
    auto hasKeyboard = [&text] { return QApplication::focusWidget() == text.editor().text(); };
    std::vector<std::pair<QString, bool>> ended;
    // Gives a fresh request each time. Its onEnd records the text and whether it was submitted, so
    // an entry that ended twice would leave two records.
    auto request = [&ended] {
        WidgetEditorRequest r;
        r.kind = WidgetKind::todo;
        r.local = { 0, 0, 200, 20 };
        r.text = QStringLiteral("milk");
        r.onEnd = [&ended](const QString& t, bool submitted) { ended.push_back({ t, submitted }); };
        return r;
    };

    input().beginWidgetText(*c, request());
    EXPECT_FALSE(text.editor().active()) << "nothing while the island is not open";
    EXPECT_FALSE(input().editorMonitorInstalled());

    struct Case {
        const char* name;
        std::function<void(IslandInputTest&)> end;
        bool submitted;
        bool stillOpen;
    };
    // submitted is what onEnd must report and stillOpen whether the island stays open after it. A
    // press in another program ends only the entry, although the same press without an entry would
    // close the island.
    std::vector<Case> cases {
        { "a press in another program",
            [](IslandInputTest& t) {
                t.pointer->state = { t.screenAt({ 100, 300 }), true };
                t.fakes.sources->monitor->fire(PointerMonitor::Event::leftDown);
            },
            false, true },
        { "a press on the island beside the editor",
            [](IslandInputTest& t) {
                t.input().mouseDown(*t.c, { 900, 700 });
            },
            false, true },
        { "closing the island", [](IslandInputTest& t) { t.input().closeIsland(*t.c, true); }, false, false },
        { "Return in the editor",
            [&text](IslandInputTest& t) {
                // The key ends the entry inside the editor, without the input being called. The
                // input notices on its next sync, and without that call its monitor would still be
                // installed when the case is checked.
                QTest::keyClick(text.editor().text(), Qt::Key_Return);
                // The frame after the entry ended lets its monitor go.
                t.input().syncWidgetEditor(*t.c);
            },
            true, true },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ended.clear();
        open();
        placeCanvas(*c, WidgetKind::todo, 500, 920, { 300, 120 });
        // Open for no reason in particular, as a hover in progress would leave it.
        c->open().requestOpen(IslandOpenIntent {}, c->now());
        // The island was just opened with an empty intent, so the click found as the source
        // afterwards can only come from beginning the entry. That is what holds the island open
        // while the pointer is elsewhere.
        input().beginWidgetText(*c, request());
        ASSERT_TRUE(text.editor().active()) << "the widget area's editor takes the entry";
        EXPECT_EQ(c->open().openIntent().source, IslandOpenIntent::Source::click)
            << "the island holds open while typing";
        EXPECT_TRUE(input().outsideMonitorsInstalled());
        ASSERT_TRUE(input().editorMonitorInstalled());
        // Focus arrives through the event loop, so this handles events until the text view has it,
        // for at most ten seconds. The Return case needs it settled before it sends its key.
        EXPECT_TRUE(QTest::qWaitFor(hasKeyboard, 10000)) << "the editor has the keyboard";

        // The display reports presses on the island too; one in the text view only moves the caret.
        pointer->state = { screenAt({ 500, 900 }), true };
        fakes.sources->monitor->fire(PointerMonitor::Event::leftDown);
        EXPECT_TRUE(text.editor().active());

        k.end(*this);
        EXPECT_FALSE(text.editor().active());
        // Exactly one record is allowed, with the text unchanged. Closing the island and ending
        // the editor must not each report the end.
        EXPECT_EQ(ended, (std::vector<std::pair<QString, bool>> { { QStringLiteral("milk"), k.submitted } }));
        EXPECT_FALSE(input().editorMonitorInstalled()) << "the entry's monitor goes with it";
        EXPECT_FALSE(hasKeyboard()) << "the keyboard goes back";
        EXPECT_EQ(c->open().wantsOpen(), k.stillOpen);
    }
}

TEST_F(IslandInputTest, ALostReleaseOfADragIsFinishedByTheFrameLoop)
{
    defaults.setBool("island.horizontalDrag", true);
    // The panel may stay as high as it starts, so a screen point stays where it was in the view.
    changeBehavior(*c, [](IslandBehavior& b) { b.maxHeightRatio = 1; });
    c->window()->orderFront();
    pointer->state = { screenAt({ 756, 1036 }), true };
    input().mouseDown(*c, { 756, 1036 });
    ASSERT_TRUE(input().horizontalDrag());
    // The pointer has moved 100 points and its button is up, but no mouseUp is sent. The frame
    // loop can learn of the release only by looking at the pointer's state.
    pointer->state = { screenAt({ 856, 1036 }), false };
    c->tickBody();
    uptime += 0.3;
    c->tickBody();
    // The half second counts from the first frame that saw the button up. At 0.3 s the release
    // might still arrive; at 0.6 s the drag is finished at the pointer's last place, so the log
    // names x 856.
    EXPECT_TRUE(input().horizontalDrag()) << "0.3 s is not yet stale";
    uptime += 0.3;
    c->tickBody();
    EXPECT_FALSE(input().horizontalDrag());
    EXPECT_EQ(linesStartingWith("stale drag").back(),
        "stale drag finished as release at 856.0,1036.0 (mouse-up never arrived)");
}

// Each change of the input asks for the stage that reads it, and a change to nothing asks none: the
// pointer and the hover the pointer stage, a press, the menu and a lost release the open stage, the
// offset the look stage, the content width the band; a press asks the editor at the moment it becomes
// a long press.
TEST_F(IslandInputTest, EachChangeAsksForTheStageThatReadsIt)
{
    // asked is the exact set of stages expected at once, so a stage too many fails as well as one
    // missing. Needs that fall due later are not in it: a press lists only the open stage, though
    // the editor follows half a second on.
    struct Case {
        const char* name;
        std::function<void(IslandInputTest&)> change;
        NeedSet asked;
    };
    const IslandHover clock { WidgetKind::clock, { 700, 1020, 40, 30 }, 12 };
    const std::vector<Case> cases {
        { "the pointer moves", [](IslandInputTest& t) { t.input().notePointer(*t.c, { 10, 10 }, false); },
            { Need::pointer } },
        { "the pointer stays", [](IslandInputTest& t) { t.input().notePointer(*t.c, {}, false); }, {} },
        { "a hover target", [clock](IslandInputTest& t) { t.input().followHover(*t.c, clock, { 710, 1030 }); },
            { Need::pointer } },
        { "no target and none shown", [](IslandInputTest& t) { t.input().followHover(*t.c, std::nullopt, {}); },
            {} },
        { "a press on the open island",
            [](IslandInputTest& t) {
                t.open();
                // Opening the island asks for stages too. Taking them here leaves only what the
                // press itself asks.
                t.c->requests().take(t.c->now());
                t.input().mouseDown(*t.c, { 756, 1000 });
            },
            { Need::open } },
        { "presses let go",
            [](IslandInputTest& t) {
                t.open();
                t.input().mouseDown(*t.c, { 756, 1000 });
                t.c->requests().take(t.c->now());
                // Besides the open stage this asks the editor, since the long press it was waiting
                // for will not come.
                t.input().dropPresses(*t.c);
            },
            { Need::open, Need::editor } },
        { "no press to let go", [](IslandInputTest& t) { t.input().dropPresses(*t.c); }, {} },
        { "the menu comes up", [](IslandInputTest& t) { t.input().noteMenuShown(*t.c, true); }, { Need::open } },
        { "the menu was not up", [](IslandInputTest& t) { t.input().noteMenuShown(*t.c, false); }, {} },
        { "an offset", [](IslandInputTest& t) { t.input().placeAt(*t.c, 40); }, { Need::look } },
        { "a content width", [](IslandInputTest& t) { t.input().noteContentWidth(*t.c, 700); }, { Need::band } },
        { "the same content width", [](IslandInputTest& t) { t.input().noteContentWidth(*t.c, 0); }, {} },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        fakes = InputParts();
        c = island(fakes.parts(env()));
        // A new island has requests from being built. They are taken away first, so that the cases
        // expecting an empty set can hold.
        c->requests().take(c->now());
        k.change(*this);
        EXPECT_EQ(c->requests().asked(), k.asked);
    }
}

// A press asks for the editor stage at the moment it would become a long press; the sideways offset's
// ease back and the hover's fade keep their stages until they land, and a lost release is looked at
// again when its half second is up.
TEST_F(IslandInputTest, TimedChangesAskTheirStageUntilTheyLand)
{
    open();
    input().mouseDown(*c, { 756, 1000 });
    // take gives what is due at the time passed to it and clears it. Later times are handed in
    // directly while uptime stands still, so each check asks about a frame in the future. This one
    // clears what opening and pressing asked at once.
    c->requests().take(uptime);
    EXPECT_FALSE(c->requests().take(uptime + 0.49).has(Need::editor));
    EXPECT_TRUE(c->requests().take(uptime + 0.5).has(Need::editor)) << "the long press is due";

    // The hover fades in over 0.18 s.
    input().followHover(*c, IslandHover { WidgetKind::clock, { 700, 1020, 40, 30 }, 12 }, { 710, 1030 });
    c->requests().take(uptime);
    EXPECT_TRUE(c->requests().take(uptime + 0.1).has(Need::pointer));
    // The first frame after the fade has ended, at 0.2 s against 0.18 s, may still be asked for so
    // that the final state is drawn. Its result is not checked, and only the frame after it must
    // be free of the pointer stage.
    c->requests().take(uptime + 0.2);
    EXPECT_FALSE(c->requests().take(uptime + 0.3).has(Need::pointer)) << "the fade has landed";

    // A lost release: the frame that sees the button up asks for the frame half a second later.
    c->requests().take(uptime);
    // The first call with the button up only notes the time and cannot be overdue yet. The wait is
    // counted from here, not from the press.
    EXPECT_FALSE(input().releaseOverdue(*c, true, uptime));
    EXPECT_FALSE(c->requests().take(uptime + 0.49).has(Need::open));
    EXPECT_TRUE(c->requests().take(uptime + 0.5).has(Need::open));
    // Exactly half a second is already overdue. It has to agree with the time the frame was asked
    // for, or that frame would come, find nothing to do and leave the press hanging.
    EXPECT_TRUE(input().releaseOverdue(*c, true, uptime + 0.5));

    // The offset let go past the screen's edge eases back over 0.22 s.
    c->open().snapTo(0);
    // A sideways drag is begun from the closed island, so the one opened at the start is closed
    // again before the press.
    c->open().requestClose(CloseReason::scripted, uptime);
    defaults.setBool("island.horizontalDrag", true);
    input().mouseDown(*c, { 756, 1036 });
    ASSERT_TRUE(input().horizontalDrag());
    // 3000 points is more than the screen is wide, so the offset is certainly past its limit when
    // let go. A release within the limit would have nothing to ease back from.
    input().mouseDragged(*c, { 756 + 3000, 1036 });
    input().mouseUp(*c, { 756 + 3000, 1036 });
    ASSERT_FALSE(input().horizontalReturn().finished(uptime));
    c->requests().take(uptime);
    EXPECT_TRUE(c->requests().take(uptime + 0.1).has(Need::look));
    c->requests().take(uptime + 0.3);
    EXPECT_FALSE(c->requests().take(uptime + 0.4).has(Need::look)) << "the ease back has landed";
}

} // namespace
