#include "FakeEditorPort.h"

#include "foundation/L10n.h"
#include "foundation/Palette.h"
#include "foundation/SymbolCache.h"
#include "foundation/SystemFont.h"
#include "foundation/TextMeasure.h"
#include "platform/QPainterSurface.h"
#include "platform/RecordingSurface.h"
#include "platform/ViewPath.h"
#include "support/ViewImage.h"
#include "widgets/LayoutStore.h"
#include "support/WidgetAreaEdits.h"

#include <gtest/gtest.h>

namespace {

using Kind = RecordingSurface::Kind;

class WidgetPaletteTest : public ::testing::Test {
protected:
    FakePort port;
    LayoutEditor editor { port, port.requests };
    WidgetPalette& palette = editor.palette();

    WidgetPaletteTest() { port.editor = &editor; }
    // The edit mode entered and faded fully in.
    void showEditMode()
    {
        editor.enterEdit(true, QStringLiteral("test"));
        port.clock += 1;
    }
    // The card's top-left corner in view coordinates for the fake island.
    RectF card() { return palette.card(); }
};

TEST_F(WidgetPaletteTest, GeometryFollowsTheIslandWidth)
{
    struct Case {
        const char* name;
        double islandWidth;
        std::size_t tiles;
        double cardWidth;
        int perRow;
        double height;
    } cases[] = {
        { "a narrow island gets the 520 card", 400, 19, 520, 5, 318 },
        { "a wide island fits 7 a row", 700, 19, 700, 7, 250 },
        { "one row", 520, 5, 520, 5, 114 },
        { "no tiles", 520, 0, 520, 5, 114 },
    };
    for (const Case& c : cases) {
        port.islandRect = { 100, 400, c.islandWidth, 300 };
        EXPECT_EQ(palette.cardWidth(), c.cardWidth) << c.name;
        EXPECT_EQ(WidgetPalette::tilesPerRow(c.cardWidth), c.perRow) << c.name;
        EXPECT_EQ(WidgetPalette::heightFor(c.tiles, c.cardWidth), c.height) << c.name;
    }

    // Every kind offered, card centred under the island with a 10-point gap.
    port.islandRect = { 100, 400, 400, 300 };
    EXPECT_EQ(palette.paletteKinds().size(), 19u);
    EXPECT_EQ(card(), RectF(300 - 260, 400 - 10 - 318, 520, 318));
    EXPECT_EQ(palette.paletteTileTarget(0), RectF(16, 42, 86, 58));
    EXPECT_EQ(palette.paletteTileTarget(7), RectF(16 + 96 * 2, 42 + 68, 86, 58));
}

TEST_F(WidgetPaletteTest, PlacedAndPressedKindsLeaveThePalette)
{
    port.modelEdit()->left = { K::clock };
    port.modelEdit()->body = { K::usage };
    std::vector<K> kinds = palette.paletteKinds();
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), K::clock), 0);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), K::usage), 0);
    EXPECT_EQ(kinds.size(), 17u);

    // A pressed tile is gone at once, before the press becomes a drag.
    K pressed = kinds[3];
    editor.drag = DragState { .kind = pressed, .fromPalette = true };
    kinds = palette.paletteKinds();
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), pressed), 0);
    EXPECT_EQ(kinds.size(), 16u);
}

TEST_F(WidgetPaletteTest, HitsUseTheTilesRestingFrames)
{
    showEditMode();
    port.islandRect = { 100, 400, 400, 300 };
    palette.stepPalette(1.0 / 60);
    RectF c = card();
    K first = palette.paletteKinds()[0];
    // Inside the first tile (card (16, 42, 86, 58)).
    auto hit = palette.hitPaletteTile({ c.minX() + 20, c.maxY() - 50 });
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->first, first);
    EXPECT_EQ(hit->second, RectF(c.minX() + 16, c.maxY() - 100, 86, 58));

    struct Miss {
        const char* name;
        PointF point;
    } misses[] = {
        { "between two tiles", { c.minX() + 16 + 86 + 5, c.maxY() - 60 } },
        { "on the Done button", { c.minX() + c.width - 50, c.maxY() - 20 } },
        { "on the title", { c.minX() + 20, c.maxY() - 20 } },
        { "outside the card", { c.minX() - 5, c.maxY() - 60 } },
    };
    for (const Miss& m : misses)
        EXPECT_FALSE(palette.hitPaletteTile(m.point)) << m.name;
}

TEST_F(WidgetPaletteTest, TilesSpringAndFadeIn)
{
    // The card still coming in.
    editor.enterEdit(true, QStringLiteral("test"));
    palette.stepPalette(1.0 / 60);
    // Created while the card is still coming in: fade fixed at 1.
    for (const auto& [kind, fade] : palette.fades())
        EXPECT_EQ(fade.value(port.clock), 1);

    // A placed widget leaves, so the tiles after it spring toward the freed place.
    port.clock += 1;
    std::vector<K> kinds = palette.paletteKinds();
    port.modelEdit()->body = { kinds[0] };
    port.clock += 1.0 / 60;
    palette.stepPalette(1.0 / 60);
    EXPECT_FALSE(palette.tiles().count(kinds[0])) << "a tile that leaves vanishes at once";
    RectF second = palette.tiles().at(kinds[1]).current();
    EXPECT_GT(second.minX(), 16) << "springs from its old place";
    EXPECT_LT(second.minX(), 16 + 96);

    // The same step under reduce motion, checked against the spring itself.
    struct Case {
        const char* name;
        bool reduce;
        double response;
    } cases[] = { { "standard", false, 0.28 }, { "reduce motion", true, 0.16 } };
    for (const Case& c : cases) {
        FakePort p2;
        p2.reduce = c.reduce;
        LayoutEditor e2 { p2, p2.requests };
        p2.editor = &e2;
        e2.enterEdit(true, QStringLiteral("test"));
        p2.clock += 1;
        e2.palette().stepPalette(0.016);
        K moved = e2.palette().paletteKinds()[1];
        p2.modelEdit()->body = { e2.palette().paletteKinds()[0] };
        e2.palette().stepPalette(0.016);
        Damped expected { 112, 0 };
        expected.step(16, c.response, 0.016);
        EXPECT_DOUBLE_EQ(e2.palette().tiles().at(moved).x.value, expected.value) << c.name;
    }

    // The widget comes back while the card is fully shown: it fades in over 0.12 s.
    port.modelEdit()->body.clear();
    palette.stepPalette(1.0 / 60);
    const Tween& fade = palette.fades().at(kinds[0]);
    EXPECT_EQ(fade.value(port.clock), 0);
    EXPECT_NEAR(fade.value(port.clock + 0.12), 1, 1e-9);
    EXPECT_EQ(palette.tiles().at(kinds[0]).current(), RectF(16, 42, 86, 58)) << "shows up at its place";

    // Once the edit mode has faded out, every tile's state goes.
    editor.endEdit(QStringLiteral("test"));
    port.clock += 1;
    palette.stepPalette(1.0 / 60);
    EXPECT_TRUE(palette.tiles().empty());
    EXPECT_TRUE(palette.fades().empty());
}

TEST_F(WidgetPaletteTest, DrawsTitleHintButtonsAndTiles)
{
    // A palette over an edit mode whose Done button is held down.
    EditorState pressed { .editing = true, .editT = Tween::resting(1), .donePressed = true };
    WidgetPalette palette { port, editor.drag, pressed };
    port.reduce = true;
    palette.stepPalette(1.0 / 60);
    RecordingSurface surface;
    palette.drawPalette(surface, 1);
    RectF c = card();

    std::vector<RecordingSurface::Call> texts = surface.callsOf(Kind::text);
    ASSERT_GE(texts.size(), 4u);
    QFont title = systemFont(13, FontWeight::medium);
    EXPECT_EQ(texts[0].text, L(QStringLiteral("小组件")));
    EXPECT_EQ(texts[0].bounds.x, c.minX() + 16);
    EXPECT_EQ(texts[0].bounds.y, c.maxY() - 27);
    EXPECT_EQ(texts[1].text, L(QStringLiteral("拖进灵动岛添加，拖出来移除")));
    EXPECT_DOUBLE_EQ(texts[1].bounds.x, c.minX() + 16 + measureText(texts[0].text, title).width + 10);

    // The card first, then the buttons: Done pressed (0.26), Reset not (0.09).
    std::vector<RecordingSurface::Call> fills = surface.callsOf(Kind::fill);
    ASSERT_GE(fills.size(), 3u);
    EXPECT_EQ(fills[0].bounds, c) << "no entrance transform under reduce motion";
    EXPECT_EQ(fills[0].color, Ink::island());
    EXPECT_NEAR(fills[1].color.alphaF(), 0.26, 0.005);
    EXPECT_EQ(fills[1].bounds, RectF(c.minX() + c.width - 76, c.maxY() - 35, 60, 26));
    EXPECT_NEAR(fills[2].color.alphaF(), 0.09, 0.005);
    // One fill and one title per tile after that.
    EXPECT_EQ(fills.size(), 3 + palette.paletteKinds().size());

    // At a vanishing alpha the fills still draw, the texts do not.
    RecordingSurface faint;
    pressed.donePressed = false;
    pressed.resetPressed = true;
    palette.drawPalette(faint, 0.01);
    EXPECT_TRUE(faint.callsOf(Kind::text).empty());
    std::vector<RecordingSurface::Call> faintFills = faint.callsOf(Kind::fill);
    ASSERT_GE(faintFills.size(), 3u);
    EXPECT_NEAR(faintFills[1].color.alphaF(), 0.0016, 0.002);

    // With the entrance transform the card at half visibility is 1.5 % smaller and 3 points higher.
    port.reduce = false;
    RecordingSurface moving;
    palette.drawPalette(moving, 0.5);
    RectF shown = moving.callsOf(Kind::fill)[0].bounds;
    EXPECT_NEAR(shown.width, c.width * 0.985, 1e-9);
    EXPECT_NEAR(shown.maxY(), c.maxY() + 3, 1e-9);
    EXPECT_NEAR(shown.midX(), c.midX(), 1e-9);
}

TEST_F(WidgetPaletteTest, AnEmptyPaletteSaysSoCentred)
{
    showEditMode();
    port.reduce = true;
    port.modelEdit()->body.assign(WidgetKinds::allCases.begin(), WidgetKinds::allCases.end());
    palette.stepPalette(1.0 / 60);
    EXPECT_EQ(card().height, 114);
    RecordingSurface surface;
    palette.drawPalette(surface, 1);
    std::vector<RecordingSurface::Call> texts = surface.callsOf(Kind::text);
    QString all = L(QStringLiteral("所有小组件都已经在灵动岛里了"));
    auto it = std::find_if(texts.begin(), texts.end(), [&](const auto& t) { return t.text == all; });
    ASSERT_NE(it, texts.end());
    QFont small = systemFont(11, FontWeight::regular);
    EXPECT_DOUBLE_EQ(it->bounds.x + measureText(all, small).width / 2, card().midX());
    EXPECT_EQ(it->bounds.y, card().maxY() - 75);
}

TEST_F(WidgetPaletteTest, AnUnknownSymbolFallsBackToTheGrid)
{
    std::optional<QImage> unknown = palette.symbol(QStringLiteral("no.such.symbol"));
    std::optional<QImage> grid = SymbolCache::image(QStringLiteral("square.grid.2x2"), 17, FontWeight::regular, Ink::percent());
    ASSERT_TRUE(grid);
    ASSERT_TRUE(unknown);
    EXPECT_EQ(*unknown, *grid);
}

TEST_F(WidgetPaletteTest, TheCardIsOpaqueBlackInItsCentre)
{
    showEditMode();
    port.reduce = true;
    port.islandRect = { 100, 400, 400, 100 };
    palette.stepPalette(1.0 / 60);
    testsupport::ViewImage image(800, 600);
    {
        QPainter painter(&image.image());
        QPainterSurface surface(painter, image.height());
        palette.drawPalette(surface, 1);
    }
    RectF c = card();
    // Between the title row and the first tiles' row there is only the card.
    QColor centre = image.at(c.midX(), c.maxY() - 36);
    EXPECT_EQ(centre.alpha(), 255);
    EXPECT_EQ(centre.red(), 0);
    EXPECT_EQ(image.at(c.minX() - 3, c.midY()).alpha(), 0);
}

}
