/*
 * Checks a comparison that catches a frame which differs from the one before although nothing had
 * asked for it, and that names the part that moved. The tests go from small to whole: difference()
 * on hand-built frames, observe() on a run of frames flagged as asked for or not, then a full
 * island controller ticked until it rests, changed directly and ticked again. The exact report
 * text is compared throughout, so rewording a report means changing the strings here.
 */
#include "IslandFixture.h"
#include "island/FrameWitness.h"
#include "island/PaintKeyHasher.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Frames that differ from a plain one in one thing each, and the report each makes.
struct Moved {
    const char* name;
    // Applied to a newly built plain frame, so a case states its one departure and inherits the
    // rest.
    std::function<void(FrameWitness::Frame&)> change;
    std::string report;
};

// Builds an equal frame on each call. The pairs in valueRuns give a name and the index where its
// run begins: open covers values[0], while shape starts at 1 and takes values[1], values[2] and
// anything appended, which is why the extra value 7 below is reported as shape.
FrameWitness::Frame plainFrame()
{
    PaintKeyHasher h;
    h.group("readouts");
    h.add(1);
    h.group("quota");
    h.add(2);
    FrameWitness::Frame f;
    f.key.content = h.value();
    f.key.groups = h.groups();
    f.key.values = { 0.5, 1, 2 };
    f.key.valueRuns = { { "open", 0 }, { "shape", 1 } };
    f.layout.width = 300;
    return f;
}

TEST(FrameWitnessDifference, NamesTheGroupAndTheStageThatMoved)
{
    const Moved cases[] = {
        { "a quota input",
            [](FrameWitness::Frame& f) {
                // The hasher is run afresh because content and groups both come from it and have
                // to agree. The readouts input stays 1 and the quota input goes from 2 to 3, so
                // quota is the group to be named.
                PaintKeyHasher h;
                h.group("readouts");
                h.add(1);
                h.group("quota");
                h.add(3);
                f.key.content = h.value();
                f.key.groups = h.groups();
            },
            "frame witness: the quota group moved with nothing asked (paint key)" },
        { "the shape's last value", [](FrameWitness::Frame& f) { f.key.values[2] = 2.5; },
            "frame witness: the shape group moved with nothing asked (paint key, animated values)" },
        { "a value more", [](FrameWitness::Frame& f) { f.key.values.push_back(7); },
            "frame witness: the shape group moved with nothing asked (paint key, animated values)" },
        { "the open progress", [](FrameWitness::Frame& f) { f.key.values[0] = 0.6; },
            "frame witness: the open group moved with nothing asked (paint key, animated values)" },
        { "the animated widgets' frame", [](FrameWitness::Frame& f) { f.animation.frame = 4; },
            "frame witness: the animated widgets group moved with nothing asked (animation frame)" },
        { "a ticking text", [](FrameWitness::Frame& f) { f.animation.texts.push_back({ RectF(0, 0, 20, 10), "3s" }); },
            "frame witness: the ticking texts group moved with nothing asked (animation frame)" },
        { "the layout's width", [](FrameWitness::Frame& f) { f.layout.width = 320; },
            "frame witness: the layout size group moved with nothing asked (layout)" },
        { "a widget's frame",
            [](FrameWitness::Frame& f) { f.layout.frames[WidgetKind::usage] = RectF(0, 0, 10, 10); },
            "frame witness: the widget places group moved with nothing asked (layout)" },
    };
    const FrameWitness::Frame plain = plainFrame();
    // Two separately built plain frames must match first; otherwise a report below could stem from
    // the base and not from the case.
    EXPECT_EQ(FrameWitness::difference(plain, plainFrame()), std::nullopt);
    for (const Moved& c : cases) {
        SCOPED_TRACE(c.name);
        FrameWitness::Frame now = plainFrame();
        c.change(now);
        EXPECT_EQ(FrameWitness::difference(plain, now), std::optional(c.report));
    }
}

TEST(FrameWitnessDifference, AValueThatIsNoNumberInBothFramesIsTheSame)
{
    FrameWitness::Frame last = plainFrame();
    // NaN is unequal to itself under ==, so a bare comparison would report this value although
    // both frames hold the same thing.
    last.key.values[1] = std::nan("");
    FrameWitness::Frame now = last;
    EXPECT_EQ(FrameWitness::difference(last, now), std::nullopt);
}

TEST(FrameWitnessObserve, ComparesOnlyFramesNothingAskedForAndReportsEachMoveOnce)
{
    std::vector<std::string> reports;
    FrameWitness witness([&](const std::string& r) { reports.push_back(r); });
    FrameWitness::Frame moved = plainFrame();
    moved.layout.width = 400;

    witness.observe(false, plainFrame());
    EXPECT_TRUE(reports.empty()) << "the first frame has nothing to compare with";
    witness.observe(true, moved);
    EXPECT_TRUE(reports.empty()) << "a frame that was asked for may move";
    // Silent because the asked-for frame above became the new base even though it was not
    // reported. Had the base stayed at width 300, this frame at 400 would count as a move.
    witness.observe(false, moved);
    EXPECT_TRUE(reports.empty()) << "unchanged since the frame before";
    witness.observe(false, plainFrame());
    witness.observe(false, moved);
    EXPECT_EQ(reports, std::vector<std::string>({ "frame witness: the layout size group moved with nothing asked (layout)" }))
        << "the same move twice is one report";
}

TEST(FrameWitnessObserve, IsOnOnlyWithTheVariableSetToOne)
{
    auto environmentWith = [](std::optional<std::string> value) {
        return [value](const char* name) -> std::optional<std::string> {
            return std::string_view(name) == "TARNLIGHT_FRAME_WITNESS" ? value : std::nullopt;
        };
    };
    EXPECT_TRUE(FrameWitness::wanted(environmentWith("1")));
    EXPECT_FALSE(FrameWitness::wanted(environmentWith("0")));
    EXPECT_FALSE(FrameWitness::wanted(environmentWith(std::nullopt)));
    EXPECT_FALSE(FrameWitness::wanted({}));
}

// An island under the witness, its reports kept by the test.
class WitnessedIsland : public ::testing::Test, public IslandFixture {
protected:
    // Filled through a callback that captures this. The controllers are locals of the test bodies,
    // so they are gone before the fixture is.
    std::vector<std::string> reports;

    std::unique_ptr<IslandController> witnessed()
    {
        environment["TARNLIGHT_FRAME_WITNESS"] = "1";
        IslandController::Environment e = env();
        e.frameWitnessFailed = [this](const std::string& r) { reports.push_back(r); };
        return std::make_unique<IslandController>(screen(), nullptr, std::move(e));
    }

    // Frames until one of them was asked for nothing; whether one was.
    static bool settle(IslandController& c)
    {
        // The bound turns an island that keeps asking for frames into a failed assertion in the
        // caller instead of an endless loop.
        for (int i = 0; i < 200; ++i) {
            c.tickBody();
            if (c.lastNeeds().empty())
                return true;
        }
        return false;
    }
};

TEST_F(WitnessedIsland, AChangeBehindTheRequestsBackIsCaughtAndNamedAndOneThatAskedIsNot)
{
    struct Case {
        const char* name;
        std::function<void(IslandController&)> change;
        std::optional<std::string> report;
    };
    // The cases come in pairs: the same change made once without a request and once with one,
    // where nullopt stands for no report. The last case asks through a deadline set to the current
    // time, which the next frame finds due.
    const Case cases[] = {
        { "the session list scrolled unasked", [](IslandController& c) { sessionsOf(c).lookNow.rowsScroll = 40; },
            "frame witness: the session area group moved with nothing asked (paint key, animated values)" },
        { "the session list scrolled, asking",
            [](IslandController& c) {
                sessionsOf(c).lookNow.rowsScroll = 40;
                c.requests().request(Need::sessions);
            },
            std::nullopt },
        { "a card's button lit unasked",
            [](IslandController& c) { sessionsOf(c).lookNow.hoverButton = IslandButton::of(IslandButton::Kind::reject); },
            "frame witness: the session area group moved with nothing asked (paint key)" },
        { "a card's button lit at a deadline that came",
            [](IslandController& c) {
                sessionsOf(c).lookNow.hoverButton = IslandButton::of(IslandButton::Kind::reject);
                c.requests().requestAt(Need::sessions, c.now());
            },
            std::nullopt },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        reports.clear();
        auto c = witnessed();
        // Without this check the cases that expect no report would also pass with the witness
        // switched off.
        ASSERT_TRUE(c->frameWitnessOn());
        ASSERT_TRUE(settle(*c)) << "a still island settles into frames nothing asked for";
        ASSERT_TRUE(reports.empty()) << reports.front();
        k.change(*c);
        c->tickBody();
        // The second frame shows the changed state again. The whole list is compared below, so a
        // repeated report would fail the case.
        c->tickBody();
        EXPECT_EQ(reports, k.report ? std::vector<std::string> { *k.report } : std::vector<std::string> {});
    }
}

TEST_F(WitnessedIsland, IsOffWithoutTheVariable)
{
    environment["TARNLIGHT_FRAME_WITNESS"] = "0";
    auto c = island();
    EXPECT_FALSE(c->frameWitnessOn());
}

TEST_F(WitnessedIsland, APointerMoveTheSourceHearsAsksForThePointerStage)
{
    auto c = witnessed();
    ASSERT_TRUE(settle(*c));
    pointer->set({ { 700, 500 }, false });
    // Checked before the tick, so the request must come from the pointer source telling of the
    // move and not from the frame itself.
    EXPECT_TRUE(c->requests().asked().has(Need::pointer));
    c->tickBody();
    EXPECT_TRUE(c->lastNeeds().has(Need::pointer));
}

}
