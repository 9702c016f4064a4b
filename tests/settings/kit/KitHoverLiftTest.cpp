/*
 * Checks how a card rises and glows under the pointer. The fixture wraps a card in a HoverLift,
 * sets the pointer directly or through hover events, and steps the animation clock by hand before
 * reading the card's geometry or the drawn pixels. The glow's geometry is a static calculation and
 * is tested without widgets.
 */
#include "settings/kit/HoverLift.h"

#include "KitFixture.h"

#include <QHoverEvent>

namespace {

using kittest::KitTest;

using kittest::SteppedDriver;

// The members are built before SetUp installs the kit services, in declaration order, so the host
// must stay declared ahead of the lift that is given it.
class HoverLiftTest : public KitTest {
protected:
    SteppedDriver driver;
    QWidget host;
    QWidget* card = new QWidget();
    HoverLift& lift = *new HoverLift(card, 14, &host);

    void SetUp() override
    {
        KitTest::SetUp();
        driver.install();
        host.resize(400, 300);
        // The wrapper is larger than the card by 8 points at each side and 4 above and below,
        // which leaves a 200 × 100 card at (8, 4).
        lift.setGeometry(0, 0, 200 + 16, 100 + 8);
        host.show();
    }
    void TearDown() override
    {
        driver.uninstall();
        KitTest::TearDown();
    }
    void runFor(double seconds)
    {
        // Steps of 10 ms: 0.2 seconds makes 20 steps.
        for (int ms = 0; ms < int(seconds * 1000); ms += 10)
            driver.step(10);
    }
};

TEST(HoverLiftGlow, TheCentreFollowsThePointerAndTheRadiusTheCard)
{
    struct Case {
        const char* name;
        std::optional<QPointF> point;
        QSizeF size;
        QPointF center;
        double radius;
    };
    // The centre is a fraction of the card: (15, 10) in 60 × 40 gives (0.25, 0.25). Without a
    // pointer it is the middle of the top edge, and a zero size must give the middle, not a
    // division by zero.
    const Case cases[] = {
        { "centre of 200 × 100", QPointF(100, 50), { 200, 100 }, { 0.5, 0.5 }, 140 },
        { "small card", QPointF(15, 10), { 60, 40 }, { 0.25, 0.25 }, 80 },
        { "no pointer", std::nullopt, { 200, 100 }, { 0.5, 0 }, 140 },
        { "zero width and height", QPointF(3, 3), { 0, 0 }, { 0.5, 0.5 }, 80 },
    };
    for (const Case& c : cases) {
        HoverLift::Glow g = HoverLift::glow(c.point, c.size);
        EXPECT_NEAR(g.center.x(), c.center.x(), 1e-9) << c.name;
        EXPECT_NEAR(g.center.y(), c.center.y(), 1e-9) << c.name;
        EXPECT_NEAR(g.radius, c.radius, 1e-9) << c.name;
    }
}

TEST_F(HoverLiftTest, TheCardRisesOnePointWhileHoveredAndSettlesAfterAQuarterSecond)
{
    EXPECT_EQ(card->geometry(), QRect(8, 4, 200, 100));
    lift.setPointer(QPointF(100, 50));
    runFor(0.2);
    EXPECT_DOUBLE_EQ(lift.amount(), 1);
    EXPECT_EQ(card->geometry(), QRect(8, 3, 200, 100));

    lift.setPointer(std::nullopt);
    // Settling is still under way after 0.1 seconds and done by 0.26.
    runFor(0.1);
    EXPECT_GT(lift.amount(), 0);
    EXPECT_LT(lift.amount(), 1);
    runFor(0.16);
    EXPECT_DOUBLE_EQ(lift.amount(), 0);
    EXPECT_EQ(card->geometry(), QRect(8, 4, 200, 100));
}

TEST_F(HoverLiftTest, ReducedMotionFadesTheHighlightButNeverMovesTheCard)
{
    reduceMotion = true;
    lift.setPointer(QPointF(10, 10));
    // Longer than the 0.2 seconds a full rise takes, so a late move would show too.
    runFor(0.3);
    EXPECT_EQ(lift.lift(), 0);
    EXPECT_EQ(card->geometry(), QRect(8, 4, 200, 100));
}

TEST_F(HoverLiftTest, HoverEventsInTheWrapperReportCardPoints)
{
    // Wrapper point (58, 24) less the card's origin (8, 4) is card point (50, 20).
    QHoverEvent enter(QEvent::HoverEnter, QPointF(58, 24), QPointF(58, 24), QPointF());
    QCoreApplication::sendEvent(&lift, &enter);
    ASSERT_TRUE(lift.pointer());
    EXPECT_EQ(*lift.pointer(), QPointF(50, 20));
    QHoverEvent leave(QEvent::HoverLeave, QPointF(), QPointF(), QPointF(58, 24));
    QCoreApplication::sendEvent(&lift, &leave);
    EXPECT_FALSE(lift.pointer());
}

TEST_F(HoverLiftTest, TheHighlightIsDrawnOnlyWhileHovered)
{
    setSettingsContext(&lift, { ColorScheme::dark });
    QImage before = kittest::render(lift);
    EXPECT_EQ(kittest::pixelAt(before, 4, 50).alpha(), 0);
    lift.setPointer(QPointF(100, 50));
    runFor(0.2);
    QImage after = kittest::render(lift);
    // In the bleed beside the card: white at a few percent.
    QColor bleed = kittest::pixelAt(after, 4, 50);
    EXPECT_GT(bleed.alpha(), 0);
    EXPECT_GT(bleed.red(), 200);
}

} // namespace
