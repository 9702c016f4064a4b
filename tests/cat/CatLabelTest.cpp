/*
 * Drives a status label through set() and reads back its layers: the text, the dots after it and
 * their animations. Time comes from a manual clock that starts at 10 and moves when a test
 * advances it, so begin times and presentation values can be checked exactly. The order of set()
 * calls matters, because the label compares a new text with the one it holds.
 */
#include "cat/CatLabel.h"

#include "foundation/TextMeasure.h"
#include "platform/layers/AnimationGroup.h"
#include "platform/layers/KeyframeAnimation.h"
#include "platform/layers/MediaClock.h"
#include "platform/layers/TextLayer.h"

#include <QImage>
#include <cmath>
#include <gtest/gtest.h>

using layers::KeyframeAnimation;

namespace {

class CatLabelTest : public testing::Test {
protected:
    // Members are built in this order, so the manual clock is in force before the label exists.
    // The label's callback reads `reduced` through `this`, which lets a test flip the flag between
    // two calls of set().
    std::shared_ptr<layers::ManualMediaClock> clock = std::make_shared<layers::ManualMediaClock>(10);
    layers::ScopedMediaClock scoped { clock };
    bool reduced = false;
    CatLabel label { [this] { return reduced; } };
    const QColor amber = QColor::fromRgbF(1.0f, 0.84f, 0.04f);

    const KeyframeAnimation* breath(int i) const
    {
        // The cast gives null when the animation is missing or of another type, so check the
        // result before using it.
        return dynamic_cast<const KeyframeAnimation*>(label.dots()[i]->animation("breath"));
    }
};

TEST_F(CatLabelTest, SizesTheTextAndPutsTheDotsOnTheBaseline)
{
    label.set(QStringLiteral("Waiting"), amber, true, 2);
    const double w = measureText(QStringLiteral("Waiting"), CatLabel::font()).width;
    const FontExtents e = fontExtents(CatLabel::font());
    // 15.6 is the gap of 3 plus three steps of 4.2. The last dot runs from w + 11.4 to w + 13.6,
    // which leaves 2 points after it.
    EXPECT_DOUBLE_EQ(label.width(), w + 15.6);
    EXPECT_EQ(label.root()->bounds(), RectF(0, 0, w + 15.6, std::ceil(e.ascent + e.descent) + 1));
    EXPECT_EQ(label.text()->frame(), RectF(0, 0, std::ceil(w) + 2, std::ceil(e.ascent + e.descent) + 1));
    EXPECT_EQ(label.text()->contentsScale(), 2);
    EXPECT_EQ(label.text()->foregroundColor().toQColor(), amber);
    for (int i = 0; i < 3; ++i) {
        const layers::LayerPtr& dot = label.dots()[i];
        EXPECT_FALSE(dot->isHidden());
        EXPECT_NEAR(dot->frame().x, w + 3 + 4.2 * i, 1e-9);
        // The baseline is found from the descent alone, so y counts up from the bottom edge.
        EXPECT_NEAR(dot->frame().y, 0.5 + e.descent, 1e-9);
        EXPECT_EQ(dot->frame().size(), SizeF(2.2, 2.2));
        EXPECT_DOUBLE_EQ(dot->cornerRadius(), 1.1);
        EXPECT_NEAR(dot->backgroundColor().alpha, 0.9, 1e-9);
        EXPECT_NEAR(dot->backgroundColor().red, 1.0, 1e-6);
    }

    // Without dots the width is the text's alone and the dots hide.
    label.set(QStringLiteral("Happy"), Qt::green, false, 1);
    EXPECT_DOUBLE_EQ(label.width(), measureText(QStringLiteral("Happy"), CatLabel::font()).width);
    for (const layers::LayerPtr& dot : label.dots())
        EXPECT_TRUE(dot->isHidden());
    EXPECT_EQ(label.text()->contentsScale(), 1);
}

TEST_F(CatLabelTest, ANewTextSlidesInAndRestartsTheBreath)
{
    label.set(QStringLiteral("Busy"), Qt::white, true, 2);
    const auto* change = dynamic_cast<const layers::AnimationGroup*>(label.text()->animation("change"));
    ASSERT_TRUE(change);
    EXPECT_DOUBLE_EQ(change->duration(), 0.28);
    ASSERT_EQ(change->animations().size(), 2u);
    EXPECT_EQ(change->animations()[0]->keyPath(), "opacity");
    EXPECT_EQ(change->animations()[1]->keyPath(), "transform.translation.y");
    // The text starts 4 points low and transparent.
    EXPECT_NEAR(label.text()->presentation(10).opacity, 0, 1e-9);

    for (int i = 0; i < 3; ++i) {
        const KeyframeAnimation* b = breath(i);
        ASSERT_TRUE(b) << i;
        EXPECT_DOUBLE_EQ(b->duration(), 1.5);
        // The offsets 1.5, 1.25 and 1.0 delay each dot by 0.25 s while keeping its time positive.
        // Dot 1 at 0.55 s is at 0.55 + 1.25 = 1.8, which wraps to 0.3 in the 1.5 s cycle: the key
        // time 0.2, its peak.
        EXPECT_DOUBLE_EQ(b->timeOffset(), 1.5 - 0.25 * i);
        EXPECT_EQ(b->keyTimes(), (layers::NumberList { 0, 0.2, 0.45, 1 }));
        EXPECT_TRUE(std::isinf(b->repeatCount()));
        EXPECT_EQ(b->frameRateRange(), (layers::FrameRateRange { 8, 20, 15 }));
    }
    // The dots breathe one after the other: dot i is brightest 0.3 + 0.25·i seconds after the text changed.
    EXPECT_NEAR(label.dots()[0]->presentation(10).opacity, 0.2, 1e-6);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(label.dots()[i]->presentation(10.3 + 0.25 * i).opacity, 1, 1e-6) << i;
    EXPECT_LT(label.dots()[1]->presentation(10.3).opacity, 0.5);

    // The same text again re-applies the look but neither slides nor restarts.
    clock->advance(1);
    // Removing the slide by hand makes its absence below tell what the second set() did. The clock
    // now reads 11, so a restarted breath would begin at 11 instead of 10.
    label.text()->removeAnimation("change");
    label.set(QStringLiteral("Busy"), Qt::red, true, 2);
    EXPECT_FALSE(label.text()->animation("change"));
    EXPECT_DOUBLE_EQ(label.dots()[0]->animation("breath")->beginTime(), 10);
    EXPECT_EQ(label.text()->foregroundColor().toQColor(), QColor(Qt::red));
}

TEST_F(CatLabelTest, EmptyTextsAndReducedMotionNeverSlide)
{
    label.set(QString(), Qt::white, true, 2);
    EXPECT_FALSE(label.text()->animation("change"));
    EXPECT_EQ(label.current(), QString());

    reduced = true;
    label.set(QStringLiteral("Working"), Qt::white, true, 2);
    EXPECT_FALSE(label.text()->animation("change"));
    // The breath restarts regardless of Reduce Motion.
    EXPECT_TRUE(breath(0));
    EXPECT_EQ(label.current(), QStringLiteral("Working"));
}

TEST_F(CatLabelTest, DrawsTheTextInItsColour)
{
    label.set(QStringLiteral("WWWW"), QColor(255, 0, 0), false, 2);
    // The slide takes 0.28 s and starts transparent, so the drawing at time 11 shows the text
    // settled.
    clock->advance(1);
    const RectF b = label.root()->bounds();
    QImage image(int(std::ceil(b.width * 2)), int(std::ceil(b.height * 2)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    label.root()->renderTo(image, { 0, 0, b.width, b.height }, 2, 11);
    int red = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor px = image.pixelColor(x, y);
            // The limits skip the half-covered pixels at glyph edges.
            if (px.alpha() > 200 && px.red() > 200 && px.green() < 40)
                ++red;
        }
    }
    EXPECT_GT(red, 20);
}

}
