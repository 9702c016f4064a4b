#include "FakeEditorPort.h"

#include "island/IslandView.h"

#include "foundation/L10n.h"
#include "foundation/SystemFont.h"
#include "foundation/TextMeasure.h"
#include "platform/QPainterSurface.h"
#include "platform/RecordingSurface.h"
#include "platform/ViewPath.h"
#include "support/ViewImage.h"
#include "support/WidgetAreaEdits.h"

#include <gtest/gtest.h>

namespace {

using Kind = RecordingSurface::Kind;

class EditDrawingTest : public ::testing::Test {
protected:
    FakePort port;
    LayoutEditor editor { port, port.requests };
    EditDrawing& drawing = editor.drawing();
    void SetUp() override
    {
        // Island (100, 400, 640, 318): its top edge at 718, the layout 640 wide from x 100.
        port.editor = &editor;
        editor.enterEdit(true, QStringLiteral("test"));
        port.clock += 1;
        // Each test lays out what it draws; entering laid out the empty model.
        *port.resultEdit() = LayoutResult {};
        port.resultEdit()->width = 640;
        port.resultEdit()->bodyTop = 100;
    }

    // The fills of 88-point squares, as (column, row) of the grid.
    std::vector<std::pair<int, int>> squares(const RecordingSurface& surface)
    {
        std::vector<std::pair<int, int>> cells;
        for (const auto& call : surface.callsOf(Kind::fill))
            if (call.bounds.width == 88 && call.bounds.height == 88)
                cells.push_back({ int((call.bounds.minX() - 100 - 22) / 48), int((718 - call.bounds.maxY() - 100) / 48) });
        return cells;
    }
};

TEST_F(EditDrawingTest, GridSquaresMarkFreeEvenBlocks)
{
    port.modelEdit()->body = { K::clock };
    port.modelEdit()->sizes.set(K::clock, S::small);
    ASSERT_EQ(port.model().span(K::clock, port.ctx()), (GridSpan { 2, 2 }));
    port.resultEdit()->positions = { { K::clock, { 0, 0 } } };
    port.resultEdit()->editCols = 8;
    port.resultEdit()->editRows = 4;
    RecordingSurface surface;
    drawing.drawGridDots(surface, 1, 100);
    EXPECT_EQ(squares(surface),
        (std::vector<std::pair<int, int>> { { 2, 0 }, { 4, 0 }, { 6, 0 }, { 0, 2 }, { 2, 2 }, { 4, 2 }, { 6, 2 } }));
    EXPECT_NEAR(surface.callsOf(Kind::fill)[0].color.alphaF(), 0.03, 0.003);

    // Rows at or past the strip sit below it.
    port.resultEdit()->terminalsRow = 2;
    port.resultEdit()->terminalsHeight = 100;
    RecordingSurface strip;
    drawing.drawGridDots(strip, 1, 100);
    std::vector<RecordingSurface::Call> fills = strip.callsOf(Kind::fill);
    ASSERT_EQ(fills.size(), 7u);
    EXPECT_EQ(718 - fills[3].bounds.maxY(), 100 + 96 + 108);

    // An empty zone shows no squares.
    port.resultEdit()->emptyZone = RectF { 22, 100, 596, 88 };
    RecordingSurface empty;
    drawing.drawGridDots(empty, 1, 100);
    EXPECT_TRUE(empty.calls().empty());
}

TEST_F(EditDrawingTest, EarSlotsAndTheEmptyZone)
{
    port.resultEdit()->leftEarSlot = { 10, 3, 20, 31 };
    port.resultEdit()->rightEarSlot = { 510, 3, 60, 31 };
    RecordingSurface surface;
    drawing.drawEmptySlots(surface, 1);
    std::vector<RecordingSurface::Call> strokes = surface.callsOf(Kind::stroke);
    ASSERT_EQ(strokes.size(), 1u) << "a slot 20 points wide is not drawn";
    EXPECT_EQ(strokes[0].bounds, RectF(610.5, 718 - 34 + 0.5, 59, 30));
    EXPECT_EQ(strokes[0].dashes, (std::vector<double> { 4, 3 }));
    EXPECT_NEAR(strokes[0].color.alphaF(), 0.2, 0.005);
    EXPECT_TRUE(surface.callsOf(Kind::fill).empty());

    // Highlighted while a started drag targets that ear.
    editor.drag = DragState { .kind = K::clock, .started = true, .target = DropTarget::ear(Placement::rightEar, 0) };
    RecordingSurface targeted;
    drawing.drawEmptySlots(targeted, 1);
    ASSERT_EQ(targeted.callsOf(Kind::fill).size(), 1u);
    EXPECT_NEAR(targeted.callsOf(Kind::fill)[0].color.alphaF(), 0.1, 0.005);
    EXPECT_NEAR(targeted.callsOf(Kind::stroke)[0].color.alphaF(), 0.4, 0.005);

    // An empty body: the dashed zone and its hint.
    editor.drag.reset();
    port.resultEdit()->rightEarSlot = {};
    port.resultEdit()->emptyZone = RectF { 22, 100, 596, 88 };
    RecordingSurface zone;
    drawing.drawEmptySlots(zone, 1);
    ASSERT_EQ(zone.callsOf(Kind::text).size(), 1u);
    EXPECT_EQ(zone.callsOf(Kind::text)[0].text, L(QStringLiteral("把小组件拖到这里")));
    EXPECT_EQ(zone.callsOf(Kind::text)[0].bounds.x, 100 + 22 + 16);
}

TEST_F(EditDrawingTest, TheNewRowBandAndItsLabel)
{
    // A drawing over an edit mode whose new-row band shows.
    EditorState hint { .editing = true, .editT = Tween::resting(1), .rowHintT = Tween::resting(1) };
    EditDrawing drawing { port, editor.drag, hint };
    QFont font = systemFont(11, FontWeight::medium);
    double labelWidth = measureText(L(QStringLiteral("新的一行")), font).width;

    struct Case {
        const char* name;
        double bandWidth;
        std::optional<double> draggedMaxX;
        std::optional<double> labelX;
    } cases[] = {
        { "room for the label", 400, std::nullopt, 116 + 12 },
        { "too narrow: no label", labelWidth + 23, std::nullopt, std::nullopt },
        { "beside the dragged widget", 600, 100, 420 + 100 + 12 },
    };
    for (const Case& c : cases) {
        port.band = RectF { 116, 300, c.bandWidth, 100 };
        editor.drag.reset();
        port.clearFrames();
        if (c.draggedMaxX) {
            editor.drag = DragState { .kind = K::clock, .started = true };
            (*port.framesEdit())[K::clock] = DampedRect { { c.draggedMaxX.value() - 50 }, { 0 }, { 50 }, { 50 } };
        }
        RecordingSurface surface;
        drawing.drawNewRowBand(surface, 1);
        EXPECT_EQ(surface.callsOf(Kind::fill).size(), 1u) << c.name;
        std::vector<RecordingSurface::Call> texts = surface.callsOf(Kind::text);
        EXPECT_EQ(texts.size(), c.labelX ? 1u : 0u) << c.name;
        if (c.labelX && !texts.empty())
            EXPECT_DOUBLE_EQ(texts[0].bounds.x, *c.labelX) << c.name;
    }

    // The band fades out where it last was.
    port.band.reset();
    hint.rowHintT = Tween::resting(0.5);
    RecordingSurface fading;
    drawing.drawNewRowBand(fading, 1);
    ASSERT_EQ(fading.callsOf(Kind::fill).size(), 1u);
    EXPECT_EQ(drawing.rowHintRect()->width, 600);
}

TEST_F(EditDrawingTest, PlaceholderRadiusByPlacement)
{
    (*port.framesEdit())[K::clock] = DampedRect { { -100 }, { 50 }, { 88 }, { 88 } };
    (*port.framesEdit())[K::usage] = DampedRect { { 200 }, { 0 }, { 80 }, { 38 } };
    port.resultEdit()->placements = { { K::clock, Placement::body }, { K::usage, Placement::rightEar } };
    port.contextEdit()->menuBar = 38;
    RecordingSurface surface;
    drawing.drawPlaceholder(surface, K::clock, 1);
    drawing.drawPlaceholder(surface, K::usage, 1);
    drawing.drawPlaceholder(surface, K::music, 1);
    std::vector<RecordingSurface::Call> fills = surface.callsOf(Kind::fill);
    ASSERT_EQ(fills.size(), 2u) << "a kind without a frame gets none";
    RectF body { 420 - 100 + 0.5, 718 - 50 - 88 + 0.5, 87, 87 };
    EXPECT_EQ(fills[0].path, roundedRectPath(body, 18));
    RectF ear { 420 + 200 + 0.5, 718 - 36 + 0.5, 79, 33 };
    EXPECT_EQ(fills[1].path, roundedRectPath(ear, 9));
    EXPECT_EQ(surface.callsOf(Kind::stroke)[0].dashes, (std::vector<double> { 4, 3 }));

    RecordingSurface faint;
    drawing.drawPlaceholder(faint, K::clock, 0.01);
    EXPECT_TRUE(faint.calls().empty());
}

TEST_F(EditDrawingTest, ThePreviewsShadowFollowsTheLift)
{
    struct Case {
        const char* name;
        double lift;
        bool reduce;
        std::optional<double> shadowAlpha;
    } cases[] = {
        { "picked up", 0.94, false, std::nullopt },
        { "half lifted", 0.99, false, 0.225 },
        { "lifted", 1.04, false, 0.45 },
        { "reduce motion", 1.0, true, 0.45 },
    };
    for (const Case& c : cases) {
        port.reduce = c.reduce;
        editor.drag = DragState {
            .kind = K::clock, .pointer = { 300, 500 }, .grab = { 10, 20 }, .size = { 88, 88 }, .started = true
        };
        editor.drag->lift = Tween::resting(c.lift);
        RecordingSurface surface;
        drawing.drawPreview(surface);
        std::vector<RecordingSurface::Call> fills = surface.callsOf(Kind::fill);
        ASSERT_FALSE(fills.empty()) << c.name;
        EXPECT_EQ(fills[0].shadow.has_value(), c.shadowAlpha.has_value()) << c.name;
        if (c.shadowAlpha && fills[0].shadow)
            EXPECT_NEAR(fills[0].shadow->color.alphaF(), *c.shadowAlpha, 0.005) << c.name;
        double top = 500 + 20 * c.lift;
        EXPECT_NEAR(fills[0].bounds.maxY(), top, 1e-9) << c.name;
    }

    // Dragged up past the view: its top stays 2 points below the view's top edge.
    editor.drag->pointer = { 300, 910 };
    RecordingSurface high;
    drawing.drawPreview(high);
    EXPECT_EQ(high.callsOf(Kind::fill)[0].bounds.maxY(), port.view - 2);

    // Not started, or not finite: nothing.
    editor.drag->pointer = { std::nan(""), 10 };
    RecordingSurface bad;
    drawing.drawPreview(bad);
    EXPECT_TRUE(bad.calls().empty());
}

TEST_F(EditDrawingTest, PicturesAreRenderedOncePerSizePlacementScaleAndLanguage)
{
    WidgetCanvas canvas { .originX = 200, .topY = 600 };
    RecordingSurface surface;
    drawing.drawEditingWidget(surface, K::clock, canvas, { 88, 88 }, Placement::body);
    drawing.drawEditingWidget(surface, K::clock, canvas, { 88, 88 }, Placement::body);
    EXPECT_EQ(drawing.renders(), 1);
    // callsOf returns a copy: keep it, or the reference below dangles.
    const std::vector<RecordingSurface::Call> images = surface.callsOf(Kind::image);
    ASSERT_EQ(images.size(), 2u);
    const RecordingSurface::Call& image = images[0];
    EXPECT_EQ(image.bounds, RectF(192, 600 - 96, 104, 104));
    EXPECT_EQ(image.image.size(), QSize(208, 208));
    EXPECT_EQ(image.image.devicePixelRatio(), 2);

    drawing.drawEditingWidget(surface, K::clock, canvas, { 184, 88 }, Placement::body);
    EXPECT_EQ(drawing.renders(), 2) << "a new size";
    port.scale = 1;
    drawing.drawEditingWidget(surface, K::clock, canvas, { 184, 88 }, Placement::body);
    drawing.drawEditingWidget(surface, K::clock, canvas, { 184, 88 }, Placement::body);
    EXPECT_EQ(drawing.renders(), 3) << "a new scale renders once";

    // The terminals widget is always drawn live, and so is a widget too large for a picture.
    drawing.drawEditingWidget(surface, K::terminals, canvas, { 400, 100 }, Placement::body);
    drawing.drawEditingWidget(surface, K::music, canvas, { 1e9, 88 }, Placement::body);
    drawing.drawEditingWidget(surface, K::music, canvas, { std::nan(""), 88 }, Placement::body);
    EXPECT_EQ(drawing.renders(), 3);
    EXPECT_FALSE(drawing.editWidgetImages().count(K::terminals));
    EXPECT_FALSE(drawing.editWidgetImages().count(K::music));

    // Outside the edit mode, live; once it has faded out, the pictures go.
    editor.endEdit(QStringLiteral("test"));
    port.clock += 1;
    drawing.drawEditingWidget(surface, K::battery, canvas, { 88, 88 }, Placement::body);
    EXPECT_FALSE(drawing.editWidgetImages().count(K::battery));
    editor.stepEdit(1.0 / 60);
    EXPECT_TRUE(drawing.editWidgetImages().empty());
}

TEST_F(EditDrawingTest, DashedSlotsAndFaintSquaresInPixels)
{
    port.resultEdit()->rightEarSlot = { 400, 3, 200, 31 };
    port.modelEdit()->body = { K::clock };
    port.modelEdit()->sizes.set(K::clock, S::small);
    port.resultEdit()->positions = { { K::clock, { 0, 0 } } };
    port.resultEdit()->editCols = 4;
    port.resultEdit()->editRows = 2;
    testsupport::ViewImage image(800, 720);
    {
        QPainter painter(&image.image());
        QPainterSurface surface(painter, image.height());
        drawing.drawEmptySlots(surface, 1);
    }
    // Along the slot's top edge (view y 718 − 3 − 0.5) the dash leaves gaps.
    int on = 0, off = 0;
    for (double x = 540; x < 680; x += 0.5) {
        if (image.at(x, 714.4).alpha() > 20)
            ++on;
        else
            ++off;
    }
    EXPECT_GT(on, 40);
    EXPECT_GT(off, 30);
    // The free square at column 2, row 0: white at about 0.03.
    QColor square = image.at(100 + 22 + 96 + 44, 718 - 100 - 44);
    EXPECT_NEAR(square.alphaF(), 0.03, 0.01);
}


// Edit mode entered from the menu with five widgets laid out on the open island, one step in.
void enterEditWithFiveWidgets(FakePort& port, LayoutEditor& editor, double viewTop)
{
    port.editor = &editor;
    port.drag = &editor.drag;
    port.canvasFromLayout = true;
    for (K kind : { K::usage, K::battery, K::clock, K::music, K::system })
        port.modelEdit()->body.push_back(kind);
    port.setModel(port.pinned(port.model()));
    editor.enterEdit(true, QStringLiteral("menu"));
    port.clock += 1;
    port.refreshLayout();
    const double w = port.layout().width, h = port.layout().height;
    port.islandRect = { 700 - w / 2, viewTop - h, w, h };
    port.view = viewTop;
    editor.stepEdit(1.0 / 60);
}

// A steady drag frame repaints only where the dragged widget was and where it is. Composed the way the
// island view composes it (each piece of that region cleared and drawn on its own, clipped, then put
// in place), the panel must come out exactly as a whole repaint of the new frame: the same pixels
// inside the pieces, and nothing left behind outside them, the widget's old place included.
TEST(EditDragRepaint, ThePiecesOfADragFrameComposeTheWholeFrame)
{
    FakePort port;
    LayoutEditor editor { port, port.requests };
    const double viewTop = 982;
    enterEditWithFiveWidgets(port, editor, viewTop);
    editor.drag = DragState { .kind = K::cat,
        .fromPalette = true,
        .pointer = { 300, 400 },
        .grab = { 20, 20 },
        .size = { 88, 88 },
        .started = true,
        .lift = Tween::resting(1.04) };
    const RectF island = port.islandRect;
    const RectF card = editor.palette().card();
    const QRect panel(0, 0, 1400, int(viewTop));

    auto draw = [&](QImage& image, const QRect& area) {
        QPainter painter(&image);
        painter.translate(-area.topLeft());
        painter.setClipRect(area);
        QPainterSurface surface(painter, viewTop);
        EditDrawing& drawing = editor.drawing();
        drawing.drawEmptySlots(surface, 1);
        for (K kind : port.model().body)
            if (std::optional<PlacedCanvas> c = port.widgetCanvas(kind, 1))
                drawing.drawEditingWidget(surface, kind, c->canvas, c->size, c->placement);
        editor.palette().drawPalette(surface, 1);
        drawing.drawPreview(surface);
    };
    auto whole = [&] {
        QImage image(panel.size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::transparent);
        draw(image, panel);
        return image;
    };
    auto toWidget = [&](const RectF& r) {
        RectF i = r.integral();
        return QRect(int(i.minX()), int(viewTop - i.maxY()), int(i.width), int(i.height));
    };

    struct Case {
        const char* name;
        PointF from;
        PointF to;
        size_t pieces;
    };
    const Case cases[] = {
        { "a step beside the island", { 300, 400 }, { 307, 404 }, 1 },
        { "a step over the widgets", { island.midX(), island.midY() }, { island.midX() - 6, island.midY() + 5 }, 1 },
        { "a step over the palette's tiles", { card.midX(), card.midY() }, { card.midX() + 9, card.midY() - 3 }, 1 },
        { "a jump from the palette into the island", { card.minX() + 40, card.midY() }, { island.maxX() - 60, island.midY() }, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Kept drawings are drawn straight the first time and blitted from then on, a 64th of a pixel
        // apart: both frames are drawn once before, as a drag's frames follow others.
        editor.drag->pointer = c.to;
        whole();
        editor.drag->pointer = c.from;
        whole();
        const RectF was = *editor.drawing().previewArea();
        const std::optional<std::int64_t> key = editor.dragPictureKey();
        QImage composed = whole();

        editor.drag->pointer = c.to;
        ASSERT_EQ(editor.dragPictureKey(), key);
        const RectF is = *editor.drawing().previewArea();
        std::vector<QRect> pieces = IslandView::paintRects((QRegion(toWidget(was)) + QRegion(toWidget(is))).intersected(panel));
        EXPECT_EQ(pieces.size(), c.pieces);
        for (const QRect& area : pieces) {
            QImage piece(area.size() * 2, QImage::Format_ARGB32_Premultiplied);
            piece.setDevicePixelRatio(2);
            piece.fill(Qt::transparent);
            draw(piece, area);
            QPainter put(&composed);
            put.setCompositionMode(QPainter::CompositionMode_Source);
            put.drawImage(area.topLeft(), piece);
        }

        const QImage expected = whole();
        int differing = 0;
        QRect where;
        for (int y = 0; y < expected.height(); ++y) {
            const auto* a = reinterpret_cast<const QRgb*>(composed.constScanLine(y));
            const auto* b = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
            for (int x = 0; x < expected.width(); ++x)
                if (a[x] != b[x]) {
                    ++differing;
                    where |= QRect(x, y, 1, 1);
                }
        }
        EXPECT_EQ(differing, 0) << "within " << where.x() / 2 << "," << where.y() / 2 << " " << where.width() / 2 << "x"
                                << where.height() / 2;
        // The widget's old place holds no trace of it unless the new one covers it.
        QRect old = toWidget(was);
        if (!old.intersects(toWidget(is))) {
            QPoint centre = old.center() * 2;
            EXPECT_EQ(composed.pixel(centre), expected.pixel(centre));
        }
    }
}


// The view leaves uncleared what the drawing then covers with opaque paint. Drawn over a piece full of
// leftovers, with only the rest cleared, the edit mode's picture (squares, widgets, the palette with its
// tiles, and a dragged widget over the card) must come out exactly as over a cleared piece: the card
// really covers every pixel it claims, whatever lay there. While the card fades in it claims nothing.
TEST(EditOpaqueArea, ThePaletteCardCoversWhatItClaimsWhateverLiesUnderIt)
{
    FakePort port;
    LayoutEditor editor { port, port.requests };
    const double viewTop = 982;
    enterEditWithFiveWidgets(port, editor, viewTop);
    const RectF card = editor.palette().card();
    editor.drag = DragState { .kind = K::cat,
        .fromPalette = true,
        .pointer = { card.minX() + 60, card.midY() },
        .grab = { 20, 20 },
        .size = { 88, 88 },
        .started = true,
        .lift = Tween::resting(1.04) };
    // The island with the card below it, and a piece that starts inside the card.
    const QRect area(
        int(port.islandRect.minX()) - 30, 0, int(port.layout().width) + 60, int(viewTop - card.minY()) + 30);
    const QRect inside(int(card.minX()) + 100, int(viewTop - card.maxY()) + 20, 300, 200);

    struct Case {
        const char* name;
        double alpha;
        bool reduce;
        QRect area;
        bool claims;
    };
    const Case cases[] = {
        { "shown", 1, false, area, true },
        { "shown, reduced motion", 1, true, area, true },
        { "a piece inside the card", 1, false, inside, true },
        { "fading in", 0.6, false, area, false },
        { "fading in, reduced motion", 0.6, true, area, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        port.reduce = c.reduce;
        auto paint = [&](bool leftovers) {
            QImage piece(c.area.size() * 2, QImage::Format_ARGB32_Premultiplied);
            std::vector<QRect> kept;
            if (leftovers) {
                // Garbage of every alpha, different in every pixel.
                for (int y = 0; y < piece.height(); ++y) {
                    auto* row = reinterpret_cast<quint32*>(piece.scanLine(y));
                    for (int x = 0; x < piece.width(); ++x)
                        row[x] = qPremultiply(qRgba((x * 7) & 255, (y * 13) & 255, (x ^ y) & 255, (x + 3 * y) & 255));
                }
                kept = IslandView::opaquePixels(editor.palette().opaqueArea(c.alpha), c.area, viewTop, 2);
            }
            IslandView::clearAround(piece, kept);
            piece.setDevicePixelRatio(2);
            QPainter painter(&piece);
            painter.translate(-c.area.topLeft());
            painter.setClipRect(c.area);
            QPainterSurface surface(painter, viewTop);
            EditDrawing& drawing = editor.drawing();
            drawing.drawEmptySlots(surface, c.alpha);
            for (K kind : port.model().body)
                if (std::optional<PlacedCanvas> placed = port.widgetCanvas(kind, 1))
                    drawing.drawEditingWidget(surface, kind, placed->canvas, placed->size, placed->placement);
            editor.palette().drawPalette(surface, c.alpha);
            drawing.drawPreview(surface);
            return std::make_pair(piece, kept);
        };
        paint(false); // kept drawings are drawn straight the first time, blitted from then on
        const QImage cleared = paint(false).first;
        const auto [drawn, kept] = paint(true);
        qint64 keptPixels = 0;
        for (const QRect& r : kept)
            keptPixels += qint64(r.width()) * r.height();
        if (c.claims)
            EXPECT_GT(keptPixels, qint64(c.area.width()) * c.area.height() / 8) << "the card is left uncleared";
        else
            EXPECT_EQ(keptPixels, 0);
        int differing = 0;
        for (int y = 0; y < cleared.height(); ++y)
            for (int x = 0; x < cleared.width(); ++x)
                differing += cleared.pixel(x, y) != drawn.pixel(x, y);
        EXPECT_EQ(differing, 0);
    }
}

}
