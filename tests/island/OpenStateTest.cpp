#include "island/OpenState.h"

#include "island/FrameRequests.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

class OpenStateTest : public ::testing::Test {
protected:
    FrameRequests requests;
    OpenState open { requests };
    IslandBehavior behavior;

    // What the verbs asked since the last look, at island time `now`; clears it.
    NeedSet asked(double now = 100) { return requests.take(now); }
    void hoverOver(double now) { open.step(now, OpenHover { .inside = true }, behavior); }
    void hoverAway(double now) { open.step(now, OpenHover {}, behavior); }
    bool clocksRun() const { return open.insideSince() || open.outsideSince(); }
};

// Each verb that changes the open state asks for the open stage of the next frame; one that finds nothing
// to change asks for nothing.
TEST_F(OpenStateTest, AVerbThatChangesSomethingAsksForTheOpenStage)
{
    struct Case {
        const char* name;
        std::function<void(OpenState&)> verb;
        bool changes;
    };
    const Case cases[] = {
        { "an open",
            [](OpenState& o) { o.requestOpen(IslandOpenIntent { .source = IslandOpenIntent::Source::click }, 100); },
            true },
        { "a close of a closed island", [](OpenState& o) { o.requestClose(CloseReason::scripted, 100); }, false },
        { "a user's close", [](OpenState& o) { o.requestClose(CloseReason::user, 100); }, true },
        { "a hold", [](OpenState& o) { o.holdUntil(105); }, true },
        { "a preview hold", [](OpenState& o) { o.holdUntil(105, OpenHold::preview); }, true },
        { "a dismissed approval", [](OpenState& o) { o.dismissApproval(QStringLiteral("r1")); }, true },
        { "no approval dismissed again", [](OpenState& o) { o.dismissApproval(std::nullopt); }, false },
        { "a snap", [](OpenState& o) { o.snapTo(0.5); }, true },
        { "a snap where it stands", [](OpenState& o) { o.snapTo(0); }, false },
        { "a still frame", [](OpenState& o) { o.move(100, [](bool, double) { return TweenMotion {}; }); }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameRequests fresh;
        OpenState state(fresh);
        c.verb(state);
        EXPECT_EQ(fresh.asked().has(Need::open), c.changes);
    }
}

TEST_F(OpenStateTest, AnOpeningKeepsTheOpenStageUntilItsTweenLands)
{
    open.requestOpen(open.openIntent(), 100);
    int turns = 0;
    open.move(100, [&turns](bool opening, double from) {
        ++turns;
        EXPECT_TRUE(opening);
        EXPECT_EQ(from, 0);
        return TweenMotion { .duration = 0.5, .curve = CubicBezier::openClose() };
    });
    EXPECT_EQ(turns, 1);
    EXPECT_TRUE(open.moving(100));
    asked(100);
    // Nothing asked again, yet every frame of the run and the landing one step it.
    for (double t : { 100.1, 100.3, 100.49, 100.5 })
        EXPECT_TRUE(asked(t).has(Need::open)) << t;
    open.move(100.5, [&turns](bool, double) {
        ++turns;
        return TweenMotion {};
    });
    EXPECT_EQ(turns, 1) << "a steady target never turns again";
    EXPECT_EQ(open.progress(), 1);
    EXPECT_FALSE(open.moving(100.5));
    EXPECT_TRUE(asked(100.6).has(Need::open)) << "the landing changed the progress";
    EXPECT_TRUE(asked(100.7).empty());
}

// The hover clocks are started again in one place; every way of opening, closing or holding the island
// that makes the pointer's history count for nothing goes through it.
TEST_F(OpenStateTest, OpeningClosingAndHoldingStartTheHoverClocksAgain)
{
    struct Case {
        const char* name;
        std::function<void(OpenState&)> verb;
    };
    const Case cases[] = {
        { "an open", [](OpenState& o) { o.requestOpen(o.openIntent(), 100.2); } },
        { "a user's close", [](OpenState& o) { o.requestClose(CloseReason::user, 100.2); } },
        { "a hold", [](OpenState& o) { o.step(100.2, OpenHover { .held = true }, IslandBehavior {}); } },
        { "a sideways drag",
            [](OpenState& o) {
                o.step(100.2, OpenHover { .inside = true, .sidewaysDrag = true }, IslandBehavior {});
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameRequests fresh;
        OpenState state(fresh);
        state.step(100, OpenHover { .inside = true }, behavior);
        ASSERT_TRUE(state.insideSince());
        c.verb(state);
        EXPECT_FALSE(state.insideSince());
        EXPECT_FALSE(state.outsideSince());
    }
    // A pointer leaving an open island: its leaving clock, too.
    open.requestOpen(open.openIntent(), 100);
    hoverAway(100);
    ASSERT_TRUE(open.outsideSince());
    open.requestClose(CloseReason::user, 100.05);
    EXPECT_FALSE(clocksRun());
}

TEST_F(OpenStateTest, HoverAsksForTheFrameItsDelaysEndOn)
{
    behavior.hoverExpand = true;
    behavior.hoverDelay = 0.4;
    hoverOver(100);
    asked(100);
    EXPECT_NEAR(requests.next(100.1).value_or(0), 100.4, 1e-9) << "the hover delay";
    hoverOver(100.4);
    EXPECT_TRUE(open.wantsOpen());
    asked(100.4);

    hoverAway(101);
    asked(101);
    EXPECT_NEAR(requests.next(101.01).value_or(0), 101.1, 1e-9) << "the leave delay";
    EXPECT_TRUE(open.wantsOpen());
    EXPECT_TRUE(open.step(101.11, OpenHover {}, behavior)) << "the pointer's leaving closes it";
    EXPECT_FALSE(open.wantsOpen());

    asked(101.2);
    open.holdUntil(103);
    asked(101.3);
    EXPECT_EQ(requests.next(101.4), 103) << "the end of a hold";
    // A stage keeps one deadline, the earliest: the hover delay's replaces the hold's, and each step asks
    // again for the end of a hold still ahead.
    hoverOver(101.5);
    asked(102);
    open.step(102, OpenHover { .held = true }, behavior);
    asked(102);
    EXPECT_EQ(requests.next(102.1), 103);
}

// The approval the user closed the island over holds it open no more; a new one does.
TEST_F(OpenStateTest, ADismissedApprovalNeverHoldsTheIslandOpenAgain)
{
    const std::optional<QString> first = QStringLiteral("r1");
    EXPECT_TRUE(open.holdsOpen(100, first));
    open.dismissApproval(first);
    open.requestClose(CloseReason::user, 100);
    EXPECT_FALSE(open.holdsOpen(100, first));
    EXPECT_FALSE(open.holdsOpen(100, std::nullopt));
    EXPECT_TRUE(open.holdsOpen(100, QStringLiteral("r2")));
    // Held or not, the frame's hover then leaves the island closed under the dismissed card.
    open.step(100.2, OpenHover { .held = open.holdsOpen(100.2, first) }, behavior);
    EXPECT_FALSE(open.wantsOpen());
}

TEST_F(OpenStateTest, AUsersCloseEndsTheHoldsAndAScriptedOneOnlyThePreview)
{
    open.requestOpen(IslandOpenIntent { .source = IslandOpenIntent::Source::click }, 100);
    open.holdUntil(200);
    open.holdUntil(200, OpenHold::preview);
    open.requestClose(CloseReason::scripted, 100);
    EXPECT_FALSE(open.wantsOpen());
    EXPECT_EQ(open.previewUntil(), 0);
    EXPECT_EQ(open.interactionUntil(), 200);
    EXPECT_EQ(open.openIntent(), (IslandOpenIntent { .source = IslandOpenIntent::Source::click }));

    open.requestClose(CloseReason::user, 100);
    EXPECT_EQ(open.interactionUntil(), 0);
    EXPECT_EQ(open.openIntent(), (IslandOpenIntent { IslandOpenIntent::Source::none, true }));
    EXPECT_FALSE(open.holdsOpen(100, std::nullopt));
}

TEST_F(OpenStateTest, MovingTable)
{
    struct Case {
        const char* name;
        std::function<void(OpenState&)> set;
        bool moving;
    };
    const auto tween = [](OpenState& o, double start, double duration) {
        o.requestOpen(o.openIntent(), start);
        o.move(start, [duration](bool, double) { return TweenMotion { .duration = duration }; });
    };
    const Case cases[] = {
        { "closed at rest", [](OpenState&) {}, false },
        { "open at rest", [](OpenState& o) { o.snapTo(1); }, false },
        { "part-way without a tween", [](OpenState& o) { o.snapTo(0.5); }, true },
        { "tween running", [&](OpenState& o) { tween(o, 999.9, 0.5); }, true },
        { "tween finished",
            [&](OpenState& o) {
                tween(o, 990, 0.5);
                o.move(1000, [](bool, double) { return TweenMotion {}; });
            },
            false },
        { "tween with no length", [&](OpenState& o) { tween(o, 1000, 0); }, false },
        { "progress past 1", [](OpenState& o) { o.snapTo(1.02); }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameRequests fresh;
        OpenState state(fresh);
        c.set(state);
        EXPECT_EQ(state.moving(1000), c.moving);
    }
}

}
