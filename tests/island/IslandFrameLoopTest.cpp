#include "IslandFixture.h"
#include "MotionFakes.h"
#include "NotedLayoutSources.h"
#include "cat/CatLabel.h"
#include "cat/CatRig.h"
#include "foundation/L10n.h"
#include "island/FrameDriver.h"
#include "island/IslandBand.h"
#include "island/IslandInput.h"
#include "island/IslandCat.h"
#include "island/IslandNotices.h"
#include "island/IslandPreferences.h"
#include "island/IslandView.h"
#include "island/IslandWidgetText.h"
#include "island/PerfProbe.h"
#include "island/SessionAreaPort.h"
#include "island/ShelfFakes.h"
#include "island/SystemLevels.h"
#include "platform/FakeAudioOutput.h"
#include "platform/FakeBacklight.h"
#include "platform/FakeDateDetector.h"
#include "widgets/WidgetEditorRequest.h"
#include "widgets/stickies/StickyBoard.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Stands in for every part of the island at once but the geometry, the motion, the layout, the
// preferences, the snapshot, the cat, the input, the band, the shelf and the chrome, which are the real
// ones, and writes down each step it is asked to take, in order. Questions answer from its fields and are
// not written down. The chrome's steps show in its layers, not in the steps.
class Trace final : public testsupport::NoSessionArea,
                    public DevToolsPort {
public:
    std::vector<std::string> steps;
    std::vector<double> dts;
    // The media clock at each frame.
    std::vector<double> frameTimes;

    // The shelf, over a runtime of its own.
    std::shared_ptr<shelffakes::TestShelf> shelf = std::make_shared<shelffakes::TestShelf>();
    bool petShown = false;
    // Music plays, for the band's music module.
    bool musicPlays = false;
    // The row whose detail page is shown, and whether a close let the page's hold go.
    std::optional<std::uint32_t> page;
    bool pageLetGo = false;
    std::optional<std::uint32_t> detailRow() const override { return page; }
    bool detailHoldsOpen() const override { return page && !pageLetGo; }
    void releaseDetailHold(IslandController&) override { pageLetGo = true; }
    // The content of the session area's share of the paint key (the row whose jump failed, say).
    std::int64_t keyContent = 0;
    PaintKey detailAndJumpPaintKey(double) const override { return PaintKey { .values = {}, .content = keyContent }; }
    // How long the sessions' step takes, on this clock.
    std::shared_ptr<layers::ManualMediaClock> clock;
    double sessionsTake = 0;

    // The real geometry, whose closed island a test may place, and the real motion's neighbours: music,
    // the screen, the window list and widgets that animate when a test says.
    std::shared_ptr<PlacedGeometrySources> geometrySources = std::make_shared<PlacedGeometrySources>();
    std::shared_ptr<IslandGeometry> geometry = std::make_shared<IslandGeometry>(geometrySources);
    std::shared_ptr<FakeMotionSources> motionSources = std::make_shared<FakeMotionSources>();
    // The real chrome over a quiet window system.
    std::shared_ptr<IslandChromeDriver> chrome = testsupport::quietChrome();

    void step(const char* name) { steps.emplace_back(name); }

    // Each frame steps the layout's springs once, which asks for the drag more than once (the target's
    // layout asks too): one step.
    void layoutStepped(IslandController&)
    {
        if (steps.empty() || steps.back() != "stepLayout")
            step("stepLayout");
    }
    // Every frame's first step: the frame's clock step and the media clock then.
    void frameBegan(IslandController& island)
    {
        dts.push_back(island.inspect().frame().lastStep);
        frameTimes.push_back(layers::mediaTime());
    }
    void stepSessions(IslandController&, PointF) override
    {
        step("stepSessions");
        if (clock)
            clock->advance(sessionsTake);
    }
    void stepRowHover(IslandController&, PointF) override { step("stepRowHover"); }
    void stepJumpButtons(IslandController&, PointF) override { step("stepJumpButtons"); }
    void stepDetail(IslandController&, PointF) override { step("stepDetail"); }
    void releaseKeysIfClosed(IslandController&) override { step("releaseKeysIfClosed"); }
    void releaseRowPress(IslandController&) override { step("releaseRowPress"); }
    // The button held down; letting it go is a step, with its point or, when its release never came,
    // without.
    std::optional<IslandButton> button;
    void holdButton(IslandController&, const IslandButton& b) override { button = b; }
    bool buttonHeld() const override { return button.has_value(); }
    bool releaseButton(IslandController&, std::optional<PointF> at) override
    {
        if (!std::exchange(button, std::nullopt))
            return false;
        step(at ? "releaseButton at" : "releaseButton");
        return true;
    }
    void refreshTerminals(IslandController&) override { step("refreshTerminals"); }
    // The held round, as the session area keeps it: noted without a step, written down when it runs.
    bool held = false;
    void holdRefresh(IslandController&) override { held = true; }
    bool refreshHeld() const override { return held; }
    void runHeldRefresh(IslandController&) override
    {
        held = false;
        step("runHeldRefresh");
    }
    void debug(IslandController&, const QString&) override { }
    void publishGeometry(IslandController&) override { }
    void pollCommands(IslandController&) override { step("pollCommands"); }
    bool suppressLive() override { return false; }
    std::optional<double> promoTime() override { return std::nullopt; }
    void promoCapture(IslandController&, double) override { step("promoCapture"); }
    bool promoOn() override { return false; }
    void startPromo(IslandController&, const QString&, double) override { }
};

// The real band's neighbours, which trace the band's steps: the level display's step asks whether the
// window needs room on every frame, and the repaint key reads the session log's revision, which nothing
// else reads (the readouts' revision is read on writes to the defaults too).
// Music that plays.
class PlayingMusic final : public NowPlayingSource {
public:
    std::optional<MusicChoice> current() override { return std::nullopt; }
    bool isPlaying() const override { return true; }
    qint64 revision() const override { return 0; }
    QImage icon(MusicPlayerID) override { return {}; }
    void activate(MusicPlayerID) override { }
};

class TraceBandSources final : public LoneBandSources {
public:
    explicit TraceBandSources(std::shared_ptr<Trace> trace)
        : m_trace(std::move(trace))
    {
    }
    void accommodateLevelHUD(IslandController& c) override
    {
        m_trace->step("stepLevelHUD");
        m_trace->frameBegan(c);
        LoneBandSources::accommodateLevelHUD(c);
    }
    std::uint64_t grokRevision() override
    {
        m_trace->step("paintKey");
        return 0;
    }
    NowPlayingSource* music() override { return m_trace->musicPlays ? &m_music : nullptr; }

private:
    std::shared_ptr<Trace> m_trace;
    PlayingMusic m_music;
};

// The real cat's neighbours, which trace its steps: the full mood step asks the idle time, and the desktop
// pet steps through them.
class TraceCatSources final : public IslandCatSources {
public:
    explicit TraceCatSources(std::shared_ptr<Trace> trace)
        : m_trace(std::move(trace))
    {
    }
    double idleSeconds() override
    {
        m_trace->step("cat.mood");
        return 0;
    }
    bool petShown() override { return m_trace->petShown; }
    std::optional<double> petStep(PointF, double) override
    {
        m_trace->step("stepDesktopPet");
        return std::nullopt;
    }

private:
    std::shared_ptr<Trace> m_trace;
};

IslandController::Environment partsOf(IslandController::Environment p, const std::shared_ptr<Trace>& t)
{
    p.geometry = t->geometry;
    // The real layout, whose refreshes and spring steps show in its asks.
    p.layout = std::make_shared<IslandLayout>(std::make_shared<NotedLayoutSources>(
        [t](const char* name) {
            if (std::string_view(name) != "stepLayout")
                t->step(name);
        },
        true, [t](IslandController& island) { t->layoutStepped(island); }));
    p.motion = std::make_shared<IslandMotion>(t->motionSources);
    p.chrome = t->chrome;
    p.sessions = t;
    p.band = std::make_shared<IslandBand>(std::make_shared<TraceBandSources>(t));
    p.widgets = testsupport::noWidgetArea();
    p.cat = std::make_shared<IslandCat>(std::make_shared<TraceCatSources>(t));
    p.shelf = t->shelf->shelf;
    p.devtools = t;
    return p;
}

// An entry in the island's own widget text editor, over a todo list laid out in the island held fully
// open; it runs until something ends it. Beginning it holds the island open by itself: the island is
// then asked to close, so only the frame holds it while the entry runs.
void beginEntry(IslandController& c)
{
    testsupport::modelEdit(c)->body = { WidgetKind::todo };
    c.layout().refreshLayout(c);
    c.open().snapTo(1);
    WidgetEditorRequest request;
    request.kind = WidgetKind::todo;
    request.local = { 0, 0, 200, 20 };
    IslandWidgetText& text = *c.widgetArea().widgetText(c);
    text.beginWidgetText(request);
    ASSERT_TRUE(text.editor().active());
    c.open().requestClose(CloseReason::scripted, c.now());
}

class FrameLoop : public ::testing::Test, public IslandFixture {
protected:
    std::shared_ptr<Trace> trace = std::make_shared<Trace>();

    std::unique_ptr<IslandController> traced(IslandController* primary = nullptr)
    {
        std::unique_ptr<IslandController> a = island(partsOf(env(), trace), primary);
        keepThePanel(*a);
        return a;
    }

    // The panel may be as high as it starts, the screen's height less 64, so the frame's height rule
    // leaves it as it is and a view point stays 64 points below its screen point.
    static void keepThePanel(IslandController& a)
    {
        changeBehavior(a, [](IslandBehavior& b) { b.maxHeightRatio = 1; });
    }

    void advance(double seconds)
    {
        uptime += seconds;
        media->advance(seconds);
    }

    // The paint bounds as the view repaints them: the geometry's, cut to the view.
    static RectF shownBounds(IslandController& a)
    {
        return a.geometry().paintBounds(a).value_or(RectF {}).intersected(a.canvas()->bounds());
    }

    // The island held open and at rest at the card the layout lays the terminals widget out into (one
    // session, so its strip shows), so its widgets animate and tick; faceOf gives the widget's face
    // rectangles anywhere over the view.
    static void holdOpenWithAFaceOverTheView(IslandController& a)
    {
        testsupport::modelEdit(a)->body = { WidgetKind::terminals };
        testsupport::contextEdit(a)->terminals.count = 1;
        a.layout().refreshLayout(a);
        a.layout().snapShownFrames(a);
        a.motion().jumpShape(a, a.geometry().targetExpandedRect(a));
        // Held open, so the pointer away does not close it.
        a.open().requestOpen(a.open().openIntent(), a.now());
        a.open().holdUntil(a.now() + 100, OpenHold::interaction);
        a.open().snapTo(1);
    }
    // The face rectangle of the terminals widget, at rest at scale 1, that the motion grows by 2 on every
    // side into the view rectangle `r`.
    static RectF faceOf(IslandController& a, const RectF& r)
    {
        const std::optional<PlacedCanvas> placed = a.geometry().widgetCanvas(a, WidgetKind::terminals, 1);
        EXPECT_TRUE(placed);
        if (!placed)
            return {};
        EXPECT_EQ(placed->canvas.scaleX, 1);
        EXPECT_EQ(placed->canvas.scaleY, 1);
        return { r.x - placed->canvas.originX + 2, placed->canvas.topY - r.maxY() + 2, r.width - 4, r.height - 4 };
    }
    static std::vector<IslandWidget::TickingText> facesOf(
        IslandController& a, const std::vector<AnimationFrame::Text>& texts)
    {
        std::vector<IslandWidget::TickingText> out;
        for (const AnimationFrame::Text& text : texts)
            out.push_back({ faceOf(a, text.rect), text.text });
        return out;
    }
    struct WidgetsAtRest {
        ~WidgetsAtRest()
        {
            AnimatingWidget::animating = false;
            AnimatingWidget::rects = { { 4, 6, 20, 10 } };
            AnimatingWidget::texts.clear();
        }
    } widgetsAtRest;

    // Keeps the island asking for every frame (a motion that outlasts the test), for rows about the frames
    // themselves rather than what asks for them.
    void keepAsking(IslandController& a)
    {
        a.requests().keepWhile(Need::paint, Tween { .from = 0, .to = 1, .start = a.now(), .duration = 1e6 });
    }

    // The pointer moved to a view point of the island's panel, as a hand moves it: the source hears it.
    void pointerAt(IslandController& a, PointF view)
    {
        const PointF origin = a.canvasPoint({ 0, 0 });
        PointerState moved = pointer->state;
        moved.location = { view.x - origin.x, view.y - origin.y };
        pointer->set(moved);
    }
    // The pointer over the middle of the closed island, or far below it.
    void pointerOnIsland(IslandController& a, bool on)
    {
        pointerAt(a, on ? PointF { 756, 1034 } : PointF { 756, 500 });
    }

    // Changes what the traced island draws, and with it the content of the island's repaint key: the
    // session rows' content (the row whose jump failed, say) is another each time. (The band's drops,
    // which the motion's split step keeps to what the island shows, would not stay changed.)
    void changeKeyContent(IslandController& a)
    {
        ASSERT_EQ(&a.sessionArea(), static_cast<SessionAreaPort*>(trace.get()));
        trace->keyContent += 1;
        // As the session area's verbs ask.
        a.requests().request(Need::sessions);
    }
};

const std::vector<std::string> headSteps = {
    "stepLevelHUD",
    "stepRowHover",
    "stepJumpButtons",
    "stepDetail",
    "refreshLayout",
    "stepLayout",
    "stepSessions",
    "releaseKeysIfClosed",
};

// A press held on the island, as the open island takes one at `at`; the island is then put back closed,
// so only the press can hold it open.
void holdAPress(IslandController& c, PointF at = { 10, 10 })
{
    c.open().snapTo(1);
    c.open().requestOpen(c.open().openIntent(), c.now());
    c.input().mouseDown(c, at);
    ASSERT_TRUE(c.input().normalPress());
    c.open().requestClose(CloseReason::scripted, c.now());
    c.open().snapTo(0);
}

// A sideways drag of the island begun on the closed island, then moved by `dx`; `release` lets go of it
// there. The frame's pointer stays where it was.
void dragSideways(IslandController& c, double dx, bool release)
{
    c.defaults().setBool("island.horizontalDrag", true);
    c.input().mouseDown(c, { 700, 1030 });
    ASSERT_TRUE(c.input().horizontalDrag());
    c.input().mouseDragged(c, { 700 + dx, 1030 });
    if (release)
        c.input().mouseUp(c, { 700 + dx, 1030 });
}

std::vector<std::string> joined(std::vector<std::string> head, const std::vector<std::string>& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

TEST_F(FrameLoop, PrimaryStepsInOrder)
{
    environment["BRIGHTMOOR_DEBUG"] = "1";
    trace->petShown = true;
    auto a = traced();
    a->tickBody();
    // The self-test commands come first, before the frame takes what was asked.
    EXPECT_EQ(trace->steps,
        joined(joined({ "pollCommands" }, headSteps), { "promoCapture", "cat.mood", "stepDesktopPet", "paintKey" }));
    // The cat's label took its text, and the frame's repaint placed the chrome round the island.
    EXPECT_FALSE(trace->chrome->catLabel().current().isEmpty());
    const RectF island = a->geometry().currentIsland(*a);
    EXPECT_EQ(trace->chrome->layers().rim()->frame(), island.insetBy(-2, -2));
}

TEST_F(FrameLoop, SecondaryShowsThePrimarysCatAndPollsNothing)
{
    environment["BRIGHTMOOR_DEBUG"] = "1";
    trace->petShown = true;
    auto primary = island();
    auto b = traced(primary.get());
    // The cat on in the chrome's look, so its rig can show the state.
    trace->chrome->apply(*b, IslandStyle::classic, false, true, true, 1);
    ASSERT_FALSE(trace->chrome->catRig()->state());
    b->tickBody();
    EXPECT_EQ(trace->steps, joined(headSteps, { "promoCapture", "paintKey" }));
    EXPECT_EQ(trace->chrome->catRig()->state(), b->cat().catState());
    EXPECT_FALSE(trace->chrome->catLabel().current().isEmpty());
    const RectF island = b->geometry().currentIsland(*b);
    EXPECT_EQ(trace->chrome->layers().rim()->frame(), island.insetBy(-2, -2));
}

TEST_F(FrameLoop, ADeferredTerminalRefreshWaitsForTheIslandToRest)
{
    auto a = traced();
    trace->held = true;
    // Standing part-way open counts as moving.
    a->open().snapTo(0.5);
    a->tickBody();
    EXPECT_TRUE(a->inspect().sessions().refreshHeld());
    // An opening tween that has not run its course holds the refresh back as well.
    a->open().snapTo(0);
    a->open().requestOpen(a->open().openIntent(), uptime);
    a->open().move(uptime, [](bool, double) { return TweenMotion { .duration = 0.5 }; });
    a->tickBody();
    EXPECT_TRUE(a->inspect().sessions().refreshHeld());
    advance(0.5);
    trace->steps.clear();
    a->tickBody();
    EXPECT_FALSE(a->inspect().sessions().refreshHeld());
    // Between the layout's step and the sessions' (the widgets' step that followed it is the real
    // motion's now, which writes nothing down).
    auto at = std::find(trace->steps.begin(), trace->steps.end(), "runHeldRefresh");
    ASSERT_NE(at, trace->steps.end());
    EXPECT_EQ(*(at - 1), "stepLayout");
    EXPECT_NE(std::find(at, trace->steps.end(), "stepSessions"), trace->steps.end());
}

TEST_F(FrameLoop, TheStepIsKeptWithinOneMillisecondAndFiftyMilliseconds)
{
    auto a = traced();
    keepAsking(*a);
    a->tickBody();
    media->advance(0.2);
    a->tickBody();
    media->advance(0.0001);
    a->tickBody();
    media->advance(0.03);
    a->tickBody();
    ASSERT_EQ(trace->dts.size(), 4u);
    EXPECT_DOUBLE_EQ(trace->dts[0], 1.0 / 60);
    EXPECT_DOUBLE_EQ(trace->dts[1], 0.05);
    EXPECT_DOUBLE_EQ(trace->dts[2], 0.001);
    EXPECT_NEAR(trace->dts[3], 0.03, 1e-9);
    EXPECT_EQ(a->inspect().frame().lastTickTime, media->now());
}

TEST_F(FrameLoop, APressWhoseReleaseNeverCameIsClearedHalfASecondAfterTheButtonIsSeenUp)
{
    auto a = traced();
    a->sessionArea().holdButton(*a, IslandButton::of(IslandButton::Kind::approve));

    pointer->state.primaryButtonDown = true;
    a->tickBody();
    advance(2);
    // The press holds the island open, and the motion opens it: a long press begun with the press would
    // enter the edit mode once it is open. This one begins as the button is last seen down, so it is
    // still short when the release is given up.
    holdAPress(*a);
    ASSERT_TRUE(a->input().longPress());
    const std::size_t before = logLines().size();
    pointer->state.primaryButtonDown = false;
    a->tickBody();
    advance(0.49);
    a->tickBody();
    EXPECT_TRUE(a->input().normalPress()) << "the button was seen up 0.49 s ago";

    advance(0.01);
    trace->steps.clear();
    a->tickBody();
    EXPECT_FALSE(a->input().normalPress());
    EXPECT_FALSE(a->input().longPress());
    EXPECT_FALSE(trace->button);
    EXPECT_NE(std::find(trace->steps.begin(), trace->steps.end(), "releaseButton"), trace->steps.end())
        << "the button let go without a point, so it does not act";
    EXPECT_NE(std::find(trace->steps.begin(), trace->steps.end(), "releaseRowPress"), trace->steps.end());
    std::vector<std::string> lines = logLines();
    ASSERT_EQ(lines.size(), before + 1);
    EXPECT_EQ(lines.back(), "stale press cleared (mouse-up never arrived)");
}

TEST_F(FrameLoop, APressIsNotStaleWhileTheSelfTestPointerIsInUse)
{
    auto a = traced();
    holdAPress(*a);
    // Only the ordinary press: a long press would enter the edit mode as the press opens the island.
    a->input().dropLongPress(*a);
    const std::size_t before = logLines().size();
    a->standInPointer().place(PointF { 5, 5 });
    a->tickBody();
    advance(1);
    a->tickBody();
    EXPECT_TRUE(a->input().normalPress());
    EXPECT_EQ(logLines().size(), before);
}

struct HoldCase {
    const char* name;
    void (*set)(OpenState&, Trace&, double now);
    bool holds;
    // The edit mode and a widget drag come through the editor's verbs.
    void (*edit)(LayoutEditor&) = nullptr;
    // The presses, the menu, the text entry and the shelf come through the island's own owners.
    void (*island)(IslandController&, Trace&) = nullptr;
};

TEST_F(FrameLoop, HoldOpenConditions)
{
    const HoldCase cases[] = {
        { "nothing", [](OpenState&, Trace&, double) {}, false },
        { "editing", [](OpenState&, Trace&, double) {}, true, enterEditMode },
        { "context menu", [](OpenState&, Trace&, double) {}, true, nullptr,
            [](IslandController& c, Trace&) { c.input().noteMenuShown(c, true); } },
        { "widget drag", [](OpenState&, Trace&, double) {}, true, pressAPaletteTile },
        { "press", [](OpenState&, Trace&, double) {}, true, nullptr,
            [](IslandController& c, Trace&) { holdAPress(c); } },
        { "pressed button",
            [](OpenState&, Trace& t, double) { t.button = IslandButton::of(IslandButton::Kind::reject); },
            true },
        { "interaction ahead", [](OpenState& open, Trace&, double now) { open.holdUntil(now + 0.1); },
            true },
        { "interaction over", [](OpenState& open, Trace&, double now) { open.holdUntil(now); }, false },
        { "approval",
            [](OpenState&, Trace& t, double) {
                t.request = ApprovalRequest {};
                t.request->id = "r1";
            },
            true },
        { "approval the user dismissed",
            [](OpenState& open, Trace& t, double) {
                t.request = ApprovalRequest {};
                t.request->id = "r1";
                open.dismissApproval(QStringLiteral("r1"));
            },
            false },
        { "another approval than the dismissed one",
            [](OpenState& open, Trace& t, double) {
                t.request = ApprovalRequest {};
                t.request->id = "r2";
                open.dismissApproval(QStringLiteral("r1"));
            },
            true },
        { "settings preview",
            [](OpenState& open, Trace&, double now) { open.holdUntil(now + 1, OpenHold::preview); },
            true },
        { "widget text editor", [](OpenState&, Trace&, double) {}, true, nullptr,
            [](IslandController& c, Trace&) { beginEntry(c); } },
        // The shelf holds an island that wants to be open while the pointer is over its panel.
        { "file shelf", [](OpenState&, Trace&, double) {}, true, nullptr,
            [](IslandController& c, Trace& t) {
                c.open().requestOpen(c.open().openIntent(), c.now());
                t.shelf->showAt({ -1e6, -1e6, 2e6, 2e6 }, &c);
            } },
        { "detail page", [](OpenState&, Trace& t, double) { t.page = 7u; }, true },
        { "detail page closing after a jump",
            [](OpenState&, Trace& t, double) {
                t.page = 7u;
                t.pageLetGo = true;
            },
            false },
    };
    for (const HoldCase& c : cases) {
        trace = std::make_shared<Trace>();
        auto a = traced();
        pointer->state.primaryButtonDown = true;
        if (c.edit) {
            c.edit(a->editor());
            // Entering holds the island open by itself; the frame must hold it while the mode runs.
            a->open().requestClose(CloseReason::scripted, uptime);
        }
        // A pointer resting over the closed island for a second: its hover clock runs.
        a->open().step(uptime - 1, OpenHover { .inside = true }, IslandBehavior {});
        ASSERT_TRUE(a->inspect().open().insideSince());
        c.set(a->open(), *trace, uptime);
        if (c.island)
            c.island(*a, *trace);
        a->tickBody();
        if (c.holds) {
            EXPECT_TRUE(a->open().wantsOpen()) << c.name;
            EXPECT_FALSE(a->open().insideSince()) << c.name;
            EXPECT_FALSE(a->open().outsideSince()) << c.name;
        } else {
            EXPECT_FALSE(a->open().wantsOpen()) << c.name;
        }
    }
}

TEST_F(FrameLoop, HoverCountsTheOpeningTargetAndNotTheChatNotice)
{
    auto a = traced();
    // Hover alone does not open here: the hover step's clocks show what it counted.
    changeBehavior(*a, [](IslandBehavior& b) { b.hoverExpand = false; });
    // The island opens toward the card the layout lays the model out into, while its own shape stays the
    // closed island's: a point of the card beside the island is in the target alone.
    testsupport::modelEdit(*a)->body = { WidgetKind::clock };
    a->tickBody();
    a->motion().jumpShape(*a, a->geometry().collapsedRect(*a));
    const RectF target = a->geometry().targetExpandedRect(*a);
    const PointF card { target.minX() + 12, target.minY() + 12 };
    ASSERT_TRUE(target.contains(card));
    ASSERT_FALSE(a->geometry().collapsedRect(*a).contains(card));
    // Whether the hover step counted the pointer in: on a closed island its clock of being inside runs,
    // on an opening one its clock of being outside does not. The hover step reads the shape as the frame
    // begins, before the layout's step jumps it to the target: each frame begins with the shape back at
    // the closed island, so the target is one the shape has not reached.
    std::vector<bool> counted;
    auto tick = [&](PointF at) {
        a->standInPointer().place(at);
        a->motion().jumpShape(*a, a->geometry().collapsedRect(*a));
        a->tickBody();
        counted.push_back(
            a->open().wantsOpen() ? !a->open().outsideSince().has_value() : a->open().insideSince().has_value());
    };
    // A chat notice, shown in full and held, lies under the pointer on the closed island.
    a->notices().follow(*a,
        { .notice = Notice { .agent = QStringLiteral("wechat") }, .widening = Tween::resting(1), .heldUntil = 1e9 });
    const RectF closed = a->geometry().currentIsland(*a);
    const PointF onIsland { closed.midX(), closed.midY() };
    ASSERT_TRUE(a->geometry().contains(*a, onIsland));
    ASSERT_TRUE(a->notices().overChatNotice(*a, onIsland));
    tick(onIsland);
    a->open().snapTo(0.03);
    tick(onIsland);
    a->notices().drop(*a);
    // Opening by hover: the card counts while the island is short of open, and no longer once it is.
    a->open().requestOpen(IslandOpenIntent { .source = IslandOpenIntent::Source::hover }, a->now());
    a->open().snapTo(0.5);
    tick(card);
    ASSERT_TRUE(a->geometry().targetExpandedRect(*a).contains(card));
    a->open().snapTo(0.999);
    tick(card);
    EXPECT_EQ(counted, (std::vector<bool> { false, true, true, false }));
}

struct RateCase {
    const char* name;
    void (*set)(IslandController&, OpenState&, Trace&, double now);
    float wanted;
    // The notice shown, if any.
    void (*notice)(IslandController&, double now) = nullptr;
    // The edit mode, its tween and a widget drag come through the editor's verbs.
    void (*edit)(LayoutEditor&) = nullptr;
};

TEST_F(FrameLoop, FrameRateTable)
{
    const RateCase cases[] = {
        { "closed and idle", [](IslandController&, OpenState&, Trace&, double) {}, 10 },
        { "open and idle",
            [](IslandController&, OpenState& open, Trace&, double now) {
                open.requestOpen(open.openIntent(), now);
                open.snapTo(1);
            },
            15 },
        { "standing part-way open", [](IslandController&, OpenState& open, Trace&, double) { open.snapTo(0.5); }, 60 },
        { "open tween",
            [](IslandController&, OpenState& open, Trace&, double now) {
                open.requestOpen(open.openIntent(), now);
                open.move(now, [](bool, double) { return TweenMotion { .duration = 1 }; });
            },
            60 },
        { "band swell",
            [](IslandController& c, OpenState&, Trace&, double now) {
                c.band().restSwell(c, 1);
                c.band().narrowWithIsland(c, now, 1);
            },
            60 },
        { "split", [](IslandController& c, OpenState&, Trace&, double now) { c.band().splitIntoDrops(c, now); },
            60 },
        { "island hover",
            [](IslandController& c, OpenState&, Trace&, double now) {
                c.input().followHover(c, IslandHover { WidgetKind::clock, { 600, 900, 80, 80 }, 18 }, { 640, 940 });
                ASSERT_FALSE(c.input().hoverFade().finished(now));
            },
            60 },
        { "band animating",
            [](IslandController&, OpenState& open, Trace& t, double now) {
                open.requestOpen(open.openIntent(), now);
                open.snapTo(1);
                t.musicPlays = true;
            },
            60 },
        { "sideways return",
            [](IslandController& c, OpenState&, Trace&, double now) {
                // Let go far past the screen's edge: it eases back.
                dragSideways(c, 5000, true);
                ASSERT_FALSE(c.input().horizontalReturn().finished(now));
            },
            60 },
        { "sideways drag",
            [](IslandController& c, OpenState&, Trace&, double) { dragSideways(c, 50, false); }, 60 },
        { "band scroll return",
            [](IslandController& c, OpenState&, Trace&, double now) {
                // The band overflows a fixed-width island, so its scroll has room to ease back through.
                c.input().noteContentWidth(c, 2000);
                c.prefs().defaults().setString("island.widthMode", "fixed");
                c.band().restScroll(c, 30);
                c.band().easeScrollBack(c, 0, now);
            },
            60 },
        { "edit tween", [](IslandController&, OpenState&, Trace&, double) {}, 60, nullptr,
            [](LayoutEditor& editor) {
                enterEditMode(editor);
                editor.endEdit(QStringLiteral("test"));
            } },
        { "widget drag", [](IslandController&, OpenState&, Trace&, double) {}, 60, nullptr, pressAPaletteTile },
        { "editing", [](IslandController&, OpenState&, Trace&, double) {}, 60, nullptr, enterEditMode },
        { "context menu", [](IslandController& c, OpenState&, Trace&, double) { c.input().noteMenuShown(c, true); },
            60 },
        { "widget text editor", [](IslandController& c, OpenState&, Trace&, double) { beginEntry(c); }, 60 },
        { "notice sliding", [](IslandController&, OpenState&, Trace&, double) {}, 60,
            [](IslandController& island, double now) {
                island.notices().follow(island,
                    { .notice = Notice {},
                        .widening = Tween { .to = 1, .start = now, .duration = 1 },
                        .heldUntil = now + 10,
                        .presentedAt = now - 5 });
            } },
        { "notice just shown", [](IslandController&, OpenState&, Trace&, double) {}, 60,
            [](IslandController& island, double now) {
                island.notices().follow(island, { .notice = Notice {}, .heldUntil = now + 10, .presentedAt = now - 1.3 });
            } },
        { "notice resting", [](IslandController&, OpenState&, Trace&, double) {}, 10,
            [](IslandController& island, double now) {
                island.notices().follow(island, { .notice = Notice {}, .heldUntil = now + 10, .presentedAt = now - 1.5 });
            } },
        { "level display",
            [](IslandController& c, OpenState&, Trace&, double now) {
                c.band().beginLevelDrag(c, LevelKind::volume, 0.5, false, now);
            },
            60 },
        // Over the middle of the closed island.
        { "pointer inside",
            [](IslandController& c, OpenState&, Trace&, double) {
                const PointF origin = c.canvasPoint({ 0, 0 });
                static_cast<FakePointerSource&>(c.pointer()).state.location = { 756 - origin.x, 1034 - origin.y };
            },
            60 },
    };
    for (const RateCase& c : cases) {
        // Each case on an island where no sideways drag has left an offset: one let go stores where it rests.
        defaults.remove("island.horizontalOffset.eDP-1");
        trace = std::make_shared<Trace>();
        auto a = traced();
        a->start();
        FrameDriver* driver = a->frameDriver();
        ASSERT_TRUE(driver);
        if (c.edit) {
            c.edit(a->editor());
            // Entering holds the island open by itself, which asks for 60 on its own.
            a->open().requestClose(CloseReason::scripted, uptime);
        }
        c.set(*a, a->open(), *trace, uptime);
        if (c.notice)
            c.notice(*a, uptime);
        a->tickBody();
        EXPECT_EQ(a->inspect().frame().frameRatePreferred, c.wanted) << c.name;
        EXPECT_EQ(driver->preferredRate(), c.wanted) << c.name;
        EXPECT_EQ(driver->rangeRequests(), c.wanted == 60 ? 0 : 1) << c.name;
        a->stopDrawing();
    }
}

// A pointer resting over a still island needs no 60 frames a second: a quarter second after its last move
// the rate falls to the idle one, unless a press is held or a hover is about to open the island.
TEST_F(FrameLoop, APointerRestingOverTheIslandFallsToTheIdleRate)
{
    struct Case {
        const char* name;
        std::function<void(IslandController&)> set;
        float resting;
    };
    const Case cases[] = {
        { "open",
            [](IslandController& island) {
                island.open().requestOpen(island.open().openIntent(), 0);
                island.open().snapTo(1);
            },
            15 },
        { "closed, hover opening off",
            [](IslandController& island) {
                changeBehavior(island, [](IslandBehavior& b) { b.hoverExpand = false; });
                island.open().step(0, OpenHover { .inside = true }, island.preferences().behavior());
            },
            10 },
        { "closed, a hover about to open",
            [](IslandController& island) {
                changeBehavior(island, [](IslandBehavior& b) { b.hoverExpand = true; });
                island.open().step(0, OpenHover { .inside = true }, island.preferences().behavior());
            },
            60 },
        { "open, hover opened",
            [](IslandController& island) {
                changeBehavior(island, [](IslandBehavior& b) { b.hoverExpand = true; });
                island.open().requestOpen(IslandOpenIntent { .source = IslandOpenIntent::Source::hover }, 0);
                island.open().snapTo(1);
            },
            15 },
        { "a press held", [](IslandController& island) { holdAPress(island); }, 60 },
        { "a button held", [this](IslandController&) { trace->button = IslandButton {}; }, 60 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        trace = std::make_shared<Trace>();
        auto a = traced();
        pointerAt(*a, { 700, 1034 });
        a->start();
        // The band widens only after a minute's rest: its swell, a motion of its own, stays out.
        changeBehavior(*a, [](IslandBehavior& b) { b.hoverDelay = 60; });
        c.set(*a);
        a->tickBody();
        EXPECT_EQ(a->inspect().frame().frameRatePreferred, 60) << "the pointer came";
        advance(0.2);
        a->tickBody();
        EXPECT_EQ(a->inspect().frame().frameRatePreferred, 60) << "still within its rest delay";
        advance(0.1);
        a->tickBody();
        EXPECT_EQ(a->inspect().frame().frameRatePreferred, c.resting);
        pointerAt(*a, { 701, 1034 });
        a->tickBody();
        EXPECT_EQ(a->inspect().frame().frameRatePreferred, 60) << "a move brings 60 back on the same frame";
        a->stopDrawing();
    }
}

// The picture's own motion under a resting pointer (a row's hover fading in) keeps 60 frames a second for
// as long as the key's animated values change, and the idle rate comes back the frame after they rest.
TEST_F(FrameLoop, APictureMovingUnderARestingPointerKeepsSixtyFrames)
{
    auto a = traced();
    pointerAt(*a, { 700, 1034 });
    a->start();
    a->open().requestOpen(a->open().openIntent(), a->now());
    a->open().snapTo(1);
    a->tickBody();
    advance(0.3);
    a->tickBody();
    ASSERT_EQ(a->inspect().frame().frameRatePreferred, 15);
    for (double hover : { 0.2, 0.5, 0.9, 1.0 }) {
        trace->lookNow.rowPress = hover;
        a->requests().request(Need::sessions);
        advance(1.0 / 60);
        a->tickBody();
        a->tickBody();
        EXPECT_EQ(a->inspect().frame().frameRatePreferred, 60) << hover;
    }
    // The content alone changing (a button's hover) is one frame, not motion.
    changeKeyContent(*a);
    a->tickBody();
    a->tickBody();
    EXPECT_EQ(a->inspect().frame().frameRatePreferred, 15);
    a->stopDrawing();
}

// A quiet frame repaints only the ticking texts whose text changed, where they were and where they are;
// unchanged ones and the rest of the island are not asked for.
TEST_F(FrameLoop, AQuietFrameRepaintsOnlyTheTickingTextsThatChanged)
{
    auto a = traced();
    IslandView* view = a->canvas();
    holdOpenWithAFaceOverTheView(*a);
    const RectF first { 800, 1000, 24, 18 };
    const RectF second { 800, 960, 24, 18 };
    AnimatingWidget::texts = facesOf(*a, { { first, QStringLiteral("12s") }, { second, QStringLiteral("4m") } });
    a->tickBody();
    view->forgetRequests();
    a->tickBody();
    EXPECT_EQ(view->requestCount(), 0) << "nothing changed";

    struct Step {
        const char* name;
        std::vector<AnimationFrame::Text> texts;
        RectF asked;
    };
    const Step steps[] = {
        { "a new second", { { first, QStringLiteral("13s") }, { second, QStringLiteral("4m") } }, first },
        { "wider digits, drawn further left",
            { { RectF(792, 1000, 32, 18), QStringLiteral("1m 0s") }, { second, QStringLiteral("4m") } },
            RectF(792, 1000, 32, 18) },
        { "a text gone", { { RectF(792, 1000, 32, 18), QStringLiteral("1m 0s") } }, second },
        { "a text cut by the view's edge", { { RectF(1500, 1000, 32, 18), QStringLiteral("1m 1s") } },
            RectF(792, 1000, 32, 18).united(RectF(1500, 1000, 12, 18)) },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        AnimatingWidget::texts = facesOf(*a, step.texts);
        // The texts' owner asks for the frame that shows their change.
        a->requests().request(Need::widgets);
        a->tickBody();
        EXPECT_EQ(view->requestedArea(), step.asked);
        view->forgetRequests();
    }
}

TEST_F(FrameLoop, TheDriverIsAskedOnlyWhenTheRateChanges)
{
    auto a = traced();
    a->start();
    FrameDriver* driver = a->frameDriver();
    a->tickBody();
    a->tickBody();
    EXPECT_EQ(driver->rangeRequests(), 1);
    EXPECT_EQ(driver->minimumRate(), 8);
    EXPECT_EQ(driver->maximumRate(), 15);
    EXPECT_EQ(driver->preferredRate(), 10);
    // The pointer comes onto the island: 60 on the same frame.
    pointerOnIsland(*a, true);
    a->tickBody();
    EXPECT_EQ(driver->rangeRequests(), 2);
    EXPECT_EQ(driver->minimumRate(), 30);
    EXPECT_EQ(driver->maximumRate(), 60);
    EXPECT_EQ(driver->preferredRate(), 60);
    a->open().requestOpen(a->open().openIntent(), a->now());
    a->open().snapTo(1);
    pointerOnIsland(*a, false);
    a->tickBody();
    a->tickBody();
    EXPECT_EQ(driver->rangeRequests(), 3);
    EXPECT_EQ(driver->minimumRate(), 10);
    EXPECT_EQ(driver->maximumRate(), 30);
    EXPECT_EQ(driver->preferredRate(), 15);
    a->stopDrawing();
}

TEST_F(FrameLoop, AQuietFrameRedrawsOnlyTheAnimatingWidgetFifteenTimesASecond)
{
    auto a = traced();
    IslandView* view = a->canvas();
    holdOpenWithAFaceOverTheView(*a);
    AnimatingWidget::animating = true;
    AnimatingWidget::rects = { faceOf(*a, { 100, 900, 50, 40 }), faceOf(*a, { 1500, 1000, 40, 40 }) };
    // The animation's frame is island time × 15, cut: half a frame step in, every fourth frame of 60 a
    // second crosses to the next one well clear of rounding.
    advance(1.0 / 120);

    a->tickBody();
    EXPECT_EQ(view->requestedArea(), shownBounds(*a));
    view->forgetRequests();

    int redraws = 0;
    for (int k = 0; k < 60; ++k) {
        advance(1.0 / 60);
        int before = view->requestCount();
        a->tickBody();
        if (view->requestCount() > before)
            ++redraws;
    }
    EXPECT_EQ(redraws, 15);
    // Each rectangle is clipped to the view; nothing of the island's paint bounds.
    EXPECT_EQ(view->requestedArea(), RectF(100, 900, 50, 40).united(RectF(1500, 1000, 12, 40)));
}

TEST_F(FrameLoop, AChangedKeyRepaintsThePaintBoundsWithThePreviousOnes)
{
    auto a = traced();
    IslandView* view = a->canvas();
    trace->geometrySources->closed = RectF { 40, 1015, 100, 38 };
    a->tickBody();
    const RectF before = shownBounds(*a);
    view->forgetRequests();
    trace->geometrySources->closed = RectF { 230, 1015, 100, 38 };
    changeKeyContent(*a);
    a->tickBody();
    const RectF after = shownBounds(*a);
    ASSERT_FALSE(before.intersects(after)) << "the island moved away from where it was";
    EXPECT_EQ(view->requestedArea(), before.united(after));
    EXPECT_EQ(a->inspect().frame().lastDirty, after);

    // A running widget drag repaints in full even with the same key.
    a->tickBody();
    view->forgetRequests();
    pressAPaletteTile(a->editor());
    ASSERT_TRUE(a->editor().dragging());
    // The drag's edit mode grows the panel, which repaints it whole once.
    a->tickBody();
    view->forgetRequests();
    const RectF was = a->inspect().frame().lastDirty;
    a->tickBody();
    EXPECT_EQ(view->requestedArea(), was.united(a->inspect().frame().lastDirty));
}

TEST_F(FrameLoop, AFullRepaintAsksForItsPiecesAndTheLastFramesPieces)
{
    auto a = traced();
    IslandView* view = a->canvas();
    // A widget dragged far below the island: the island and the widget are two pieces.
    LayoutEditor& editor = a->editor();
    pressAPaletteTile(editor);
    editor.editMouseDragged({ 175, 275 });
    ASSERT_TRUE(editor.drag && editor.drag->started);
    // The drag's edit mode grows the panel, which repaints it whole once.
    a->tickBody();
    view->forgetRequests();
    changeKeyContent(*a);
    a->tickBody();
    const std::vector<RectF> first = a->inspect().frame().lastAreas;
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(a->inspect().frame().lastDirty, first[0].united(first[1]));

    // The widget moved: both of its places and the island, never the room between them.
    view->forgetRequests();
    editor.editMouseDragged({ 1075, 275 });
    changeKeyContent(*a);
    a->tickBody();
    const std::vector<RectF> second = a->inspect().frame().lastAreas;
    ASSERT_EQ(second.size(), 2u);
    ASSERT_FALSE(first[1].intersects(second[1])) << "the widget left its last place";
    EXPECT_EQ(view->requestCount(), 4);
    EXPECT_EQ(view->requestedArea(), first[0].united(first[1]).united(second[0]).united(second[1]));

    // When something reset the last area (a new panel size), that area is repainted whole.
    view->forgetRequests();
    a->clearOnNextRepaint(view->bounds());
    changeKeyContent(*a);
    a->tickBody();
    EXPECT_EQ(view->requestedArea(), view->bounds());
}

TEST_F(FrameLoop, ADragFrameThatMovesOnlyTheWidgetRepaintsWhereItWasAndWhereItIs)
{
    auto a = traced();
    IslandView* view = a->canvas();
    LayoutEditor& editor = a->editor();
    // A widget laid out in the body, whose removal leaves a ghost.
    testsupport::modelEdit(*a)->body = { WidgetKind::weather };
    // A tile lifted from the palette and carried into the view, then left until the edit mode, the
    // palette and the lift rest: only the pointer moves the picture after that. The button stays down
    // all along: a drag whose button is seen up ends as a release.
    pointer->state.primaryButtonDown = true;
    pressAPaletteTile(editor);
    editor.editMouseDragged({ 400, 700 });
    ASSERT_TRUE(editor.drag && editor.drag->started);
    for (int i = 0; i < 180; ++i) {
        advance(1.0 / 60);
        a->tickBody();
    }
    std::optional<RectF> preview = editor.drawing().previewArea();
    ASSERT_TRUE(preview);
    PointF pointer { 400, 700 };
    auto moveBy = [&](double dx, double dy) {
        pointer = { pointer.x + dx, pointer.y + dy };
        editor.editMouseDragged(pointer);
    };
    // Where the widget was and where it is.
    auto bothPlaces = [&] {
        RectF was = *preview;
        preview = editor.drawing().previewArea();
        return was.united(*preview);
    };

    struct Step {
        const char* name;
        std::function<void()> change;
        // The area asked for, given after the change; nothing for a full repaint.
        std::function<RectF()> requested;
        int requests;
    };
    // A full repaint asks for each piece of this frame's area and of the last one's.
    const std::function<RectF()> full;
    const std::vector<Step> steps = {
        { "the widget moves", [&] { moveBy(7, 4); }, bothPlaces, 2 },
        { "it moves far", [&] { moveBy(300, -100); }, bothPlaces, 2 },
        { "a ghost fades", [&] { editor.removeWidget(WidgetKind::weather); }, full, 0 },
        { "the ghost has gone", [&] { advance(0.2); }, full, 0 },
        { "the widget moves again", [&] { moveBy(10, 0); }, bothPlaces, 2 },
        { "the island's key changes", [&] { changeKeyContent(*a); }, full, 0 },
        // The same key as the frame before: only the end of the drag says the widget's place must go.
        { "the drag ends", [&] { editor.cancelDrag(); }, full, 0 },
        // The palette's tiles the lifted one left spring back to their places, each frame of it drawn
        // (the real band's key holds them); once they have landed, a frame asks for nothing.
        { "the island rests",
            [&] {
                std::optional<PaintKey> before;
                for (int i = 0; i < 600 && (!before || before != a->inspect().frame().lastPaintKey); ++i) {
                    before = a->inspect().frame().lastPaintKey;
                    advance(1.0 / 60);
                    a->tickBody();
                }
                ASSERT_EQ(before, a->inspect().frame().lastPaintKey) << "the palette's tiles never landed";
                view->forgetRequests();
            },
            [] { return RectF(); }, 0 },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        view->forgetRequests();
        step.change();
        const std::vector<RectF> was = a->inspect().frame().lastAreas;
        advance(1.0 / 60);
        a->tickBody();
        if (step.requested) {
            EXPECT_EQ(view->requestedArea(), step.requested());
            EXPECT_EQ(view->requestCount(), step.requests);
            continue;
        }
        RectF whole;
        for (const RectF& area : was)
            whole = whole.united(area);
        for (const RectF& area : a->inspect().frame().lastAreas)
            whole = whole.united(area);
        EXPECT_EQ(view->requestedArea(), whole);
        EXPECT_EQ(view->requestCount(), int(was.size() + a->inspect().frame().lastAreas.size()));
    }
}

TEST_F(FrameLoop, TheCachedSnapshotGoesAfterOneAndAHalfIdleSeconds)
{
    auto a = traced();
    ASSERT_TRUE(keepSnapshotPicture(*a));
    a->tickBody();
    double idleFrom = uptime;
    EXPECT_EQ(a->inspect().frame().idleCacheSince, idleFrom);
    // The release asks for the first frame past the idle spell (read from a copy, which leaves the
    // island's own requests to the frames below).
    FrameRequests asked = a->requests();
    asked.take(uptime);
    EXPECT_FALSE(asked.take(idleFrom + 1.5).has(Need::snapshot));
    EXPECT_TRUE(asked.take(idleFrom + 1.501).has(Need::snapshot));
    advance(1.5);
    a->tickBody();
    EXPECT_TRUE(a->widgetSnapshot().cache());
    advance(0.01);
    a->tickBody();
    EXPECT_FALSE(a->widgetSnapshot().cache());
    EXPECT_FALSE(a->inspect().frame().idleCacheSince);

    // The pointer on the island keeps it from idling.
    ASSERT_TRUE(keepSnapshotPicture(*a));
    pointerOnIsland(*a, true);
    a->tickBody();
    EXPECT_FALSE(a->inspect().frame().idleCacheSince);
    advance(5);
    a->tickBody();
    EXPECT_TRUE(a->widgetSnapshot().cache());
}

TEST_F(FrameLoop, TheLightEasesAndSnaps)
{
    auto a = traced();
    a->motion().aimLight(*a, 1);
    a->tickBody();
    EXPECT_NEAR(a->motion().light(), 0.2, 1e-9);
    // Easing alone would only come ever closer to 1; within 0.01 it lands on it.
    double before = 0;
    for (int i = 0; i < 60 && a->motion().light() < 1; ++i) {
        before = a->motion().light();
        media->advance(1.0 / 60);
        a->tickBody();
    }
    EXPECT_GT(before, 0.95);
    EXPECT_EQ(a->motion().light(), 1);
}

// The promo film renders its own frames; the live loop then does nothing at all.
class SuppressingDevTools final : public DevToolsPort {
public:
    void debug(IslandController&, const QString&) override { }
    void publishGeometry(IslandController&) override { }
    void pollCommands(IslandController&) override { }
    bool suppressLive() override { return true; }
    std::optional<double> promoTime() override { return std::nullopt; }
    void promoCapture(IslandController&, double) override { }
    bool promoOn() override { return false; }
    void startPromo(IslandController&, const QString&, double) override { }
};

// Runs `command` as the self-test command file's poll would.
class CommandTools final : public DevToolsPort {
public:
    std::function<void(IslandController&)> command;
    void debug(IslandController&, const QString&) override { }
    void publishGeometry(IslandController&) override { }
    void pollCommands(IslandController& c) override
    {
        if (command)
            std::exchange(command, {})(c);
    }
    bool suppressLive() override { return false; }
    std::optional<double> promoTime() override { return std::nullopt; }
    void promoCapture(IslandController&, double) override { }
    bool promoOn() override { return false; }
    void startPromo(IslandController&, const QString&, double) override { }
};

// What a self-test command's verb asks for is the frame that ran the command: a frame whose picture the
// command moved is never one that nothing asked for, which the witness would report.
TEST_F(FrameLoop, ASelfTestCommandsRequestsAreTheFrameThatRunsIt)
{
    environment["BRIGHTMOOR_DEBUG"] = "1";
    environment["TARNLIGHT_FRAME_WITNESS"] = "1";
    IslandController::Environment parts = partsOf(env(), trace);
    auto tools = std::make_shared<CommandTools>();
    parts.devtools = tools;
    auto a = island(parts);
    ASSERT_TRUE(a->debugEnabled());
    ASSERT_TRUE(a->frameWitnessOn());
    a->tickBody();
    tools->command = [this](IslandController& c) { changeKeyContent(c); };
    advance(1.0 / 60);
    a->tickBody();
    EXPECT_FALSE(tools->command);
    EXPECT_TRUE(a->lastNeeds().has(Need::sessions));
}

// Runs `during` inside the frame, after the frame took its needs (where the promo film captures).
class MidFrameTools final : public DevToolsPort {
public:
    std::function<void()> during;
    void debug(IslandController&, const QString&) override { }
    void publishGeometry(IslandController&) override { }
    void pollCommands(IslandController&) override { }
    bool suppressLive() override { return false; }
    std::optional<double> promoTime() override { return std::nullopt; }
    void promoCapture(IslandController&, double) override
    {
        if (during)
            std::exchange(during, {})();
    }
    bool promoOn() override { return false; }
    void startPromo(IslandController&, const QString&, double) override { }
};

// A frame nothing asked for whose picture moves is reported, unless the frame ran past a deadline it was
// asked for before it began: a busy machine's slow frame that reads a clock after the minute it asked
// for has turned saw what it asked for.
TEST_F(FrameLoop, TheWitnessCountsAFrameThatRunsPastAPendingDeadlineAsAsked)
{
    environment["TARNLIGHT_FRAME_WITNESS"] = "1";
    IslandController::Environment parts = partsOf(env(), trace);
    auto tools = std::make_shared<MidFrameTools>();
    parts.devtools = tools;
    std::vector<std::string> reports;
    parts.frameWitnessFailed = [&reports](const std::string& report) { reports.push_back(report); };
    auto a = island(parts);
    ASSERT_TRUE(a->frameWitnessOn());
    for (int i = 0; i < 200 && (i < 2 || !a->lastNeeds().empty()); ++i) {
        advance(1.0 / 60);
        a->tickBody();
    }
    ASSERT_TRUE(a->lastNeeds().empty()) << "the island never came to rest";
    a->requests().requestAt(Need::band, uptime + 0.05);
    ASSERT_TRUE(reports.empty());

    // Before the deadline, a slow frame that runs past it.
    advance(0.02);
    tools->during = [this] {
        trace->keyContent += 1;
        advance(0.05);
    };
    a->tickBody();
    EXPECT_TRUE(a->lastNeeds().empty()) << "the frame began before the deadline";
    EXPECT_TRUE(reports.empty()) << reports.front();

    // The same change in a frame that crosses no deadline.
    a->tickBody();
    advance(0.01);
    a->tickBody();
    tools->during = [this] { trace->keyContent += 1; };
    advance(0.01);
    a->tickBody();
    EXPECT_EQ(reports.size(), 1u);
}

TEST_F(FrameLoop, NothingRunsWhileThePromoFilmHoldsLiveFramesBack)
{
    IslandController::Environment parts = partsOf(env(), trace);
    parts.devtools = std::make_shared<SuppressingDevTools>();
    auto a = island(parts);
    a->tick();
    EXPECT_TRUE(trace->steps.empty());
    EXPECT_EQ(a->inspect().frame().lastTickTime, 0);
}

TEST_F(FrameLoop, HoverChangesWriteTheDebugLine)
{
    class Debug final : public DevToolsPort {
    public:
        std::vector<QString> lines;
        void debug(IslandController&, const QString& line) override { lines.push_back(line); }
        void publishGeometry(IslandController&) override { }
        void pollCommands(IslandController&) override { }
        bool suppressLive() override { return false; }
        std::optional<double> promoTime() override { return std::nullopt; }
        void promoCapture(IslandController&, double) override { }
        bool promoOn() override { return false; }
        void startPromo(IslandController&, const QString&, double) override { }
    };
    auto debugPart = std::make_shared<Debug>();
    IslandController::Environment parts = partsOf(env(), trace);
    parts.devtools = debugPart;
    environment["BRIGHTMOOR_DEBUG"] = "1";
    auto a = island(parts);
    keepThePanel(*a);
    a->tickBody();
    pointerOnIsland(*a, true);
    a->tickBody();
    a->tickBody();
    pointerOnIsland(*a, false);
    a->tickBody();
    ASSERT_EQ(debugPart->lines.size(), 2u);
    EXPECT_TRUE(debugPart->lines[0].startsWith(QStringLiteral("hover in active=")));
    EXPECT_TRUE(debugPart->lines[0].endsWith(QStringLiteral(" key=false")));
    EXPECT_TRUE(debugPart->lines[1].startsWith(QStringLiteral("hover out active=")));
}

} // namespace

namespace {

TEST_F(FrameLoop, TheFallbackTimerTicksOnlyWhenTheDriverWentQuiet)
{
    auto a = traced();
    keepAsking(*a);
    // Without a driver every fire is a frame.
    a->displayTimerFired();
    EXPECT_EQ(trace->dts.size(), 1u);
    a->displayTimerFired();
    EXPECT_EQ(trace->dts.size(), 2u);

    a->start();
    // A driver frame, and the fallback within 0.2 s of it: no frame, and the driver's target stands.
    a->driverFired(123);
    EXPECT_EQ(trace->dts.size(), 3u);
    media->advance(0.19);
    a->displayTimerFired();
    EXPECT_EQ(trace->dts.size(), 3u);
    EXPECT_EQ(a->inspect().frame().frameTarget, 123);
    media->advance(0.011);
    a->displayTimerFired();
    EXPECT_EQ(trace->dts.size(), 4u);
    EXPECT_EQ(a->inspect().frame().frameTarget, 0);
    EXPECT_EQ(a->displayTimer()->interval(), 250);
    a->stopDrawing();
}

// The fallback ticker wakes the program only when the driver has gone quiet: each driver frame pushes it
// back, so while frames come it never fires at all (it used to fire four times a second to find a fresh frame).
TEST_F(FrameLoop, WhileTheDriverDrawsTheFallbackStaysAsleep)
{
    auto a = traced();
    keepAsking(*a);
    a->start();
    ASSERT_TRUE(a->frameDriver() && a->frameDriver()->hasLink());
    QSignalSpy fallback(a->displayTimer(), &QTimer::timeout);
    const std::size_t framesBefore = trace->dts.size();
    // A second and a half of frames at least, and on a busy machine until enough came to tell.
    QElapsedTimer spun;
    spun.start();
    while ((spun.elapsed() < 1500 || trace->dts.size() <= framesBefore + 10) && spun.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_GT(trace->dts.size(), framesBefore + 10) << "the driver drew too few frames to tell";
    // A stall of the whole test program may let one through, and on a busy machine more: each stall
    // leaves a gap of a fifth of a second or more between frames, where the fallback rightly ticks.
    std::size_t stalls = 0;
    for (std::size_t i = std::max<std::size_t>(1, framesBefore); i < trace->frameTimes.size(); ++i)
        if (trace->frameTimes[i] - trace->frameTimes[i - 1] >= 0.2)
            ++stalls;
    EXPECT_LE(std::size_t(fallback.count()), std::max<std::size_t>(1, stalls));
    EXPECT_TRUE(a->displayTimer()->isActive());
    EXPECT_EQ(a->displayTimer()->interval(), 250);
    a->stopDrawing();
}

TEST_F(FrameLoop, TheTerminalTimerDefersItsRefreshWhileTheIslandMoves)
{
    auto a = traced();
    a->open().snapTo(0.5);
    a->terminalTimerFired();
    EXPECT_TRUE(a->inspect().sessions().refreshHeld());
    EXPECT_TRUE(trace->steps.empty());
    a->open().snapTo(0);
    trace->held = false;
    a->terminalTimerFired();
    EXPECT_FALSE(a->inspect().sessions().refreshHeld());
    EXPECT_EQ(trace->steps, std::vector<std::string> { "refreshTerminals" });
}

// A quota board the test refreshes by hand; it counts what the island asks of it.
class ManualBoard final : public QuotaBoardService {
public:
    std::vector<std::string>* calls = nullptr;
    void fire()
    {
        if (m_onChange)
            m_onChange();
    }
    void sync() override
    {
        if (calls)
            calls->push_back("sync");
    }
    void refreshIfDue() override
    {
        if (calls)
            calls->push_back("refreshIfDue");
    }
};

// A primary quota service that only counts its reads.
class CountingQuota final : public QuotaClientService {
public:
    std::vector<std::string>* calls = nullptr;
    ProviderID provider() const override { return ProviderID::grok; }
    void refresh() override
    {
        if (calls)
            calls->push_back("refresh");
    }
};

class BoardServices final : public IslandServiceFactory {
public:
    std::vector<std::string> calls;
    std::shared_ptr<ManualBoard> board = std::make_shared<ManualBoard>();
    std::shared_ptr<CountingQuota> quota = std::make_shared<CountingQuota>();
    BoardServices()
    {
        board->calls = &calls;
        quota->calls = &calls;
    }
    std::shared_ptr<QuotaClientService> makeQuota(ProviderID) override { return quota; }
    std::shared_ptr<QuotaBoardService> makeQuotaBoard(const std::shared_ptr<QuotaClientService>&, Prefs&) override
    {
        return board;
    }
};

TEST_F(FrameLoop, StartSyncsTheBoardThenReadsThePrimary)
{
    auto boardServices = std::make_shared<BoardServices>();
    IslandController::Environment parts = env();
    IslandController::Environment e = parts;
    e.services = boardServices;
    auto a = std::make_unique<IslandController>(screen(), nullptr, e);
    EXPECT_TRUE(boardServices->calls.empty());
    a->start();
    EXPECT_EQ(boardServices->calls, (std::vector<std::string> { "sync", "refresh" }));

    // A change of the provider list reaches the board.
    boardServices->calls.clear();
    prefs.setQuotaProviders({ ProviderID::codex, ProviderID::grok });
    EXPECT_EQ(boardServices->calls, std::vector<std::string> { "sync" });
    a->stopDrawing();
}

// Counts the notices' looks at the quota reading, which each quota note takes.
class QuotaNoteSources final : public IslandNoticeSources {
public:
    int quotaNotes = 0;
    std::optional<QuotaSnapshot> quotaSnapshot(IslandController&) override
    {
        ++quotaNotes;
        return std::nullopt;
    }
};

class QuotaTools final : public DevToolsPort {
public:
    int geometryReports = 0;
    std::vector<QString> lines;
    void publishGeometry(IslandController&) override { ++geometryReports; }
    void debug(IslandController&, const QString& line) override { lines.push_back(line); }
    void pollCommands(IslandController&) override { }
    bool suppressLive() override { return false; }
    std::optional<double> promoTime() override { return std::nullopt; }
    void promoCapture(IslandController&, double) override { }
    bool promoOn() override { return false; }
    void startPromo(IslandController&, const QString&, double) override { }
};

// Counts the reminder sounds, one for each due alert.
class StickySounds final : public IslandNoticeSources {
public:
    int reminders = 0;
    void sound(SoundEvent event, const QString&) override
    {
        if (event == SoundEvent::reminder)
            ++reminders;
    }
};

// The primary reports the sticky notes that fell due as it starts; a gone island hears nothing.
TEST_F(FrameLoop, ThePrimaryStartTicksTheStickyBoardIntoTheNotices)
{
    double wall = 1'800'000'000;
    StickyBoard::Environment boardEnv;
    boardEnv.now = [&wall] { return wall; };
    boardEnv.save = [](const StickiesFile&) {};
    boardEnv.post = [] {};
    static const FakeDateDetector noDates;
    boardEnv.detector = []() -> const DateDetector& { return noDates; };
    StickyBoard board(boardEnv);
    board.add(QStringLiteral("stretch"), wall - 5);
    board.add(QStringLiteral("call back"), wall - 60);
    auto sounds = std::make_shared<StickySounds>();
    IslandController::Environment parts = env();
    parts.notices = std::make_shared<IslandNotices>(sounds);
    IslandController::Environment e = parts;
    e.stickies = &board;
    auto a = std::make_unique<IslandController>(screen(), nullptr, e);
    a->start();
    ASSERT_EQ(sounds->reminders, 1);
    ASSERT_TRUE(a->notices().notice());
    EXPECT_EQ(a->notices().notice()->title, "call back");
    EXPECT_EQ(a->notices().notice()->status, L10n::format(QStringLiteral("到点了 · 还有 %d 件"), { 1 }));
    a->stopDrawing();

    board.add(QStringLiteral("later"), wall + 1);
    wall += 2;
    a.reset();
    board.tick();
    EXPECT_EQ(sounds->reminders, 1) << "the handler holds the island weakly";
}

TEST_F(FrameLoop, QuotaNewsReachesOnlyALivePrimary)
{
    auto boardServices = std::make_shared<BoardServices>();
    auto notes = std::make_shared<QuotaNoteSources>();
    auto tools = std::make_shared<QuotaTools>();
    IslandController::Environment parts = env();
    parts.notices = std::make_shared<IslandNotices>(notes);
    parts.devtools = tools;
    environment["BRIGHTMOOR_DEBUG"] = "1";
    IslandController::Environment e = parts;
    e.services = boardServices;
    auto a = std::make_unique<IslandController>(screen(), nullptr, e);
    a->canvas()->forgetRequests();

    boardServices->board->fire();
    EXPECT_EQ(notes->quotaNotes, 1);
    EXPECT_EQ(tools->geometryReports, 1);
    EXPECT_EQ(tools->lines, std::vector<QString> { QStringLiteral("quota-fail") });
    // The island repaints where it draws.
    EXPECT_EQ(a->canvas()->requestedArea(), shownBounds(*a));

    // A further island shares the board but leaves its news to the primary.
    IslandController::Environment further = env();
    further.devtools = tools;
    further.notices = std::make_shared<IslandNotices>(notes);
    auto b = std::make_unique<IslandController>(screen(), a.get(), further);
    boardServices->board->fire();
    EXPECT_EQ(notes->quotaNotes, 2);

    a.reset();
    boardServices->board->fire();
    EXPECT_EQ(notes->quotaNotes, 2);
}

} // namespace

namespace {

class Probed : public FrameLoop {
protected:
    PerfProbe probe;
    std::vector<bool> finishes; // cut or not, in order

    std::unique_ptr<IslandController> probedIsland()
    {
        probe.on = true;
        // The probe's host clock is this test's: the trace's slow step advances it.
        probe.clock = [m = media] { return m->now(); };
        probe.onFinish = [this](PerfProbe&, bool cut) { finishes.push_back(cut); };
        IslandController::Environment e = partsOf(env(), trace);
        e.probe = &probe;
        auto a = std::make_unique<IslandController>(screen(), nullptr, e);
        keepThePanel(*a);
        return a;
    }
};

TEST_F(Probed, AMeasurementRunsFromAChangeOfDirectionUntilTheIslandRests)
{
    auto a = probedIsland();
    a->tick();
    EXPECT_FALSE(probe.active);
    EXPECT_EQ(probe.lastWants, false);

    a->open().requestOpen(a->open().openIntent(), a->now());
    a->open().snapTo(0.4);
    // A driver frame: the probe keeps the time it was meant to be shown at.
    a->driverFired(7);
    ASSERT_TRUE(probe.active);
    EXPECT_TRUE(probe.opening);
    EXPECT_EQ(probe.start, media->now());
    ASSERT_EQ(probe.frames.size(), 1u);
    EXPECT_EQ(probe.frames[0].progress, 0.4);
    EXPECT_EQ(probe.frames[0].target, 7);

    // Open and still: the third resting frame ends it.
    a->open().snapTo(1);
    a->tick();
    a->tick();
    EXPECT_TRUE(probe.active);
    a->tick();
    EXPECT_FALSE(probe.active);
    EXPECT_EQ(finishes, std::vector<bool> { false });
    // Four frames were measured; the two resting ones after the first at rest were never drawn and
    // changed nothing, so the finish trims them.
    EXPECT_EQ(probe.frames.size(), 2u);

    // Springs still moving keep it from resting: the edit mode just left, its fade still running, springs
    // the open frame toward its target instead of jumping it there.
    enterEditMode(a->editor());
    advance(1);
    a->editor().endEdit(QStringLiteral("test"));
    a->open().requestClose(CloseReason::scripted, a->now());
    a->open().snapTo(1);
    const RectF target = a->geometry().targetExpandedRect(*a);
    a->motion().jumpShape(*a, target.offsetBy(-10, 0));
    a->motion().stepShape(*a, target, false, 0.42, 1.0 / 60);
    ASSERT_GE(a->motion().shapeSpeed(), 0.5);
    a->tick();
    a->tick();
    a->tick();
    a->tick();
    EXPECT_TRUE(probe.active);
    EXPECT_FALSE(probe.opening);

    // A change of direction cuts the running measurement and starts another.
    a->open().requestOpen(a->open().openIntent(), a->now());
    a->tick();
    EXPECT_EQ(finishes, (std::vector<bool> { false, true }));
    EXPECT_TRUE(probe.active);
    EXPECT_TRUE(probe.opening);
    EXPECT_EQ(probe.frames.size(), 1u);
}

TEST_F(Probed, ASlowFrameNotesItsSlowestStep)
{
    auto a = probedIsland();
    a->tick();
    a->open().requestOpen(a->open().openIntent(), a->now());
    a->open().snapTo(0.5);
    trace->clock = media;
    trace->sessionsTake = 0.009;
    a->tick();
    ASSERT_EQ(probe.frames.size(), 1u);
    EXPECT_NEAR(probe.frames[0].work, 9, 1e-6);
    EXPECT_EQ(probe.notes, QStringList { QStringLiteral("slow-tick@0ms:edit+sessions=9.0ms") });

    trace->sessionsTake = 0.004;
    a->tick();
    EXPECT_EQ(probe.notes.size(), 1);
}

TEST_F(Probed, AMeasurementEndsAfterSixHundredFrames)
{
    auto a = probedIsland();
    a->tick();
    a->open().requestOpen(a->open().openIntent(), a->now());
    a->open().snapTo(0.5);
    for (int i = 0; i < 600; ++i)
        a->tick();
    EXPECT_TRUE(probe.active);
    a->tick();
    EXPECT_FALSE(probe.active);
    EXPECT_EQ(finishes, std::vector<bool> { false });
}

} // namespace

namespace {

// The primary's start watches the system levels, logs their ready line and passes changes to the level
// display; a secondary watches nothing.
TEST(IslandStartLevels, PrimaryWatchesTheSystemLevels)
{
    IslandFixture f;
    FakeAudioOutput audio;
    audio.defaultID = 1;
    audio.devices[1] = {};
    FakeBacklight backlight;
    double now = 100;
    SystemLevels levels(audio, backlight, [&] { return now; });

    IslandController::Environment parts = f.env();
    auto band = std::make_shared<IslandBand>(std::make_shared<LoneBandSources>());
    parts.band = band;
    IslandController::Environment env = parts;
    env.levels = &levels;
    auto primary = std::make_unique<IslandController>(IslandFixture::screen(), nullptr, env);
    auto secondary
        = std::make_unique<IslandController>(IslandFixture::screen(1117, 1512, "HDMI-1"), primary.get(), env);
    primary->start();
    secondary->startSecondary(*primary);

    auto lines = f.logLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "levels ready device=1 volume=0.50 mute=0 brightness=0.80"), 1);
    audio.devices[1].volume = 0.9f;
    audio.notifyDevice(1);
    // The display shows the new volume, moving from the old one.
    EXPECT_EQ(band->levelDisplay().kind, LevelKind::volume);
    EXPECT_DOUBLE_EQ(band->levelDisplay().target, double(0.9f));
    EXPECT_FALSE(band->levelDisplay().muted);
    EXPECT_DOUBLE_EQ(band->levelDisplay().fill.from, double(0.5f));
    lines = f.logLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "level volume 0.90 mute=0"), 1);

    // Once the island is gone, a change reaches nobody.
    primary.reset();
    audio.devices[1].volume = 0.1f;
    audio.notifyDevice(1);
    EXPECT_DOUBLE_EQ(band->levelDisplay().target, double(0.9f));
    secondary.reset();
}

}
