#include "cat/CatPreview.h"

#include "cat/CatRig.h"
#include "foundation/ReduceMotion.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Every animation key in the rig's tree.
int animations(const layers::LayerPtr& layer)
{
    int n = int(layer->animationKeys().size());
    for (const auto& sub : layer->sublayers())
        n += animations(sub);
    return n;
}

TEST(CatPreviewTest, TheViewIsOnePointFourTimesAsWideAsTallWithTheRigInItsMiddle)
{
    CatHostView view(76);
    ASSERT_TRUE(view.rig());
    EXPECT_DOUBLE_EQ(view.rig()->height(), 76);
    EXPECT_DOUBLE_EQ(1.4 * view.catHeight(), 106.4);
    EXPECT_EQ(view.size(), QSize(107, 76));
    EXPECT_EQ(view.maximumFramesPerSecond(), 30);
    const PointF at = view.rig()->root()->position();
    EXPECT_DOUBLE_EQ(at.x, 107 / 2.0);
    EXPECT_DOUBLE_EQ(at.y, 38);
    // The offscreen screen has a pixel ratio of 1; the rig is built for it.
    EXPECT_DOUBLE_EQ(view.rig()->scale(), 1);
}

TEST(CatPreviewTest, ANewStateMovesTheSameRigWithMotionOnEvenWhenReduced)
{
    ReduceMotion::setForced(true);
    CatPreview cat(CatState::fishing, 34);
    CatRig* rig = cat.rig();
    ASSERT_TRUE(rig);
    EXPECT_EQ(rig->state(), CatState::fishing);
    cat.setState(CatState::working);
    EXPECT_EQ(cat.rig(), rig);
    EXPECT_EQ(rig->state(), CatState::working);
    // Reduced, the rig would loop nothing.
    EXPECT_GT(animations(rig->root()), 0);
    ReduceMotion::setForced(std::nullopt);
}

TEST(CatPreviewTest, ABadHeightLeavesAnEmptyFrame)
{
    for (double h : { 0.0, -5.0, std::nan("") }) {
        CatPreview cat(CatState::happy, h);
        EXPECT_FALSE(cat.rig());
        EXPECT_EQ(cat.size(), QSize(0, 0));
        cat.setState(CatState::error);
    }
}

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

void pumpFor(int ms)
{
    QDeadlineTimer until(ms);
    while (!until.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST(CatPreviewTest, AShownCatTicksAndAHiddenOneDoesNot)
{
    QWidget host;
    auto* cat = new CatPreview(CatState::working, 40, &host);
    PaintCounter counter;
    cat->installEventFilter(&counter);
    host.show();
    pumpFor(300);
    EXPECT_GT(counter.paints, 1);
    host.hide();
    pumpFor(50);
    counter.paints = 0;
    pumpFor(300);
    EXPECT_EQ(counter.paints, 0);
}

} // namespace
