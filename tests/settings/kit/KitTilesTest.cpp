/*
 * Checks stat tiles, the flow layout and the cat tip by driving widgets directly and reading back
 * their state, geometry or rendered pixels. Tile tests send synthetic enter and leave events and
 * switch reduceMotion to compare both hover behaviours. Flow layout tests check measure() and
 * place() on plain sizes first, then check that a live layout puts its children where those two
 * functions say. Cat tip tests swap in a preview factory that records its calls, so the requested
 * state and height can be checked without the real cat.
 */
#include "KitFixture.h"
#include "settings/kit/CatTip.h"
#include "settings/kit/FlowLayout.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/PillButton.h"
#include "settings/kit/SettingsCard.h"
#include "settings/kit/StatTile.h"

#include <QMouseEvent>
#include <cmath>
#include <limits>

using namespace kittest;

class StatTileTest : public KitTest {
protected:
    // Delivers the event synchronously, so hover state can be read on the next line without moving
    // a pointer or running the event loop.
    static void send(QWidget* w, QEvent::Type type)
    {
        QEvent e(type);
        QCoreApplication::sendEvent(w, &e);
    }
};

TEST_F(StatTileTest, WithoutActionTheTileIsInert)
{
    reduceMotion = false;
    StatTile tile("今日", "12", "次", "star.fill", Qt::red, {});
    tile.resize(200, tile.sizeHint().height());
    send(&tile, QEvent::Enter);
    EXPECT_FALSE(tile.hovered());
    EXPECT_FALSE(tile.surface()->style().highlighted);
    EXPECT_EQ(tile.lift(), 0);
    EXPECT_EQ(tile.chevron(), nullptr);
    // The action is an empty function here, and calling an empty std::function throws, so getting
    // past this click is the check.
    tile.click();
    SUCCEED();
}

TEST_F(StatTileTest, WithActionItHighlightsLiftsAndShowsTheChevron)
{
    reduceMotion = false;
    int runs = 0;
    StatTile tile("今日", "12", "次", "star.fill", Qt::red, [&] { ++runs; });
    tile.resize(200, tile.sizeHint().height());
    tile.show();
    int restY = tile.surface()->y();
    // The surface rests one pixel down, which leaves room for the lift of 1: raised, it sits at 1
    // - 1 = 0.
    EXPECT_EQ(restY, 1);
    send(&tile, QEvent::Enter);
    EXPECT_TRUE(tile.hovered());
    EXPECT_TRUE(tile.surface()->style().highlighted);
    ASSERT_NE(tile.chevron(), nullptr);
    tile.click();
    EXPECT_EQ(runs, 1);
    send(&tile, QEvent::Leave);
    EXPECT_FALSE(tile.surface()->style().highlighted);

    reduceMotion = true;
    send(&tile, QEvent::Enter);
    // With reduced motion the chevron is fully shown right after the event, with no settle() call,
    // and the surface stays at its resting position.
    EXPECT_EQ(tile.chevron()->opacity(), 1);
    EXPECT_EQ(tile.lift(), 0);
    EXPECT_EQ(tile.surface()->y(), restY);
    reduceMotion = false;
    // No event was sent since the flag changed: the tile is still hovered, and lift() follows the
    // current setting, going from 0 to 1.
    EXPECT_EQ(tile.lift(), 1);
    send(&tile, QEvent::Leave);
    send(&tile, QEvent::Enter);
    // The position is read only after settle(), since a hover with motion enabled need not have
    // reached its final place when the event returns.
    tile.settle();
    EXPECT_EQ(tile.surface()->y(), 0);
}

TEST_F(StatTileTest, LongValueShrinksToSixTenthsThenIsCut)
{
    StatTile tile(
        "一个很长很长很长很长的标题", "123456789", "一个很长很长很长很长很长很长的说明", "star.fill", Qt::red, {});
    tile.resize(140, tile.sizeHint().height());
    tile.show();
    QCoreApplication::processEvents();
    KitLabel* value = tile.valueLabel();
    double full = QFontMetricsF(value->font()).horizontalAdvance("123456789");
    double room = value->contentsRect().width();
    ASSERT_LT(room, full);
    // Text width depends on the installed font, so the shrink is checked only when a scale of 0.6
    // or more is enough. For example, room 90 for a text of 120 gives 0.75.
    if (room >= full * 0.6) {
        EXPECT_NEAR(value->drawnScale(), room / full, 0.01);
        EXPECT_FALSE(value->isCut());
    }
    // The nine digits already overflow, so twenty digits of equal width would need a scale below
    // 9/20 = 0.45. That is under the 0.6 floor, so the scale stops there and the text is cut.
    value->setText("12345678901234567890");
    EXPECT_DOUBLE_EQ(value->drawnScale(), 0.6);
    EXPECT_TRUE(value->isCut());
    EXPECT_FALSE(tile.titleLabel()->wordWrap());
    EXPECT_FALSE(tile.captionLabel()->wordWrap());
    EXPECT_TRUE(tile.captionLabel()->isCut());
}

TEST(FlowLayoutMeasure, RowsWidthsAndHeights)
{
    using Sizes = std::vector<QSizeF>;
    struct Row {
        const char* name;
        Sizes sizes;
        std::optional<double> width;
        QSizeF expected;
    };
    // The gap is 8 throughout. In 100, two 40s take 40 + 8 + 40 = 88 and a third would need 136,
    // so it wraps, giving a height of 12 + 8 + 7 = 27. A given width is returned as it is, even
    // with no children or with a wider child; without one, the result is the single row's own
    // width. 46 + 8 + 46 = 100 still fits, as no gap is counted after the last item.
    const Row rows[] = {
        { "no children, width", {}, 100.0, { 100, 0 } },
        { "no children, no width", {}, std::nullopt, { 0, 0 } },
        { "40 40 40 in 100: two rows", { { 40, 10 }, { 40, 12 }, { 40, 7 } }, 100.0, { 100, 12 + 8 + 7 } },
        { "no width: one row", { { 40, 10 }, { 40, 12 }, { 40, 7 } }, std::nullopt, { 136, 12 } },
        { "over-wide child alone", { { 150, 10 }, { 40, 5 } }, 100.0, { 100, 10 + 8 + 5 } },
        { "over-wide child after another", { { 40, 10 }, { 150, 20 }, { 40, 5 } }, 100.0,
            { 100, 10 + 8 + 20 + 8 + 5 } },
        { "exact fit stays on the row", { { 46, 10 }, { 46, 10 } }, 100.0, { 100, 10 } },
        { "60 and 30 on a row, 40 on the next", { { 60, 10 }, { 30, 14 }, { 40, 6 } }, 100.0, { 100, 14 + 8 + 6 } },
        { "a too-wide first item alone on its row", { { 130, 9 }, { 20, 4 } }, 100.0, { 100, 9 + 8 + 4 } },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(FlowLayout::measure(row.sizes, 8, row.width), row.expected);
    }
}

TEST(FlowLayoutMeasure, BadSizesNeverGiveNegativeOrNonFiniteGeometry)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Row positions are running sums, so a single NaN or infinity let through would spread to the
    // items after it. 1e30 is finite but far beyond any usable width.
    std::vector<QSizeF> sizes { { -20, -5 }, { nan, 10 }, { inf, inf }, { 1e30, 4 }, { 30, -inf } };
    for (std::optional<double> width :
        { std::optional<double>(100), std::optional<double>(), std::optional<double>(-5) }) {
        QSizeF s = FlowLayout::measure(sizes, 8, width);
        EXPECT_TRUE(std::isfinite(s.width()) && std::isfinite(s.height()));
        EXPECT_GE(s.width(), 0);
        EXPECT_GE(s.height(), 0);
        // place() needs an actual rectangle, so a missing width becomes 1e6, while -5 is passed on
        // as a negative-width rectangle.
        for (const QRectF& f : FlowLayout::place(sizes, 8, QRectF(0, 0, width.value_or(1e6), 100))) {
            EXPECT_TRUE(
                std::isfinite(f.x()) && std::isfinite(f.y()) && std::isfinite(f.width()) && std::isfinite(f.height()));
            EXPECT_GE(f.width(), 0);
            EXPECT_GE(f.height(), 0);
        }
    }
}

TEST(FlowLayoutPlace, ItemsFillRowsLeftToRightAndWrapBeforeTheRightEdge)
{
    struct Row {
        const char* name;
        std::vector<QSizeF> sizes;
        std::vector<QPointF> origins;
    };
    // The second item starts at 60 + 8 = 68 and ends at 98. The third would pass 100, so it drops
    // below the tallest item of the row, at 14 + 8 = 22. In the other case the next row starts at
    // 9 + 8 = 17.
    const Row rows[] = {
        { "60, 30 then 40 on the next row", { { 60, 10 }, { 30, 14 }, { 40, 6 } }, { { 0, 0 }, { 68, 0 }, { 0, 22 } } },
        { "a too-wide item alone, the next below", { { 130, 9 }, { 20, 4 } }, { { 0, 0 }, { 0, 17 } } },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto frames = FlowLayout::place(row.sizes, 8, QRectF(0, 0, 100, 200));
        // This has to stop the test on a mismatch, because the loop indexes both lists with the
        // same i.
        ASSERT_EQ(frames.size(), row.origins.size());
        for (size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].topLeft(), row.origins[i]) << i;
            // The 130-wide item keeps its size although the row is 100 wide; placing does not
            // squeeze it.
            EXPECT_EQ(frames[i].size(), row.sizes[i]) << i;
        }
    }
}

TEST(FlowLayoutWidgets, EveryChildLandsWhereMeasuringAssumed)
{
    QWidget host;
    auto* flow = new FlowLayout(8, &host);
    std::vector<QWidget*> children;
    // Heights come out as 14, 14, 14, 25 and 13. In 100 the rows are 40 + 40, 40, 150 and 30, so
    // the total is 14 + 8 + 14 + 8 + 25 + 8 + 13 = 90.
    for (int w : { 40, 40, 40, 150, 30 }) {
        auto* c = new QWidget;
        c->setFixedSize(w, 10 + w / 10);
        flow->addWidget(c);
        children.push_back(c);
    }
    host.resize(100, flow->heightForWidth(100));
    host.show();
    QCoreApplication::processEvents();
    // setFixedSize() makes the minimum equal to the fixed size, so these are the sizes the layout
    // had to work with.
    std::vector<QSizeF> sizes;
    for (auto* c : children)
        sizes.push_back(QSizeF(c->minimumSize()));
    auto frames = FlowLayout::place(sizes, 8, QRectF(0, 0, 100, host.height()));
    for (size_t i = 0; i < children.size(); ++i)
        EXPECT_EQ(QRectF(children[i]->geometry()), frames[i]) << i;
    double bottom = 0;
    for (const auto& f : frames)
        bottom = std::max(bottom, f.bottom());
    EXPECT_EQ(flow->heightForWidth(100), int(std::ceil(bottom)));
    EXPECT_EQ(flow->heightForWidth(100), int(FlowLayout::measure(sizes, 8, 100.0).height()));
}

class CatTipTest : public KitTest {
protected:
    struct Made {
        CatState state;
        double height;
    };
    std::vector<Made> made;
    void SetUp() override
    {
        KitTest::SetUp();
        // The factory outlives a single widget and captures this fixture, so TearDown() has to
        // clear it before the fixture is destroyed.
        setCatPreviewFactory([this](CatState state, double height) {
            made.push_back({ state, height });
            auto* cat = new QWidget;
            cat->setObjectName("cat");
            return cat;
        });
    }
    void TearDown() override
    {
        setCatPreviewFactory({});
        KitTest::TearDown();
    }
};

TEST_F(CatTipTest, CatAndTextOnlyWithoutAction)
{
    CatTip tip("休息一下吧", CatState::sleeping, std::nullopt);
    EXPECT_EQ(tip.button(), nullptr);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].state, CatState::sleeping);
    EXPECT_EQ(made[0].height, 34);
    EXPECT_EQ(tip.catFrame()->size(), QSize(48, 36));
    EXPECT_EQ(tip.cat()->parentWidget(), tip.catFrame());
    tip.setState(CatState::happy);
    // Changing the state asks the factory for a new cat, hence a second record.
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[1].state, CatState::happy);
}

TEST_F(CatTipTest, LongTextGrowsTheTip)
{
    CatTip shortTip("好", CatState::happy, std::nullopt);
    // Seven characters repeated 20 times make 140, too many for one line at a width of 300.
    CatTip longTip(QString("很长的提示文字").repeated(20), CatState::happy, std::nullopt);
    EXPECT_TRUE(longTip.textLabel()->wordWrap());
    EXPECT_GT(longTip.heightForWidth(300), shortTip.heightForWidth(300));
}

TEST_F(CatTipTest, PlainPillRunsTheActionAndTheBorderIsOrange)
{
    int runs = 0;
    QWidget host;
    setSettingsContext(&host, { ColorScheme::light });
    auto* tip = new CatTip("去设置", CatState::working, CatTip::Action { "打开", [&] { ++runs; } }, &host);
    ASSERT_NE(tip->button(), nullptr);
    EXPECT_EQ(tip->button()->form(), PillButton::Form::plain);
    EXPECT_EQ(tip->button()->text(), "打开");
    tip->button()->click();
    EXPECT_EQ(runs, 1);
    tip->resize(300, 60);
    host.resize(300, 60);
    QImage image = render(host);
    // Light appearance: the orange shows in the border only.
    QColor edge = pixelAt(image, 0.1, 30);
    EXPECT_GT(edge.red() - edge.blue(), 80);
    EXPECT_TRUE(near(pixelAt(image, 150, 2), QColor::fromRgbF(1, 1, 1, 0.58f), 4));
}
