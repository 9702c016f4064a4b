/*
 * Puts the live preview stage in a window of its own and checks how state, drags and visibility
 * move it. Unless a drag is running, a change of the model's preview state sets the stage's
 * progress at once (0 collapsed, 0.36 hover, 1 expanded), and a tween brings the drawn island
 * after it. A drag runs the other way: it moves the progress directly, and its release writes the
 * nearest state back to the model. The intro's delayed step runs on a fake scheduler advanced by
 * hand, while tweens run in real time and are awaited through waitFor().
 */
#include "SettingsModelFixture.h"
#include "foundation/IslandBehavior.h"
#include "foundation/L10n.h"
#include "island/CompactStyle.h"
#include "island/IslandSnapshot.h"
#include "settings/IslandPreviewView.h"
#include "settings/PreviewGeometry.h"
#include "settings/PreviewMenuBar.h"
#include "settings/SettingsPreview.h"
#include "settings/kit/FakeScheduler.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/KitServices.h"
#include "settings/kit/KitTween.h"
#include "settings/kit/PillPicker.h"
#include "shelf/FileShelfStore.h"
#include "support/Tools.h"
#include "widgets/weather/WeatherCenter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <limits>

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// A solid canned image of an island: `color` over the island's bounds, clear elsewhere.
IslandSnapshot solid(double w, double h, RectF hole, RectF island, QColor color)
{
    // Sizes are in points and the image has two pixels per point, matching the scale of the
    // renders named @2 in the tests.
    IslandSnapshot s;
    s.size = { w, h };
    s.hole = hole;
    s.islandBounds = island;
    s.image = QImage(int(w * 2), int(h * 2), QImage::Format_ARGB32_Premultiplied);
    s.image.fill(Qt::transparent);
    QPainter p(&s.image);
    p.fillRect(QRectF(island.x * 2, island.y * 2, island.width * 2, island.height * 2), color);
    return s;
}

// Runs the event loop until `done` holds; false when it never did within thirty seconds (a busy
// machine draws late; a met condition returns at once).
template <typename F> bool waitFor(F done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        // The deadline is looked at only after the condition failed, so a condition that comes
        // true late still counts.
        if (clock.elapsed() > 30000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qSleep(5);
    }
    return true;
}

} // namespace

// Adds to the model fixture a fixed language, silent controls, a scheduler moved by hand and a
// switch for reduced motion. The host window owns the stage, so the stage pointer is valid no
// longer than the host it was created in.
class SettingsPreviewStage : public SettingsModelFixture {
protected:
    FakeScheduler scheduler;
    // Read through a lambda at each question, so a test may flip it after the stage is built.
    bool reduceMotion = false;
    std::unique_ptr<KitServices::Scope> scope;
    AppLanguage languageBefore = L10n::choice();

    void SetUp() override
    {
        L10n::set(AppLanguage::en);
        KitServices s = KitServices::standard();
        s.sound = [](const QString&, float, double) { };
        s.reduceMotion = [this] { return reduceMotion; };
        s.scheduler = &scheduler;
        scope = std::make_unique<KitServices::Scope>(std::move(s));
    }
    void TearDown() override
    {
        // The order matters: the stage refers to the model, and both are built while the kit
        // services are in place, so the window goes first, then the model, then the services.
        host.reset();
        model.reset();
        scope.reset();
        L10n::set(languageBefore);
    }

    // A visible window's model in `state`, with the opening's renders and intro set aside unless asked.
    SettingsModel& visibleModel(IslandPreviewState state = IslandPreviewState::expanded, bool intro = false)
    {
        // A stage never outlives its model.
        host.reset();
        SettingsModel& m = make();
        m.setWindowVisible(true);
        m.setPreviewState(state);
        m.setIntroPending(intro);
        return m;
    }

    // Canned images: collapsed 200 × 40 (island 160 × 20), hover 400 × 60, expanded 600 × 200.
    void cannedImages(SettingsModel& m)
    {
        // In each image the hole is 60 wide and centred, as in 70 + 30 = 100, half of 200, so the
        // three states line up on the notch.
        m.setCollapsedSnapshot(solid(200, 40, { 70, 0, 60, 30 }, { 20, 0, 160, 20 }, Qt::red));
        m.setHoverSnapshot(solid(400, 60, { 170, 0, 60, 30 }, { 0, 0, 400, 40 }, Qt::blue));
        m.setSnapshot(solid(600, 200, { 270, 0, 60, 30 }, { 0, 0, 600, 180 }, Qt::green));
    }

    // The stage on screen in a window of its own, `width` points wide.
    SettingsPreview& show(SettingsModel& m, int width = 980)
    {
        host = std::make_unique<QWidget>();
        host->resize(width, 400);
        stage = new SettingsPreview(m, &center, host.get());
        stage->setGeometry(0, 0, width, stage->height());
        host->show();
        return *stage;
    }

    std::unique_ptr<QWidget> host;
    SettingsPreview* stage = nullptr;
};

// The side line follows the drawn box, the controls follow the open box. For an open box of 136
// the controls start at 136 + 18 = 154 and the stage is 154 + 44 = 198 high, whatever box is
// drawn; a box of 30 puts the side line at 30 + 8 = 38. With a small open box the controls stop
// rising at 106, so 40 gives 106 and not 58.
TEST_F(SettingsPreviewStage, LayoutKeepsTheSideLineAndControlsBelowTheBox)
{
    struct Case {
        const char* name;
        double box, open;
        double sideLine, controls, height;
    };
    const Case cases[] = {
        { "open box 100", 100, 100, 108, 118, 162 },
        { "open box 40", 40, 40, 48, 106, 150 },
        // Regression: the stage followed the drawn box, so choosing Closed pulled the tab below up by
        // the difference and the next click landed on another control.
        { "closed in an open stage", 30, 136, 38, 154, 198 },
        { "hover in an open stage", 60, 136, 68, 154, 198 },
        // No box: the side line keeps below the 24-point menu bar.
        { "no images", 0, 0, 28, 106, 150 },
        { "not a number", notANumber, notANumber, 28, 106, 150 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SettingsPreview::Layout l = SettingsPreview::layout(c.box, c.open);
        EXPECT_DOUBLE_EQ(l.sideLineTop, c.sideLine);
        EXPECT_DOUBLE_EQ(l.controlsTop, c.controls);
        EXPECT_DOUBLE_EQ(l.height, c.height);
        EXPECT_LE(l.controlsTop + SettingsPreview::controlsHeight, l.height);
    }
}

// The image is 1400 points wide. At 1308 the scale stays at the default 0.8, since 1400 × 0.8 =
// 1120 fits; at 1000 it drops to 0.68, which draws 952 points and leaves 48 free.
TEST_F(SettingsPreviewStage, AWideWindowKeepsTheControlBarInsideTheStage)
{
    island.reset();
    SettingsModel& m = visibleModel(IslandPreviewState::expanded);
    m.setSnapshot(solid(1400, 200, { 670, 0, 60, 30 }, { 0, 0, 1400, 190 }, Qt::green));
    SettingsPreview& s = show(m, 1308);
    EXPECT_DOUBLE_EQ(s.scale(1308), 0.8);
    EXPECT_DOUBLE_EQ(s.scale(1000), 0.68);
    EXPECT_EQ(s.controls()->geometry().top(), 178);
    EXPECT_LE(s.controls()->geometry().bottom() + 1, s.height());
    EXPECT_EQ(s.height(), 222);

    // At rest collapsed, a box 100 points high: the side line 108 below the stage's top, while the
    // stage keeps the open state's height and its controls stay where they were.
    m.setCollapsedSnapshot(solid(200, 100 / 1.3, { 70, 0, 60, 30 }, { 20, 0, 160, 20 }, Qt::red));
    // With reduced motion the state change jumps, so the geometry below is already the final one.
    reduceMotion = true;
    m.setPreviewState(IslandPreviewState::collapsed);
    EXPECT_EQ(s.sideLine()->geometry().top(), 108);
    EXPECT_EQ(s.controls()->geometry().top(), 178);
    EXPECT_EQ(s.height(), 222);
}

TEST_F(SettingsPreviewStage, SideLineNamesTheEditedSidesReadout)
{
    island.reset();
    SettingsModel& m = visibleModel(IslandPreviewState::collapsed);
    cannedImages(m);
    m.setCompactSide(CompactSide::left);
    SettingsPreview& s = show(m);
    EXPECT_FALSE(s.sideLine()->isHidden());
    EXPECT_EQ(s.sideLine()->text(), QStringLiteral("Left · None"));

    // Written straight to the preferences with no call on the stage or the model: the line has to
    // pick up the change by itself. Just the left side gets a style, so the right one still reads
    // None.
    defaults.setBool("compact.enabled", true);
    defaults.setString("compact.style.left", "time");
    EXPECT_EQ(s.sideLine()->text(), QStringLiteral("Left · Clock"));
    m.setCompactSide(CompactSide::right);
    EXPECT_EQ(s.sideLine()->text(), QStringLiteral("Right · None"));

    // Not collapsed: no line.
    m.setPreviewState(IslandPreviewState::hover);
    EXPECT_TRUE(s.sideLine()->isHidden());
}

// Two values are told apart here. progress() is the target and reaches 0 in the same call; the
// drawn progress takes time to follow, and the side buttons wait for it, because they belong to an
// island that is still drawn open.
TEST_F(SettingsPreviewStage, SideLineAppearsAtOnceWhileSideTargetsWaitForTheDrawnProgress)
{
    island.reset();
    SettingsModel& m = visibleModel(IslandPreviewState::expanded);
    cannedImages(m);
    SettingsPreview& s = show(m);
    QAbstractButton* left = s.islandView()->sideButton(CompactSide::left);

    m.setPreviewState(IslandPreviewState::collapsed);
    EXPECT_EQ(s.progress(), 0);
    EXPECT_FALSE(s.sideLine()->isHidden()) << "shown from the start of the move";
    EXPECT_TRUE(s.drawnProgress().running());
    EXPECT_TRUE(left->isHidden()) << "the drawn island is still open";

    ASSERT_TRUE(waitFor([&] { return !s.drawnProgress().running(); }));
    EXPECT_EQ(s.islandView()->progress(), 0);
    EXPECT_FALSE(left->isHidden());
}

// A full step of progress is 156 points, so 78 down from collapsed gives 0.5. From expanded, 312
// down is 2 past the end, and the band lets through 0.28 × 2 / 6, about 0.093. Reduced motion has
// no band and stops at 1.
TEST_F(SettingsPreviewStage, ScrubFollowsTheDragWithARubberBand)
{
    struct Case {
        const char* name;
        IslandPreviewState from;
        double translation;
        bool reduced;
        double progress;
    };
    const Case cases[] = {
        { "collapsed, 78 down", IslandPreviewState::collapsed, 78, false, 0.5 },
        { "expanded, 312 down", IslandPreviewState::expanded, 312, false, 1 + 0.28 * 2 / 6 },
        { "expanded, 312 down, reduced", IslandPreviewState::expanded, 312, true, 1 },
        { "collapsed, 312 up", IslandPreviewState::collapsed, -312, false, -0.28 * 2 / 6 },
        { "expanded, 78 up", IslandPreviewState::expanded, -78, false, 0.5 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reduceMotion = c.reduced;
        SettingsModel& m = visibleModel(c.from);
        SettingsPreview& s = show(m);
        island->renders.clear();
        // The translation counts from the start of the drag, not from the last call: 39 and then
        // 78 must give 78 / 156 = 0.5, not 117 / 156 = 0.75.
        s.scrubChanged(c.translation / 2, c.translation / 2);
        s.scrubChanged(c.translation, c.translation);
        EXPECT_NEAR(s.progress(), c.progress, 1e-9);
        EXPECT_NEAR(s.islandView()->progress(), c.progress, 1e-9) << "the view follows without animation";
        // The first change renders all three images; later ones nothing.
        EXPECT_EQ(island->renders,
            (QStringList { QStringLiteral("collapsed@2"), QStringLiteral("hover@2"), QStringLiteral("open@2") }));
    }
    // Dragged far past the open island, the island sits 8 points lower.
    EXPECT_DOUBLE_EQ(PreviewGeometry::overshoot(1 + 0.28 * 2 / 6), 8);
}

// The halfway points are 0.18 (between 0 and 0.36) and 0.68 (between 0.36 and 1), and a tie goes
// to the lower state. At 0.2 hover is nearest, but a fling of -200 tips it back to collapsed.
TEST_F(SettingsPreviewStage, ReleaseSettlesOnTheNearestStateNudgedByTheFling)
{
    struct Case {
        const char* name;
        IslandPreviewState from;
        double progress;
        double fling;
        IslandPreviewState settles;
    };
    const Case cases[] = {
        { "0.2, no fling", IslandPreviewState::collapsed, 0.2, 0, IslandPreviewState::hover },
        { "0.2, quick fling up", IslandPreviewState::collapsed, 0.2, -200, IslandPreviewState::collapsed },
        { "0.18, halfway", IslandPreviewState::collapsed, 0.18, 0, IslandPreviewState::collapsed },
        { "0.9, fling down", IslandPreviewState::expanded, 0.9, 40, IslandPreviewState::expanded },
        { "0.68, halfway", IslandPreviewState::expanded, 0.68, 0, IslandPreviewState::hover },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SettingsPreview::settleTarget(c.progress, c.fling), c.settles);

        SettingsModel& m = visibleModel(c.from);
        SettingsPreview& s = show(m);
        // Turns the wanted progress into the drag that produces it: 0.2 from collapsed is 31.2
        // points down, 0.9 from expanded is 15.6 points up.
        const double translation = (c.progress - PreviewGeometry::restProgress(c.from)) * 156;
        // The second argument is where the drag is predicted to end; its distance from the first
        // is the fling.
        s.scrubChanged(translation, translation + c.fling);
        EXPECT_DOUBLE_EQ(s.lastDragDirection(), c.fling);
        s.scrubEnded();
        EXPECT_EQ(m.previewState(), c.settles);
        EXPECT_EQ(s.dragOrigin(), std::nullopt);
        // Some cases end on the state they began with, so no change of state can move the
        // progress, and the release itself has to bring it back to rest.
        EXPECT_EQ(s.progress(), PreviewGeometry::restProgress(c.settles));
        EXPECT_EQ(s.lastTransition(), 0.22) << "the settle, and no second glide for the state change";
        EXPECT_DOUBLE_EQ(s.drawnProgress().duration(), 0.22);
    }
}

// Three things keep a drag from working as usual: a hidden window, numbers that are not finite,
// and a missing island. The first blocks it, the second are dropped, and the last leaves out just
// the renders.
TEST_F(SettingsPreviewStage, DragsThatCannotActDoNothing)
{
    // Window hidden: nothing moves, nothing renders, the end does nothing.
    SettingsModel& m = make();
    m.setPreviewState(IslandPreviewState::collapsed);
    SettingsPreview& s = show(m);
    island->renders.clear();
    s.scrubChanged(78, 78);
    EXPECT_EQ(s.progress(), 0);
    EXPECT_EQ(s.dragOrigin(), std::nullopt);
    s.scrubEnded();
    EXPECT_EQ(island->renders, QStringList());
    EXPECT_EQ(s.lastTransition(), std::nullopt);

    // Numbers that are not numbers are ignored.
    m.setWindowVisible(true);
    s.scrubChanged(notANumber, 0);
    s.scrubChanged(infinity, 0);
    EXPECT_EQ(s.dragOrigin(), std::nullopt);
    // The translation is good here and just the predicted end is bad, so the drag starts and
    // moves, with a fling of 0.
    s.scrubChanged(78, notANumber);
    EXPECT_EQ(s.lastDragDirection(), 0);
    EXPECT_DOUBLE_EQ(s.progress(), 0.5);
    s.scrubChanged(78, -infinity);
    EXPECT_EQ(s.lastDragDirection(), 0);
    s.scrubEnded();
    EXPECT_EQ(m.previewState(), IslandPreviewState::hover);

    // Without an island the progress moves and nothing is rendered.
    island.reset();
    SettingsModel& bare = visibleModel(IslandPreviewState::collapsed);
    SettingsPreview& t = show(bare);
    t.scrubChanged(78, 78);
    EXPECT_DOUBLE_EQ(t.progress(), 0.5);
    t.scrubEnded();
    EXPECT_EQ(bare.previewState(), IslandPreviewState::hover);
}

// The drawn island is still near 1 when the drag begins, but the drag starts from the target 0, so
// 78 points give 0.5. From the drawn value it would run past the open end.
TEST_F(SettingsPreviewStage, ADragDuringATransitionStartsFromItsTarget)
{
    SettingsModel& m = visibleModel(IslandPreviewState::expanded);
    SettingsPreview& s = show(m);
    m.setPreviewState(IslandPreviewState::collapsed);
    ASSERT_TRUE(s.drawnProgress().running());
    s.scrubChanged(78, 78);
    EXPECT_EQ(s.dragOrigin(), 0.0);
    EXPECT_DOUBLE_EQ(s.progress(), 0.5);
    // While the drag runs, a change of state (a card) does not move the progress.
    m.setPreviewState(IslandPreviewState::expanded);
    EXPECT_DOUBLE_EQ(s.progress(), 0.5);

    // A drag cut off by another tab ends there: back on screen, changes of state move the progress again.
    s.hide();
    EXPECT_EQ(s.dragOrigin(), std::nullopt);
    s.show();
    EXPECT_EQ(s.progress(), 1);
    m.setPreviewState(IslandPreviewState::hover);
    EXPECT_DOUBLE_EQ(s.progress(), 0.36);
}

TEST_F(SettingsPreviewStage, TheBarTellsADragFromAClick)
{
    SettingsModel& m = visibleModel(IslandPreviewState::collapsed);
    SettingsPreview& s = show(m);
    QAbstractButton* hover = s.statePicker()->segment(1);
    QAbstractButton* open = s.statePicker()->segment(2);
    const QPoint at = open->rect().center();

    // A 1-point wiggle is still a click.
    QTest::mousePress(hover, Qt::LeftButton, {}, hover->rect().center());
    QTest::mouseMove(hover, hover->rect().center() + QPoint(0, 1));
    QTest::mouseRelease(hover, Qt::LeftButton, {}, hover->rect().center() + QPoint(0, 1));
    EXPECT_EQ(m.previewState(), IslandPreviewState::hover);
    ASSERT_TRUE(waitFor([&] { return !s.drawnProgress().running(); }));

    // Pressed on Open and dragged slowly 10 points up (the events 0.2 s apart): a scrub from hover,
    // settling back on hover; Open's click is swallowed.
    QTest::mousePress(open, Qt::LeftButton, {}, at);
    QTest::mouseMove(open, at + QPoint(0, -5), 200);
    EXPECT_TRUE(s.dragOrigin().has_value());
    EXPECT_FALSE(open->isDown());
    QTest::mouseMove(open, at + QPoint(0, -10), 200);
    // 5 points up in 0.2 s is -25 points per second, and the prediction looks 0.2 s ahead, which
    // makes -5.
    EXPECT_NEAR(s.lastDragDirection(), -5 * 0.2 / 0.2, 1e-9);
    EXPECT_NEAR(s.progress(), 0.36 - 10.0 / 156, 1e-9);
    QTest::mouseRelease(open, Qt::LeftButton, {}, at + QPoint(0, -10));
    EXPECT_EQ(m.previewState(), IslandPreviewState::hover);
    EXPECT_EQ(s.dragOrigin(), std::nullopt);
}

// A recent window gives the speed: (110 - 10) points over 0.60 - 0.50 s is 1000 per second, while
// an average over the whole drag would be about 183. The predicted end adds 0.2 s of that speed to
// the last position, 110 + 200 = 310.
TEST_F(SettingsPreviewStage, DragVelocityPredictsTheFlingFromTheLastTenthOfASecond)
{
    DragVelocity v;
    EXPECT_EQ(v.predictedEnd(), 0);
    v.add(0.00, 0);
    EXPECT_EQ(v.velocity(), 0);
    // Slow at first, then 100 points in the last 0.1 s: 1000 points per second.
    v.add(0.50, 10);
    v.add(0.55, 60);
    v.add(0.60, 110);
    EXPECT_NEAR(v.velocity(), 1000, 1e-6);
    EXPECT_NEAR(v.predictedEnd(), 110 + 200, 1e-6);
    // Bad samples are ignored; a clock that goes back starts again.
    v.add(notANumber, 500);
    v.add(0.61, infinity);
    EXPECT_NEAR(v.velocity(), 1000, 1e-6);
    // The time drops from 0.60 to 0.1, so the older samples go and this one stands alone: the
    // speed is 0, and the predicted end is its own position.
    v.add(0.1, 5);
    EXPECT_EQ(v.velocity(), 0);
    EXPECT_EQ(v.predictedEnd(), 5);
}

// At each speed opening takes longer than closing. A new model per case makes sure the first glide
// starts from collapsed and uses the opening time.
TEST_F(SettingsPreviewStage, StateChangesGlideAtTheIslandsSpeed)
{
    struct Case {
        ExpandSpeed speed;
        double opening, closing;
    };
    const Case cases[] = {
        { ExpandSpeed::verySlow, 0.9, 0.66 },
        { ExpandSpeed::slow, 0.7, 0.58 },
        { ExpandSpeed::medium, 0.52, 0.44 },
        { ExpandSpeed::fast, 0.3, 0.24 },
        { ExpandSpeed::veryFast, 0.2, 0.14 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ExpandSpeeds::rawValue(c.speed).toStdString());
        EXPECT_EQ(SettingsPreview::transitionDuration(c.speed, true), c.opening);
        EXPECT_EQ(SettingsPreview::transitionDuration(c.speed, false), c.closing);

        SettingsModel& m = visibleModel(IslandPreviewState::collapsed);
        IslandBehavior behavior = m.behavior();
        behavior.speed = c.speed;
        m.setBehavior(behavior);
        SettingsPreview& s = show(m);
        m.setPreviewState(IslandPreviewState::expanded);
        EXPECT_EQ(s.progress(), 1);
        EXPECT_EQ(s.lastTransition(), c.opening);
        EXPECT_EQ(s.drawnProgress().duration(), c.opening);
        EXPECT_EQ(s.drawnProgress().curve(), KitCurve::nudge);
        m.setPreviewState(IslandPreviewState::collapsed);
        EXPECT_EQ(s.lastTransition(), c.closing);
    }

    // Reduced motion jumps.
    reduceMotion = true;
    SettingsModel& m = visibleModel(IslandPreviewState::collapsed);
    SettingsPreview& s = show(m);
    m.setPreviewState(IslandPreviewState::expanded);
    EXPECT_EQ(s.lastTransition(), 0.0);
    EXPECT_EQ(s.drawnProgress().value(), 1);
    EXPECT_FALSE(s.drawnProgress().running());
}

// With a state, the refresh selects it and renders its image alone; without one, it keeps the
// state already selected.
TEST_F(SettingsPreviewStage, ACardsRefreshMovesTheStageToItsState)
{
    SettingsModel& m = visibleModel(IslandPreviewState::collapsed);
    SettingsPreview& s = show(m);
    island->renders.clear();
    m.refreshLivePreview(IslandPreviewState::hover);
    EXPECT_DOUBLE_EQ(s.progress(), 0.36);
    EXPECT_EQ(s.statePicker()->selection().toString(), QStringLiteral("hover"));
    EXPECT_EQ(island->renders, QStringList { QStringLiteral("hover@2") });
    m.refreshLivePreview();
    EXPECT_EQ(m.previewState(), IslandPreviewState::hover);
}

// The intro starts with the lid and queues the drop for later; starting it uses up introPending. A
// skip before the queued step raises the token and brings the island in itself, so the step that
// still falls due must find a different token and do nothing. Once the drop has begun, a click is
// no longer a skip.
TEST_F(SettingsPreviewStage, IntroLowersTheBarAndDropsTheIslandInUnlessSkipped)
{
    // Skipped at 0.1 s: the island comes in over 0.12 s, the lid keeps its 0.55 s slide, and the
    // queued drop step finds a new token.
    SettingsModel& m = visibleModel(IslandPreviewState::expanded, true);
    SettingsPreview& s = show(m);
    EXPECT_FALSE(m.introPending());
    EXPECT_EQ(s.lid(), 1) << "set inside its animation";
    EXPECT_EQ(s.drop(), 0);
    EXPECT_EQ(s.drawnLid().target(), 1);
    EXPECT_DOUBLE_EQ(s.drawnLid().duration(), 0.55);
    EXPECT_EQ(s.drawnDrop().value(), 0);
    EXPECT_FALSE(s.dimming()->isHidden());
    const int token = s.introToken();

    scheduler.advance(0.1);
    // A click on a control skips the intro and still reaches the control.
    QTest::mouseClick(s.statePicker()->segment(1), Qt::LeftButton);
    EXPECT_EQ(m.previewState(), IslandPreviewState::hover);
    EXPECT_EQ(s.drop(), 1);
    EXPECT_EQ(s.introToken(), token + 1);
    EXPECT_DOUBLE_EQ(s.drawnDrop().duration(), 0.12);
    EXPECT_EQ(s.drawnDrop().curve(), KitCurve::easeOut);
    EXPECT_DOUBLE_EQ(s.drawnLid().duration(), 0.55);
    scheduler.advance(0.3);
    EXPECT_DOUBLE_EQ(s.drawnDrop().duration(), 0.12) << "the cancelled step started no drop";
    EXPECT_EQ(scheduler.pending(), 0);

    // Skipped at 0.5 s, after the drop step: nothing changes.
    SettingsModel& late = visibleModel(IslandPreviewState::expanded, true);
    SettingsPreview& t = show(late);
    scheduler.advance(0.5);
    EXPECT_EQ(t.drop(), 1);
    EXPECT_DOUBLE_EQ(t.drawnDrop().duration(), 0.45);
    const int lateToken = t.introToken();
    QTest::mouseClick(t.islandView(), Qt::LeftButton);
    EXPECT_EQ(t.introToken(), lateToken);
    EXPECT_DOUBLE_EQ(t.drawnDrop().duration(), 0.45);
    // Lid and drop move in real time, so advancing the scheduler does not finish them; the dimming
    // is gone once they rest.
    ASSERT_TRUE(waitFor([&] { return !t.drawnDrop().running() && !t.drawnLid().running(); }));
    EXPECT_TRUE(t.dimming()->isHidden());

    // Reduced motion: everything in place at once, no dimming.
    reduceMotion = true;
    SettingsModel& still = visibleModel(IslandPreviewState::expanded, true);
    SettingsPreview& u = show(still);
    EXPECT_EQ(u.lid(), 1);
    EXPECT_EQ(u.drop(), 1);
    EXPECT_EQ(u.drawnDrop().value(), 1);
    EXPECT_TRUE(u.dimming()->isHidden());
    EXPECT_EQ(scheduler.pending(), 0);
}

// A stage on screen counts as one viewer and gives that one back just once when it leaves, so a
// second hide() must not take the count below 0. The compact preview is on at a count of 1 and off
// at 0.
TEST_F(SettingsPreviewStage, ViewerCountPairsOverHidingClosingAndRebuilds)
{
    SettingsModel& m = visibleModel(IslandPreviewState::collapsed);
    SettingsPreview& s = show(m);
    EXPECT_EQ(m.previewViewers(), 1);
    EXPECT_EQ(compactPreview.back(), true);

    s.hide(); // another tab
    EXPECT_EQ(m.previewViewers(), 0);
    EXPECT_EQ(compactPreview.back(), false);
    s.hide();
    EXPECT_EQ(m.previewViewers(), 0);
    s.show();
    EXPECT_EQ(m.previewViewers(), 1);
    host->hide(); // the window closed
    EXPECT_EQ(m.previewViewers(), 0);
    host->show();
    host->showMinimized();
    host->showNormal();
    EXPECT_EQ(m.previewViewers(), 1);

    // A rebuild: the new view comes before the old one goes.
    auto old = std::move(host);
    // This replaces host and stage, so the first window is kept alive in old. The count overlaps
    // at 2 and does not touch 0, which would switch the compact preview off in between.
    show(m);
    EXPECT_EQ(m.previewViewers(), 2);
    old.reset();
    EXPECT_EQ(m.previewViewers(), 1);
    host.reset();
    EXPECT_EQ(m.previewViewers(), 0);
}

// An appearance is not a state change: the progress is set without a glide, and lastTransition()
// stays empty.
TEST_F(SettingsPreviewStage, AppearingJumpsToTheStateAndRendersIt)
{
    SettingsModel& m = visibleModel(IslandPreviewState::expanded);
    island->renders.clear();
    SettingsPreview& s = show(m);
    EXPECT_EQ(s.progress(), 1);
    EXPECT_FALSE(s.drawnProgress().running());
    EXPECT_EQ(island->renders, QStringList { QStringLiteral("open@2") });
    EXPECT_EQ(s.lastTransition(), std::nullopt);

    // The window coming back renders again, forced.
    island->renders.clear();
    m.setWindowVisible(false);
    m.setWindowVisible(true);
    EXPECT_EQ(island->renders, QStringList { QStringLiteral("open@2") });
}

TEST_F(SettingsPreviewStage, AnnouncementsRenderOnlyWhatTheStageShows)
{
    SettingsModel& m = make();
    m.setPreviewState(IslandPreviewState::collapsed);
    show(m);
    // A new signature marks the island's look as changed, so a render that stays away is due to
    // the stage's rules and not to an unchanged picture.
    const auto changed = [this] { ++island->signature; };

    // Weather while the window is hidden: nothing.
    island->renders.clear();
    changed();
    center.post(WeatherCenter::didChange);
    EXPECT_EQ(island->renders, QStringList());
    m.setWindowVisible(true);
    island->renders.clear();
    changed();
    center.post(WeatherCenter::didChange);
    EXPECT_EQ(island->renders, QStringList { QStringLiteral("collapsed@2") });

    // The shelf only matters to the collapsed island.
    island->renders.clear();
    changed();
    center.post(FileShelfStore::didChange);
    EXPECT_EQ(island->renders, QStringList { QStringLiteral("collapsed@2") });
    m.setPreviewState(IslandPreviewState::expanded);
    island->renders.clear();
    changed();
    center.post(FileShelfStore::didChange);
    EXPECT_EQ(island->renders, QStringList());
}

// The sender decides: an announcement from another object or from none is ignored. The load error
// is set after show(), so the model does not already hold it when the announcements are posted.
TEST_F(SettingsPreviewStage, OnlyTheIslandsOwnBackdropStillCounts)
{
    QObject own;
    QObject foreign;
    island->backdrop = &own;
    SettingsModel& m = visibleModel(IslandPreviewState::expanded);
    show(m);
    island->loadError = QStringLiteral("unreadable");
    const QString name = QStringLiteral("tarnlight.backdrop.snapshot.changed");

    center.post(name, &foreign);
    center.post(name);
    EXPECT_EQ(m.backgroundError(), QString());
    center.post(name, &own);
    EXPECT_EQ(m.backgroundError(), QStringLiteral("unreadable"));
}

TEST_F(SettingsPreviewStage, ScaleMenuSetsTheUserScale)
{
    SettingsModel& m = visibleModel(IslandPreviewState::expanded);
    SettingsPreview& s = show(m);
    EXPECT_EQ(s.scaleMenu()->text(), QStringLiteral("80%"));
    EXPECT_EQ(s.scaleMenu()->accessibleName(), QStringLiteral("Preview Scale"));
    QStringList items;
    for (QAction* action : s.scaleMenu()->menu()->actions())
        items << action->text();
    EXPECT_EQ(items, (QStringList { QStringLiteral("80%"), QStringLiteral("100%") }));
    s.scaleMenu()->menu()->actions()[1]->trigger();
    EXPECT_EQ(s.previewScale(), 1.0);
    EXPECT_EQ(s.scaleMenu()->text(), QStringLiteral("100%"));
    EXPECT_EQ(s.accessibleName(), QStringLiteral("Live island preview"));
    EXPECT_EQ(s.controls()->toolTip(), QStringLiteral("Drag up or down to preview"));
}

TEST_F(SettingsPreviewStage, KeyboardReachesTheStatePickerAndTheScaleMenu)
{
    SettingsModel& m = visibleModel(IslandPreviewState::expanded);
    SettingsPreview& s = show(m);
    host->activateWindow();
    // Key focus needs an active window, so the test stops here if the platform does not give one.
    ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
    s.setFocus();
    QList<QWidget*> reached;
    for (int i = 0; i < 8; ++i) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : host.get(), Qt::Key_Tab);
        reached << QApplication::focusWidget();
    }
    const auto inPicker = [&](QWidget* w) { return w && s.statePicker()->isAncestorOf(w); };
    EXPECT_TRUE(std::any_of(reached.begin(), reached.end(), inPicker));
    EXPECT_TRUE(reached.contains(s.scaleMenu()));

    // On the picker, the arrows change the state.
    s.statePicker()->segment(2)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(s.statePicker()->segment(2), Qt::Key_Left);
    EXPECT_EQ(m.previewState(), IslandPreviewState::hover);
    // The first arrow moves the focus along with the choice, so the second key goes to whichever
    // widget holds it now.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    EXPECT_EQ(m.previewState(), IslandPreviewState::collapsed);
}

// Pixels are sampled at fixed points in both colour schemes, with hand-made images so the colours
// are known. Each round takes one picture at the start of the intro and one at rest.
TEST_F(SettingsPreviewStage, ScreenshotsShowTheMenuBarTheIslandAndTheDimming)
{
    for (ColorScheme scheme : { ColorScheme::light, ColorScheme::dark }) {
        const bool dark = scheme == ColorScheme::dark;
        SCOPED_TRACE(dark ? "dark" : "light");
        island.reset();
        SettingsModel& m = visibleModel(IslandPreviewState::expanded, true);
        cannedImages(m);
        m.setHoverGlow(false);
        SettingsPreview& s = show(m, 980);
        setSettingsContext(&s, SettingsContext { scheme, false, &m });
        const QColor page = dark ? QColor(30, 30, 30) : QColor(236, 236, 236);
        const auto shot = [&] {
            QImage image(s.size() * 2, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(2);
            image.fill(page);
            // DrawChildren without the window background leaves the page colour under the stage,
            // so blends can be worked out from it.
            s.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            return image;
        };
        const auto at = [](const QImage& image, double x, double y) {
            return QColor::fromRgba(image.pixel(int(x * 2), int(y * 2)));
        };

        // The intro's first frame: the bar above its place, everything dimmed by 0.55 black.
        const QImage first = shot();
        const QColor dimmed = at(first, 5, s.height() - 6);
        // 0.55 black leaves 0.45 of the page: a light 236 becomes about 106, a dark 30 about 14.
        EXPECT_NEAR(dimmed.red(), page.red() * 0.45, 3);

        scheduler.advance(0.5);
        ASSERT_TRUE(waitFor([&] { return !s.drawnLid().running() && !s.drawnDrop().running(); }));
        const QImage rest = shot();
        QDir dir(QString::fromStdString(testsupport::artefactDir()));
        dir.mkpath(QStringLiteral("."));
        rest.save(dir.filePath(dark ? QStringLiteral("settings-preview-dark.png") : QStringLiteral("settings-preview-light.png")));

        // The menu bar band: its fill over the page, left of the island.
        const QColor bar = PreviewMenuBar::background(scheme);
        const QColor band = at(rest, 100, 2);
        const double a = bar.alphaF();
        EXPECT_NEAR(band.red(), page.red() * (1 - a) + bar.red() * a, 3);
        // Below the bar, the page untouched (the dimming is gone).
        EXPECT_EQ(at(rest, 5, s.height() - 6), page);
        // The expanded island (600 × 200 at 0.8) hangs from the top, its notch on the centre line.
        EXPECT_EQ(at(rest, 490, 10), QColor(Qt::green));
        // At 0.8 the island is 480 wide, from 250 to 730 around the centre 490. The point 260 is
        // inside and 240 outside; 100 down is within its 180 × 0.8 = 144 points of height.
        EXPECT_EQ(at(rest, 490 - 230, 100), QColor(Qt::green));
        EXPECT_NE(at(rest, 490 - 250, 100), QColor(Qt::green));
    }
}
