/*
 * Drives the island's motion by hand and checks the tweens and springs it leaves behind. A test
 * changes an input, such as the wish to be open, the cat or the music, then calls stepMotion,
 * stepSplit or stepWidgets and reads the result from the open state, the band or the layout. Time
 * is a plain number, fx.uptime, which moves only when a test adds to it, so a tween can be
 * examined at the very moment it starts. Two derived fixtures add the drops that split off the
 * band and the spring frames of the widgets.
 */
#include "IslandFixture.h"
#include "island/IslandLayout.h"
#include "MotionFakes.h"
#include "foundation/ReduceMotion.h"
#include "island/IslandNotices.h"
#include "island/IslandWidgetSnapshot.h"
#include "island/IslandCat.h"
#include "support/WidgetAreaEdits.h"

#include <gtest/gtest.h>

namespace {

// The fakes and the motion are shared pointers held here as well as handed to the island, so a
// test can change an input or read a result without going through the island.
class IslandMotionTest : public ::testing::Test {
protected:
    IslandFixture fx;
    std::shared_ptr<FakeNeighbours> n = std::make_shared<FakeNeighbours>();
    std::shared_ptr<FakeMotionSources> sources = std::make_shared<FakeMotionSources>();
    std::shared_ptr<IslandMotion> motion = std::make_shared<IslandMotion>(sources);
    // Members are built in the order written: the motion needs the sources, the island needs fx, n
    // and the motion, and open refers into the island. Moving one up, or replacing the island in a
    // test, would leave open or a constructor with something invalid.
    std::unique_ptr<IslandController> island = fx.island(motionParts(fx.env(), n, motion));
    OpenState& open = island->open();

    // Pins reduced motion off, so the durations do not depend on the machine's setting. TearDown
    // lifts the pin and clears the static animating flag, which would otherwise reach the next
    // test.
    void SetUp() override { ReduceMotion::setForced(false); }
    void TearDown() override
    {
        ReduceMotion::setForced(std::nullopt);
        AnimatingWidget::animating = false;
    }

    // The value is read when a tween starts, so a change takes effect at the next opening without
    // a new island.
    void setBounce(const char* bounce) { fx.defaults.setString("motion.bounce", bounce); }

    // The highest value the open tween reaches over its run.
    double peak()
    {
        // Samples every 2 ms, about 260 points for a tween of 0.52 s. The end is read on its own
        // because the summed steps may miss it by a rounding error.
        double top = 0;
        for (double t = 0; t <= open.openTween().duration; t += 0.002)
            top = std::max(top, open.openTween().value(open.openTween().start + t));
        return std::max(top, open.openTween().value(open.openTween().start + open.openTween().duration));
    }
};

// from is the progress at which the motion starts, and the travel is its distance to 1 when
// opening or to 0 when closing.
struct DurationCase {
    const char* name;
    bool reduce;
    double from;
    bool open;
    double duration;
};

TEST_F(IslandMotionTest, DurationsFollowSpeedTravelAndReducedMotion)
{
    // The full duration is scaled by the travel, with 0.4 as the least factor. Closing from 0.5
    // takes 0.5 * 0.44 = 0.22 s; opening from 0.9 travels only 0.1 and so takes 0.4 * 0.52 = 0.208
    // s. Reduced motion swaps the full durations for 0.12 and 0.1 and keeps the same floor: 0.4 *
    // 0.12 = 0.048.
    const DurationCase cases[] = {
        { "openingFromClosed", false, 0, true, 0.52 },
        { "closingFromOpen", false, 1, false, 0.44 },
        { "closingFromHalfOpen", false, 0.5, false, 0.22 },
        { "shortReversalCountsAsPointFour", false, 0.9, true, 0.4 * 0.52 },
        { "reducedOpening", true, 0, true, 0.12 },
        { "reducedClosing", true, 1, false, 0.1 },
        { "reducedShortOpening", true, 0.7, true, 0.048 },
        { "reducedShortClosing", true, 0.3, false, 0.04 },
    };
    for (const DurationCase& c : cases) {
        SCOPED_TRACE(c.name);
        ReduceMotion::setForced(c.reduce);
        open.snapTo(c.from);
        if (c.open)
            open.requestOpen(open.openIntent(), fx.uptime);
        else
            open.requestClose(CloseReason::scripted, fx.uptime);
        // This step starts the tween at the current uptime. No time has passed since, so the
        // progress must still equal from.
        motion->stepMotion(*island, 1.0 / 60);
        EXPECT_NEAR(open.openTween().duration, c.duration, 1e-9);
        EXPECT_EQ(open.openTween().from, c.from);
        EXPECT_EQ(open.openTween().to, c.open ? 1 : 0);
        EXPECT_FALSE(open.openTween().springy);
        EXPECT_EQ(open.progress(), c.from) << "the motion starts where the island is";
    }
}

TEST_F(IslandMotionTest, SpeedTableScalesBothDirections)
{
    // The second argument is true for opening, the third for reduced motion. Reduced motion
    // overrides the speed: the slowest setting gives the same 0.12 as the default one does in the
    // table above.
    EXPECT_EQ(IslandMotion::durationFactor(ExpandSpeed::verySlow, true, false), 0.9);
    EXPECT_EQ(IslandMotion::durationFactor(ExpandSpeed::verySlow, false, false), 0.66);
    EXPECT_EQ(IslandMotion::durationFactor(ExpandSpeed::veryFast, true, false), 0.2);
    EXPECT_EQ(IslandMotion::durationFactor(ExpandSpeed::fast, false, false), 0.24);
    EXPECT_EQ(IslandMotion::durationFactor(ExpandSpeed::verySlow, true, true), 0.12);
}

// A null stored value stands for an absent key. Both peak limits are 1 where the curve must not
// pass its target, and a range where a spring overshoots.
struct BounceCase {
    const char* name;
    const char* stored;
    bool springy;
    double peakLow;
    double peakHigh;
};

TEST_F(IslandMotionTest, BounceShapesOnlyTheOpening)
{
    const BounceCase cases[] = {
        { "unset", nullptr, false, 1, 1 },
        { "classic", "classic", false, 1, 1 },
        { "subtle", "subtle", false, 1, 1 },
        { "unknownReadsClassic", "wobbly", false, 1, 1 },
        { "normalOvershootsAboutFourPercent", "normal", true, 1.03, 1.05 },
        { "bouncyOvershootsAboutSixteenPercent", "bouncy", true, 1.14, 1.18 },
    };
    for (const BounceCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored)
            setBounce(c.stored);
        else
            fx.defaults.remove("motion.bounce");
        // Back to closed at once, so that each row opens over the full travel and its peak can be
        // compared with 1.
        open.snapTo(0);
        open.requestOpen(open.openIntent(), fx.uptime);
        motion->stepMotion(*island, 1.0 / 60);
        EXPECT_EQ(open.openTween().springy, c.springy);
        // The spring changes the shape but not the length: the springy rows keep the 0.52 s of the
        // plain curve.
        EXPECT_NEAR(open.openTween().duration, 0.52, 1e-9);
        if (!c.springy)
            EXPECT_EQ(open.openTween().curve, CubicBezier::openClose());
        double top = peak();
        EXPECT_GE(top, c.peakLow - 1e-9);
        EXPECT_LE(top, c.peakHigh + 1e-9);

        // Closing never springs.
        fx.uptime += 1;
        motion->stepMotion(*island, 1.0 / 60);
        ASSERT_EQ(open.progress(), 1);
        open.requestClose(CloseReason::scripted, fx.uptime);
        motion->stepMotion(*island, 1.0 / 60);
        EXPECT_FALSE(open.openTween().springy);
        EXPECT_EQ(open.openTween().curve, CubicBezier::openClose());
        fx.uptime += 1;
    }
}

TEST_F(IslandMotionTest, ProgressFollowsTheTweenAndASteadyTargetNeverRestarts)
{
    open.requestOpen(open.openIntent(), fx.uptime);
    motion->stepMotion(*island, 1.0 / 60);
    Tween started = open.openTween();
    // Half of the 0.52 s. The curve is fast at first, so the progress is already past 0.5 here;
    // the further 0.3 s bring the total to 0.56 and end the tween.
    fx.uptime += 0.26;
    motion->stepMotion(*island, 1.0 / 60);
    // The whole tween is compared, its start time included, so a restart toward the same target
    // would show up here.
    EXPECT_EQ(open.openTween(), started);
    EXPECT_GT(open.progress(), 0.5);
    EXPECT_LT(open.progress(), 1);
    fx.uptime += 0.3;
    motion->stepMotion(*island, 1.0 / 60);
    EXPECT_EQ(open.progress(), 1);
    EXPECT_EQ(open.velocity(), 0);
}

TEST_F(IslandMotionTest, TheBandSwellClosesWithTheIsland)
{
    open.snapTo(1);
    // The swell is set to rest at 1, so the values checked below can only come from the step that
    // starts the closing: the same curve and the same 0.44 s as the island.
    n->band->restSwell(*island, 1);
    open.requestClose(CloseReason::scripted, fx.uptime);
    motion->stepMotion(*island, 1.0 / 60);
    EXPECT_EQ(n->band->swell().to, 0);
    EXPECT_EQ(n->band->swell().from, 1);
    EXPECT_NEAR(n->band->swell().duration, 0.44, 1e-9);
    EXPECT_EQ(n->band->swell().curve, CubicBezier::openClose());

    // Opening leaves the swell alone.
    n->band->restSwell(*island, 1);
    open.requestOpen(open.openIntent(), fx.uptime);
    motion->stepMotion(*island, 1.0 / 60);
    EXPECT_EQ(n->band->swell(), Tween::resting(1));
}

TEST_F(IslandMotionTest, ASnapshotIsRenderedOnlyWhenTheTargetChangesAndSnapshotsAreAllowed)
{
    // A widget in the left ear only, laid out by the real engine, and the open frame resting at its
    // target: the real snapshot is allowed once the body has widgets.
    testsupport::modelEdit(*island)->left = { WidgetKind::clock };
    island->layout().refreshLayout(*island);
    const RectF target = island->geometry().targetExpandedRect(*island);
    ASSERT_GE(target.width, 1);
    ASSERT_GE(target.height, 1);
    island->motion().jumpShape(*island, target);
    const IslandWidgetSnapshot& snapshot = island->widgetSnapshot();
    // Three steps keep the two conditions apart: the first changes the target with an empty body,
    // the second has a body widget but an unchanged target, and only the third, the closing, meets
    // both.
    open.requestOpen(open.openIntent(), fx.uptime);
    motion->stepMotion(*island, 1.0 / 60);
    EXPECT_FALSE(snapshot.cache()) << "no widgets, no snapshot";
    testsupport::modelEdit(*island)->body = { WidgetKind::usage };
    motion->stepMotion(*island, 1.0 / 60);
    EXPECT_FALSE(snapshot.cache()) << "the target did not change";
    open.requestClose(CloseReason::scripted, fx.uptime);
    motion->stepMotion(*island, 1.0 / 60);
    EXPECT_TRUE(snapshot.cache());
}

// Runs the tests on the drops that leave the band for an activity, with the cat and the music as
// their inputs.
class SplitTest : public IslandMotionTest {
protected:
    // The drops the band draws.
    std::vector<IslandActivityItem> drawn() { return n->band->previousSatellites(*island); }

    void musicWhileWorking()
    {
        island->cat().setCatOn(*island, true);
        island->cat().showState(*island, CatState::working);
        // A track of 240 s at position 0 when the source's clock reads 0, so the position equals
        // sources->uptime as long as it plays.
        sources->musicSource.play(240, 0, 0);
    }
};

TEST_F(SplitTest, MusicWhileTheCatWorksSplitsOneDrop)
{
    musicWhileWorking();
    motion->stepSplit(*island, fx.uptime);
    EXPECT_GT(n->band->activity().nextSample, fx.uptime) << "the step routes the activities";
    ASSERT_EQ(drawn().size(), 1u);
    EXPECT_EQ(drawn()[0], (IslandActivityItem { IslandActivityKind::music, QString() }));
    EXPECT_EQ(n->band->split().to, 1);
    EXPECT_EQ(n->band->split().duration, 1);
    EXPECT_TRUE(n->band->split().springy);
    EXPECT_EQ(n->band->split().damping, 0.6);

    ReduceMotion::setForced(true);
    // Puts the split back to rest at 0; otherwise it would already be heading for 1 and the step
    // would have no new tween to start under reduced motion.
    n->band->restSplit(*island, 0);
    motion->stepSplit(*island, fx.uptime);
    EXPECT_EQ(n->band->split().duration, 0.2);
    EXPECT_FALSE(n->band->split().springy);
}

TEST_F(SplitTest, NoDropWithoutWorkingCatPlayingMusicOrPlayer)
{
    struct Case {
        const char* name;
        // Plain function pointers are enough, since these lambdas capture nothing and get the
        // island and the sources passed in.
        void (*spoil)(IslandController&, FakeMotionSources&);
    };
    const Case cases[] = {
        { "catOff", [](IslandController& c, FakeMotionSources&) { c.cat().setCatOn(c, false); } },
        { "catFishing",
            [](IslandController& c, FakeMotionSources&) { c.cat().showState(c, CatState::fishing); } },
        { "musicPaused", [](IslandController&, FakeMotionSources& m) { m.musicSource.playing = false; } },
        { "noPlayer", [](IslandController&, FakeMotionSources& m) { m.musicSource.choice.reset(); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        musicWhileWorking();
        // musicWhileWorking has repaired what the row before spoilt. Drops and split are cleared
        // by hand, so that a drop seen after the step can only be this row's.
        n->band->setPreviousSatellites(*island, {});
        n->band->restSplit(*island, 0);
        c.spoil(*island, *sources);
        motion->stepSplit(*island, fx.uptime);
        EXPECT_TRUE(drawn().empty());
        EXPECT_EQ(n->band->split().to, 0);
    }
    // Busy and focusing count like working.
    for (CatState state : { CatState::busy, CatState::focusing }) {
        musicWhileWorking();
        // Replaces the working state that musicWhileWorking has just set; the music stays as it
        // is.
        island->cat().showState(*island, state);
        motion->stepSplit(*island, fx.uptime);
        EXPECT_EQ(drawn().size(), 1u);
    }
}

TEST_F(SplitTest, CustomPlacementsSplitTheRoutedDrops)
{
    IslandActivityPrefs activityPrefs { fx.defaults };
    // A stored placement makes the split take the routed drops as they are, in their order.
    // Neither the cat nor the music is set up here, and both drops still appear.
    activityPrefs.setPlacement(IslandActivityKind::pomodoro, IslandActivityPlacement::satellite);
    n->bandSources->prefs = &activityPrefs;
    // Routed by an earlier pass, the next one not yet due.
    const std::vector<IslandActivityItem> routed { { IslandActivityKind::pomodoro, QStringLiteral("12:00") },
        { IslandActivityKind::agent, QStringLiteral("grok") } };
    n->band->activity().satellites = routed;
    // With the next sample still a second away, the step does not route again and leaves the list
    // above in place.
    n->band->activity().nextSample = fx.uptime + 1;
    motion->stepSplit(*island, fx.uptime);
    // The preferences live on this function's stack while the band's sources outlast it, so the
    // pointer is cleared before they go.
    n->bandSources->prefs = nullptr;
    EXPECT_EQ(drawn(), routed);
    EXPECT_EQ(n->band->split().to, 1);
}

TEST_F(SplitTest, DropsRetractWithinPointThreeSecondsAndGoOnceJoined)
{
    struct Case {
        const char* name;
        // A std::function, because the notice and swell rows capture the fixture. Either pointer
        // may be null, and the loop calls only those that are set.
        std::function<void(OpenState&)> spoil;
        // The edit mode and a widget drag come through the editor's verbs.
        void (*edit)(LayoutEditor&) = nullptr;
    };
    // The wantsOpen row asks to open with the progress still at 0, and the openIsland row has a
    // progress of 0.5 without the wish. Each alone is enough to pull the drops back.
    const Case cases[] = {
        { "notice",
            [this](OpenState&) { island->notices().follow(*island, { .notice = Notice {} }); } },
        { "wantsOpen", [](OpenState& open) { open.requestOpen(open.openIntent(), 0); } },
        { "openIsland", [](OpenState& open) { open.snapTo(0.5); } },
        { "bandSwell", [this](OpenState&) { n->band->restSwell(*island, 1); } },
        { "editor", nullptr, enterEditMode },
        { "drag", nullptr, pressAPaletteTile },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes whatever the row before did, whichever it was: edit mode, swell, notice, wish and
        // progress. Without this a leftover would keep the drops from splitting, and the check
        // before the spoiling would stop the test.
        island->editor().endEdit(QStringLiteral("test"));
        n->band->restSwell(*island, 0);
        island->notices().drop(*island);
        open.requestClose(CloseReason::scripted, fx.uptime);
        open.snapTo(0);
        musicWhileWorking();
        motion->stepSplit(*island, fx.uptime);
        ASSERT_EQ(n->band->split().to, 1);
        // Two seconds are more than the split's one, so the drops are fully apart when the
        // retraction begins.
        fx.uptime += 2;
        motion->stepSplit(*island, fx.uptime);

        if (c.spoil)
            c.spoil(open);
        if (c.edit)
            c.edit(island->editor());
        motion->stepSplit(*island, fx.uptime);
        EXPECT_EQ(n->band->split().to, 0);
        EXPECT_EQ(n->band->split().duration, 0.3);
        EXPECT_FALSE(drawn().empty()) << "drawn while retracting";
        // These steps are given a later time while fx.uptime stays put. The second added at the
        // end of the loop moves the clock beyond them, so the next row does not step back in time.
        motion->stepSplit(*island, fx.uptime + 0.29);
        EXPECT_FALSE(drawn().empty());
        motion->stepSplit(*island, fx.uptime + 0.301);
        EXPECT_TRUE(drawn().empty()) << "gone once joined";
        fx.uptime += 1;
    }
}

TEST_F(SplitTest, DropProgressStepsOncePerSecondOfA240SecondTrack)
{
    musicWhileWorking();
    EXPECT_EQ(motion->dropProgressStep(*island), -1) << "not split yet";
    motion->stepSplit(*island, fx.uptime);
    // At this length one step is one second. The stride of 37 visits 0, 37 and so on up to 222.
    for (int second = 0; second <= 240; second += 37) {
        sources->uptime = second;
        EXPECT_EQ(motion->dropProgressStep(*island), second);
    }
    // The step is rounded down, so 12.99 still counts as 12, and a clock past the end of the track
    // is held at its length, 240.
    sources->uptime = 12.99;
    EXPECT_EQ(motion->dropProgressStep(*island), 12);
    sources->uptime = 500;
    EXPECT_EQ(motion->dropProgressStep(*island), 240);

    // An unknown length, or no position, has no progress.
    sources->musicSource.choice->info->duration = 0;
    EXPECT_EQ(motion->dropProgressStep(*island), -1);
    // Starts the track afresh, so that the length is valid again and the missing position alone
    // causes the -1.
    sources->musicSource.play(240, 0, 0);
    sources->musicSource.choice->info->position.reset();
    EXPECT_EQ(motion->dropProgressStep(*island), -1);
    // Only a music drop has one.
    sources->musicSource.play(240, 0, 0);
    // The music still plays with a valid length and position; only the kind of the drop differs.
    n->band->setPreviousSatellites(*island, { { IslandActivityKind::agent, QString() } });
    EXPECT_EQ(motion->dropProgressStep(*island), -1);
}

class WidgetSpringTest : public IslandMotionTest {
protected:
    void SetUp() override
    {
        // This override hides the base's SetUp, so it is called by hand; without it reduced motion
        // would follow the machine.
        IslandMotionTest::SetUp();
        layOutUsage();
    }
    // The usage widget laid out at (10, 20) in a layout 200 wide; what the editor's own layout refresh
    // leaves is put back after a change of the edit mode.
    void layOutUsage()
    {
        auto result = testsupport::resultEdit(*island);
        result->width = 200;
        result->frames[WidgetKind::usage] = { 10, 20, 100, 50 };
        result->placements[WidgetKind::usage] = Placement::body;
    }
    // A frame at rest: each component is a value with a velocity of 0, so comparing with it also
    // checks that nothing is moving.
    static DampedRect at(double x, double y, double w, double h)
    {
        return DampedRect { { x, 0 }, { y, 0 }, { w, 0 }, { h, 0 } };
    }
};

TEST_F(WidgetSpringTest, NewFramesStartAtTheirPlaceMeasuredFromTheCentre)
{
    motion->stepWidgets(*island, 1.0 / 60);
    // x is counted from the middle of the layout: 10 - 200 / 2 = -90. y and the size are taken
    // over unchanged.
    EXPECT_EQ(island->layout().shownFrames().at(WidgetKind::usage), at(-90, 20, 100, 50));
}

TEST_F(WidgetSpringTest, FramesSnapWhileOpeningAndGlideWhenOpen)
{
    struct Case {
        const char* name;
        double progress;
        bool editing;
        double dt;
        bool snaps;
    };
    // A frame glides when the island is nearly open, 0.98 being enough, or when the editor is on
    // at whatever progress. Otherwise it snaps, and so does a step of no time, for which a spring
    // has nothing to advance.
    const Case cases[] = {
        { "closingSnaps", 0.5, false, 1.0 / 60, true },
        { "zeroStepSnaps", 1, false, 0, true },
        { "openGlides", 1, false, 1.0 / 60, false },
        { "almostOpenGlides", 0.98, false, 1.0 / 60, false },
        { "editorGlidesEvenClosed", 0.5, true, 1.0 / 60, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        (*testsupport::framesEdit(*island))[WidgetKind::usage] = at(0, 0, 10, 10);
        if (c.editing)
            enterEditMode(island->editor());
        else
            island->editor().endEdit(QStringLiteral("test"));
        // Has to follow the change of the edit mode, because the editor's refresh replaces the
        // layout result this test aims at.
        layOutUsage();
        open.snapTo(c.progress);
        motion->stepWidgets(*island, c.dt);
        const DampedRect& r = island->layout().shownFrames().at(WidgetKind::usage);
        if (c.snaps) {
            EXPECT_EQ(r, at(-90, 20, 100, 50));
        } else {
            // After one step a gliding frame lies strictly between its start, x 0 and width 10,
            // and its target, x -90 and width 100.
            EXPECT_GT(r.x.value, -90);
            EXPECT_LT(r.x.value, 0);
            EXPECT_GT(r.w.value, 10);
            EXPECT_LT(r.w.value, 100);
            EXPECT_NE(r.x.velocity, 0);
        }
    }
}

TEST_F(WidgetSpringTest, EntriesLeaveWithTheirWidgetAndEndedLandingsGo)
{
    (*testsupport::framesEdit(*island))[WidgetKind::weather] = at(1, 1, 1, 1);
    (*testsupport::landingsEdit(*island))[WidgetKind::usage] = Tween { .from = 0, .to = 1, .start = fx.uptime - 1, .duration = 0.5 };
    (*testsupport::landingsEdit(*island))[WidgetKind::clock] = Tween { .from = 0, .to = 1, .start = fx.uptime, .duration = 0.5 };
    // The weather has a shown frame but none in the layout, so its entry goes. Landings go by time
    // instead: the usage one ended half a second ago, while the clock one has just begun and
    // stays, although the clock is not laid out either.
    motion->stepWidgets(*island, 1.0 / 60);
    EXPECT_FALSE(island->layout().shownFrames().contains(WidgetKind::weather));
    EXPECT_TRUE(island->layout().shownFrames().contains(WidgetKind::usage));
    EXPECT_FALSE(island->layout().landings().contains(WidgetKind::usage));
    EXPECT_TRUE(island->layout().landings().contains(WidgetKind::clock));
}

TEST_F(WidgetSpringTest, AnimatedAreasOnlyPastThirtyPercentOpen)
{
    AnimatingWidget::animating = true;
    // The open frame is the closed island, so the island and the widget's canvas stay where they are
    // however far it is open: the canvas's origin at (500, 900), scale 1.
    island->motion().jumpShape(*island, { 650, 1015, 212, 38 });
    placeCanvas(*island, WidgetKind::usage, 500, 900, { 100, 50 });
    // The limit itself does not count as open: 0.3 gives no frame, 0.31 does. A frame of -1 with
    // no rects means that there is nothing to animate.
    open.snapTo(0.3);
    AnimationFrame frame = motion->animationFrame(*island);
    EXPECT_EQ(frame.frame, -1);
    EXPECT_TRUE(frame.rects.empty());

    open.snapTo(0.31);
    frame = motion->animationFrame(*island);
    // The frame number is the uptime in fifteenths of a second, rounded down, so it changes 15
    // times a second however often it is asked for.
    EXPECT_EQ(frame.frame, int(fx.uptime * 15));
    ASSERT_EQ(frame.rects.size(), 1u);
    // Widget (4, 6, 20, 10) maps to view (504, 884, 20, 10), grown by 2 on every side.
    EXPECT_EQ(frame.rects[0], (RectF { 502, 882, 24, 14 }));

    // The snapshot and the open preview count as open.
    open.snapTo(0);
    island->widgetSnapshot().beginRendering();
    EXPECT_EQ(motion->animationFrame(*island).rects.size(), 1u);
    // Rendering has to end before the preview is tried, or the snapshot alone would account for
    // the result.
    island->widgetSnapshot().endRendering();
    motion->drawAsPreview(*island, 2);
    EXPECT_EQ(motion->animationFrame(*island).rects.size(), 1u);

    // Nothing animates, or no canvas: nothing.
    open.snapTo(1);
    // Ends the preview, so that only the progress of 1 counts as open from here on.
    motion->drawAsPreview(*island, std::nullopt);
    testsupport::resultEdit(*island)->frames.erase(WidgetKind::usage);
    EXPECT_EQ(motion->animationFrame(*island).frame, -1);
    AnimatingWidget::animating = false;
    // Brings the canvas back, so the second -1 is due to the animating flag and not to the missing
    // widget.
    placeCanvas(*island, WidgetKind::usage, 500, 900, { 100, 50 });
    EXPECT_EQ(motion->animationFrame(*island).frame, -1);
}

} // namespace
