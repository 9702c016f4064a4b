/*
 * Checks when hover panels come and go, and where they are placed. Enter and leave events go to
 * two tiles, the fake scheduler moves the delays by hand, and the host installed on the column
 * reports the result. The host's items() drops a panel as soon as it is withdrawn, while
 * visiblePanels() also counts one that is still fading, so the tests read both. Placement is a
 * static calculation, tested without widgets.
 */
#include "KitFixture.h"
#include "settings/kit/HoverPanel.h"

#include <QKeyEvent>
#include <QLabel>

using namespace kittest;

class HoverPanelTest : public KitTest {
protected:
    QWidget column;
    QWidget* tileA;
    QWidget* tileB;
    HoverPanel* panelA;
    HoverPanel* panelB;
    HoverPanelHost* host;

    void SetUp() override
    {
        // The fixture's services come first, so that the panels' delays run on the fake scheduler.
        KitTest::SetUp();
        column.resize(400, 600);
        host = HoverPanelHost::install(&column);
        // The tiles sit one level below the column, so finding the host takes a walk up the tree.
        auto* inner = new QWidget(&column);
        inner->setGeometry(0, 0, 400, 600);
        tileA = new QWidget(inner);
        tileA->setGeometry(20, 40, 100, 60);
        tileB = new QWidget(inner);
        tileB->setGeometry(140, 40, 100, 60);
        panelA = new HoverPanel(tileA, true, HoverPanelEdge::leading, 120, [] { return new QLabel("A"); });
        panelB = new HoverPanel(tileB, true, HoverPanelEdge::center, 120, [] { return new QLabel("B"); });
        column.show();
    }
    static void send(QWidget* w, QEvent::Type type)
    {
        QEvent e(type);
        QCoreApplication::sendEvent(w, &e);
    }
    int shown() const { return int(host->items().size()); }
};

TEST_F(HoverPanelTest, RestingShowsAfterTheDelayAndAPassShowsNothing)
{
    EXPECT_EQ(HoverPanelHost::of(tileA), host);
    send(tileA, QEvent::Enter);
    // Just short of the 0.2 second delay. Leaving now must cancel the pending panel, so even a
    // full second later nothing has come up.
    scheduler.advance(0.19);
    send(tileA, QEvent::Leave);
    scheduler.advance(1);
    EXPECT_EQ(shown(), 0);
    EXPECT_EQ(host->visiblePanels(), 0);

    send(tileA, QEvent::Enter);
    scheduler.advance(0.2);
    ASSERT_EQ(shown(), 1);
    auto item = host->items()[0];
    EXPECT_EQ(item.tile, tileA);
    // The content width 120 plus 24 for the plate around it.
    EXPECT_EQ(item.width, 144);
    EXPECT_TRUE(item.view->isVisible());
}

TEST_F(HoverPanelTest, CrossingOntoThePanelKeepsItAndLeavingBothHidesIt)
{
    send(tileA, QEvent::Enter);
    scheduler.advance(0.2);
    send(tileA, QEvent::Leave);
    scheduler.advance(0.1);
    // Leaving the tile starts a 0.15 second grace period. Reaching the panel after 0.1 cancels the
    // withdrawal, however long the pointer then rests there.
    panelA->setOnPanel(true);
    scheduler.advance(1);
    EXPECT_EQ(shown(), 1);
    panelA->setOnPanel(false);
    // Leaving the panel starts the same grace period afresh: still up at 0.14, gone at 0.15.
    scheduler.advance(0.14);
    EXPECT_EQ(shown(), 1);
    scheduler.advance(0.01);
    EXPECT_EQ(shown(), 0);
}

TEST_F(HoverPanelTest, DisabledNeverShowsAndEnablingWhileRestingShowsAtOnce)
{
    panelA->setEnabled(false);
    send(tileA, QEvent::Enter);
    scheduler.advance(1);
    EXPECT_EQ(shown(), 0);
    // The delay ran out while the panel was disabled, so it already counts as shown although the
    // host has no item for it. That is why enabling it needs no second wait.
    EXPECT_TRUE(panelA->shown());
    panelA->setEnabled(true);
    EXPECT_EQ(shown(), 1);
}

TEST_F(HoverPanelTest, TwoTilesCrossedQuicklyShowTwoPanelsWhileOneFades)
{
    send(tileA, QEvent::Enter);
    scheduler.advance(0.2);
    send(tileA, QEvent::Leave);
    send(tileB, QEvent::Enter);
    // Both clocks start together: A is withdrawn at 0.15 and B comes up at 0.2.
    scheduler.advance(0.2);
    // A is withdrawn but still fading; B has come.
    EXPECT_EQ(shown(), 1);
    EXPECT_EQ(host->items()[0].tile, tileB);
    EXPECT_EQ(host->visiblePanels(), 2);
}

TEST_F(HoverPanelTest, ReduceMotionAppearsAndVanishesAtOnceAfterTheSameDelays)
{
    reduceMotion = true;
    send(tileA, QEvent::Enter);
    scheduler.advance(0.19);
    EXPECT_EQ(host->visiblePanels(), 0);
    scheduler.advance(0.01);
    ASSERT_EQ(shown(), 1);
    // Fully opaque without any animation step; the delay before it is unchanged.
    EXPECT_EQ(host->items()[0].view->appearance(), 1);
    send(tileA, QEvent::Leave);
    scheduler.advance(0.15);
    EXPECT_EQ(host->visiblePanels(), 0);
}

TEST_F(HoverPanelTest, ItemsFollowTreeOrderAndALeavingTileTakesItsPanel)
{
    reduceMotion = true;
    // B is entered first and gets no leave event, so both panels stay up and the order found below
    // cannot come from the order of arrival.
    send(tileB, QEvent::Enter);
    scheduler.advance(0.2);
    send(tileA, QEvent::Enter);
    scheduler.advance(0.2);
    ASSERT_EQ(shown(), 2);
    EXPECT_EQ(host->items()[0].tile, tileA);
    EXPECT_EQ(host->items()[1].tile, tileB);
    // Deleting the tile also takes it out of its parent's children, so the column won't delete it
    // again. Its panel goes at once, without a leave event or a grace period.
    delete tileA;
    EXPECT_EQ(shown(), 1);
    EXPECT_EQ(host->visiblePanels(), 1);
}

TEST_F(HoverPanelTest, PanelSitsFourPointsBelowItsTile)
{
    reduceMotion = true;
    send(tileA, QEvent::Enter);
    scheduler.advance(0.2);
    auto view = host->items()[0].view;
    // The plate is in the view's own coordinates, so the view's position is added to get host
    // points. Tile A ends at 40 + 60 = 100, and the gap of 4 gives 104.
    QRectF plate = view->plate().translated(view->pos());
    EXPECT_EQ(plate.topLeft(), QPointF(20, 104));
    EXPECT_EQ(plate.width(), 144);
}

TEST(HoverPanelPlacement, KeepsEightPointsInsideTheHost)
{
    struct Row {
        const char* name;
        QRectF tile;
        HoverPanelEdge edge;
        double width;
        double hostWidth;
        QPointF expected;
    };
    // Trailing lines up the right edges: 150 + 100 - 120 = 130. Near the right edge x stops at 400
    // - 120 - 8 = 272. In the host 130 wide that limit would be 2, so the left margin of 8 wins.
    const Row rows[] = {
        { "leading", { 50, 10, 100, 40 }, HoverPanelEdge::leading, 120, 400, { 50, 54 } },
        { "centre", { 150, 10, 100, 40 }, HoverPanelEdge::center, 120, 400, { 140, 54 } },
        { "trailing", { 150, 10, 100, 40 }, HoverPanelEdge::trailing, 120, 400, { 130, 54 } },
        { "trailing near the left edge", { 4, 10, 60, 40 }, HoverPanelEdge::trailing, 120, 400, { 8, 54 } },
        { "centre near the left edge", { 0, 10, 60, 40 }, HoverPanelEdge::center, 120, 400, { 8, 54 } },
        { "leading near the right edge", { 350, 10, 40, 40 }, HoverPanelEdge::leading, 120, 400, { 272, 54 } },
        { "centre near the right edge", { 360, 10, 40, 40 }, HoverPanelEdge::center, 120, 400, { 272, 54 } },
        { "host narrower than panel + 16", { 300, 10, 40, 40 }, HoverPanelEdge::leading, 120, 130, { 8, 54 } },
        { "zero-width host", { 0, 10, 40, 40 }, HoverPanelEdge::trailing, 120, 0, { 8, 54 } },
        { "no vertical limit", { 10, 900, 40, 40 }, HoverPanelEdge::leading, 120, 400, { 10, 944 } },
        { "trailing 300 at the left of 1000", { 0, 10, 40, 40 }, HoverPanelEdge::trailing, 300, 1000, { 8, 54 } },
        { "centred 400 in 300", { 100, 10, 100, 40 }, HoverPanelEdge::center, 400, 300, { 8, 54 } },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(HoverPanelHost::placement(row.tile, row.edge, row.width, row.hostWidth), row.expected);
    }
}

TEST(HoverPanelPlacement, StaysInsideTheVisiblePartOfTheHost)
{
    struct Row {
        const char* name;
        QRectF tile;
        QSizeF plate;
        QRectF visible;
        QPointF expected;
    };
    // Below the tile is tried first, then above: 500 - 4 - 200 = 296. With room on neither side
    // the plate is held 8 points off the visible bottom, 400 - 300 - 8 = 92, but no higher than 8
    // points below the visible top. In the moved part, x stops at 100 + 400 - 120 - 8 = 372.
    const Row rows[] = {
        { "room below", { 50, 10, 100, 40 }, { 120, 200 }, { 0, 0, 400, 600 }, { 50, 54 } },
        // A tile at the window's foot once put its panel past the window.
        { "no room below, above instead", { 50, 500, 100, 60 }, { 120, 200 }, { 0, 0, 400, 600 }, { 50, 296 } },
        { "room on neither side", { 50, 200, 100, 60 }, { 120, 300 }, { 0, 0, 400, 400 }, { 50, 92 } },
        { "taller than the visible part", { 50, 200, 100, 60 }, { 120, 700 }, { 0, 0, 400, 400 }, { 50, 8 } },
        // The host scrolled: its visible part starts lower and further right.
        { "visible part moved", { 450, 900, 40, 40 }, { 120, 100 }, { 100, 700, 400, 300 }, { 372, 796 } },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(HoverPanelHost::placement(row.tile, HoverPanelEdge::leading, row.plate, row.visible), row.expected);
    }
}

TEST_F(HoverPanelTest, EscapeTakesThePanelAwayUntilThePointerComesBack)
{
    send(tileA, QEvent::Enter);
    scheduler.advance(0.2);
    ASSERT_EQ(shown(), 1);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&column, &escape);
    // A plain widget ignores key presses, so an accepted Escape shows that the host took it.
    EXPECT_TRUE(escape.isAccepted());
    EXPECT_FALSE(panelA->shown());
    EXPECT_EQ(shown(), 0);
    // No leave event has been sent, so the pointer still counts as resting on the tile. Escape
    // must hold for the rest of that visit.
    scheduler.advance(1);
    EXPECT_EQ(shown(), 0) << "the pointer still on the tile brought it back";

    // Another key, or Escape with no panel up, is left to the window.
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QCoreApplication::sendEvent(&column, &other);
    // A leave followed by an enter begins a new visit, which waits the usual 0.2 seconds and shows
    // the panel again.
    send(tileA, QEvent::Leave);
    send(tileA, QEvent::Enter);
    scheduler.advance(0.2);
    EXPECT_EQ(shown(), 1);
}
