#include "shelf/FileShelfPrefs.h"
#include "shelf/FileShelfShake.h"

#include <gtest/gtest.h>

namespace {

TEST(FileShelfShakeTest, ThresholdsBySensitivity)
{
    EXPECT_EQ(FileShelfShake::threshold(FileShelfSensitivity::low), 64);
    EXPECT_EQ(FileShelfShake::threshold(FileShelfSensitivity::medium), 42);
    EXPECT_EQ(FileShelfShake::threshold(FileShelfSensitivity::high), 28);
}

TEST(FileShelfShakeTest, StrokesStartAtTheThreshold)
{
    struct Case {
        const char* name;
        double move;
        double direction;
    };
    const Case cases[] = {
        { "41 points start no stroke", 41, 0 },
        { "42 points start one to the right", 42, 1 },
        { "42 points to the left", -42, -1 },
    };
    for (const auto& c : cases) {
        FileShelfShake shake;
        EXPECT_FALSE(shake.sample({ 500, 300 }, 0, 42)) << c.name;
        EXPECT_FALSE(shake.sample({ 500 + c.move, 300 }, 0.03, 42)) << c.name;
        EXPECT_EQ(shake.direction(), c.direction) << c.name;
    }
}

// Right 50, back 50 (first turn), on back 10, then right 60 (second turn).
bool shakeAt(FileShelfShake& shake, double firstTurn, double secondTurn)
{
    shake.sample({ 500, 300 }, firstTurn - 0.1, 42);
    shake.sample({ 550, 300 }, firstTurn - 0.05, 42);
    bool first = shake.sample({ 500, 300 }, firstTurn, 42);
    EXPECT_FALSE(first) << "a first reversal alone completes nothing";
    shake.sample({ 490, 300 }, secondTurn - 0.05, 42);
    return shake.sample({ 550, 300 }, secondTurn, 42);
}

TEST(FileShelfShakeTest, TwoReversalsWithinTheWindowComplete)
{
    FileShelfShake within;
    EXPECT_TRUE(shakeAt(within, 0.25, 0.25 + 0.3));
    FileShelfShake exactly;
    EXPECT_TRUE(shakeAt(exactly, 0.25, 0.9)) << "0.65 s apart still counts";
    FileShelfShake late;
    EXPECT_FALSE(shakeAt(late, 0.25, 0.91));
    EXPECT_EQ(late.turnCount(), 1u) << "the late reversal became the new first";
    // And the next reversal soon after the late one completes.
    EXPECT_TRUE(late.sample({ 500, 300 }, 1.0, 42));
}

TEST(FileShelfShakeTest, VerticalDriftStartsOver)
{
    FileShelfShake shake;
    shake.sample({ 500, 300 }, 0, 42);
    shake.sample({ 550, 300 }, 0.03, 42);
    shake.sample({ 500, 300 }, 0.06, 42); // first turn
    EXPECT_FALSE(shake.sample({ 500, 300 + 85 }, 0.09, 42));
    EXPECT_EQ(shake.direction(), 0);
    EXPECT_EQ(shake.turnCount(), 0u);
    ASSERT_TRUE(shake.anchor());
    EXPECT_EQ(*shake.anchor(), (PointF { 500, 385 }));
    // 84 points (2t) is still within.
    FileShelfShake near;
    near.sample({ 500, 300 }, 0, 42);
    near.sample({ 550, 384 }, 0.03, 42);
    EXPECT_EQ(near.direction(), 1);
}

TEST(FileShelfShakeTest, SmallBackMovesDoNothing)
{
    FileShelfShake shake;
    shake.sample({ 500, 300 }, 0, 42);
    shake.sample({ 560, 300 }, 0.03, 42);
    EXPECT_FALSE(shake.sample({ 519, 300 }, 0.06, 42)); // 41 back
    EXPECT_EQ(shake.extreme(), (PointF { 560, 300 }));
    EXPECT_EQ(shake.turnCount(), 0u);
}

}
