#include "foundation/Cadence.h"
#include "island/FrameRequests.h"

#include <gtest/gtest.h>

namespace {

TEST(FrameRequestsTest, AskedStagesAreTakenOnceAndDeadlinesWhenDue)
{
    int wakes = 0;
    FrameRequests requests([&wakes] { ++wakes; });
    EXPECT_EQ(requests.next(10), std::nullopt);

    requests.request(Need::notice);
    requests.request(Need::layout);
    // One wake for the quiet spell, not one per request.
    EXPECT_EQ(wakes, 1);
    EXPECT_EQ(requests.next(10), 10);
    EXPECT_EQ(requests.take(10), (NeedSet { Need::notice, Need::layout }));
    EXPECT_TRUE(requests.take(10.1).empty());

    requests.requestAt(Need::cat, 12);
    requests.requestAt(Need::cat, 11.5); // the earlier deadline wins
    requests.requestAt(Need::readings, 13);
    EXPECT_EQ(wakes, 2);
    EXPECT_EQ(requests.next(10.2), 11.5);
    EXPECT_TRUE(requests.take(11.4).empty());
    EXPECT_EQ(requests.take(11.5), NeedSet { Need::cat });
    EXPECT_EQ(requests.next(11.6), 13);
    // A deadline that passed while nothing ran is due at once.
    EXPECT_EQ(requests.next(20), 20);
    EXPECT_EQ(requests.take(20), NeedSet { Need::readings });
    EXPECT_EQ(requests.next(20), std::nullopt);
}

TEST(FrameRequestsTest, AKeptTweenAsksEveryFrameUntilItsLandingFrame)
{
    FrameRequests requests;
    Tween open { .from = 0, .to = 1, .start = 5, .duration = 0.4 };
    requests.keepWhile(Need::open, open);
    for (double t : { 5.0, 5.1, 5.3, 5.39 }) {
        EXPECT_EQ(requests.next(t), t) << t;
        EXPECT_TRUE(requests.take(t).has(Need::open)) << t;
    }
    // The first frame at or after the end lands the tween, then the stage rests.
    EXPECT_TRUE(requests.take(5.45).has(Need::open));
    EXPECT_TRUE(requests.take(5.5).empty());
    EXPECT_EQ(requests.next(5.5), std::nullopt);

    // A tween standing still, or one with no finite end, is one frame's need.
    for (const Tween& still : { Tween::resting(1), Tween { .from = 0, .to = 1, .start = 1, .duration = NAN } }) {
        requests.keepWhile(Need::band, still);
        EXPECT_EQ(requests.take(6), NeedSet { Need::band });
        EXPECT_TRUE(requests.take(6.1).empty());
    }
}

} // namespace

// An owner whose cadence runs asks for the frame at which it is next due. A frame that comes a hair early
// still finds the cadence due (the frames' own jitter), so that frame must be one that was asked for:
// a frame nothing asked for is skipped, and a cadence run inside it would change state unseen.
TEST(FrameRequestsTest, EveryFrameThatFindsACadenceDueTakesTheDeadlineItAskedFor)
{
    for (double period : { 0.5, 1.0 / 15, 1.5 }) {
        for (double offset : { -0.0035, -0.0021, -0.002, -0.0019, -0.001, 0.0, 0.0004 }) {
            SCOPED_TRACE("period " + std::to_string(period) + ", frame " + std::to_string(offset) + " s off");
            Cadence cadence(period);
            FrameRequests requests;
            ASSERT_TRUE(cadence.due(100));
            cadence.ran(100);
            requests.requestAt(Need::cat, cadence.dueFrom());
            const double frame = cadence.next() + offset;
            EXPECT_EQ(requests.take(frame).has(Need::cat), cadence.due(frame));
        }
    }
}
