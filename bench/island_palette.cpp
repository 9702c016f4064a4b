#include "island/FakeEditorPort.h"
#include "foundation/Palette.h"
#include "island/IslandOutline.h"
#include "island/IslandView.h"
#include "island/WidgetFamilies.h"
#include "platform/QPainterSurface.h"
#include "quota/ResetWidget.h"
#include "quota/UsageWidget.h"
#include "widgets/pomodoro/PomodoroWidget.h"
#include "widgets/weather/WeatherWidget.h"

#include <QApplication>
#include <QPainter>
#include <benchmark/benchmark.h>

// One frame of the open island in the edit mode at scale 2 on the raster engine: the free slots and grid
// squares, every placed widget from its cached picture, the palette with 10 tiles and the dragged
// widget's preview. Budget: 4 ms.

namespace {

// The open island in the edit mode with eight placed widgets and a started drag of the cat from the
// palette, which leaves ten tiles there.
struct EditScene {
    FakePort port;
    LayoutEditor editor { port, port.requests };

    EditScene()
    {
        port.editor = &editor;
        port.drag = &editor.drag;
        port.canvasFromLayout = true;
        const K placed[] = { K::usage, K::reset, K::battery, K::clock, K::music, K::system, K::weather, K::pomodoro };
        for (K kind : placed)
            port.modelEdit()->body.push_back(kind);
        port.setModel(port.pinned(port.model()));
        editor.enterEdit(true, QStringLiteral("menu"));
        port.clock += 1;
        port.refreshLayout();
        double w = port.layout().width, h = port.layout().height;
        port.islandRect = { 700 - w / 2, 982 - h, w, h };
        port.view = 982;
        // A second on, the tiles have faded in and come to rest; then the cat is picked up.
        for (int step = 0; step < 60; ++step) {
            editor.stepEdit(1.0 / 60);
            port.clock += 1.0 / 60;
        }
        editor.drag = DragState { .kind = K::cat,
            .fromPalette = true,
            .pointer = { 300, 400 },
            .grab = { 20, 20 },
            .size = { 88, 88 },
            .started = true,
            .lift = Tween::resting(1.04) };
    }

    // The open island's body, opaque black with the open island's corners, as the island's own drawing
    // fills it before the edit mode draws.
    IslandOutline body() const { return IslandOutline::resolve(port.islandRect, 24, 0); }

    // Everything the edit mode draws, as the island's drawing calls it, for the area being repainted;
    // with the island's body under it when asked, and what lies inside the body clipped to its outline
    // when asked, as the island's drawing clips it.
    void draw(Surface& surface, long parts, bool withBody = false, bool clipped = false)
    {
        const QPainterPath outline = body().path();
        if (withBody)
            surface.fillPath(outline, Ink::island());
        EditDrawing& drawing = editor.drawing();
        surface.save();
        if (clipped)
            surface.clip(outline);
        if (parts & 1)
            drawing.drawEmptySlots(surface, 1);
        if (parts & 2)
            for (K kind : port.model().body)
                if (std::optional<PlacedCanvas> c = port.widgetCanvas(kind, 1))
                    drawing.drawEditingWidget(surface, kind, c->canvas, c->size, c->placement);
        surface.restore();
        if (parts & 4)
            editor.palette().drawPalette(surface, 1);
        if (parts & 8)
            drawing.drawPreview(surface);
    }
};

// A view rectangle (y up) in the panel's widget coordinates (y down), grown to whole points, as the
// island view hands it to Qt.
QRect toWidget(const RectF& rect)
{
    RectF r = rect.integral();
    return QRect(int(r.minX()), int(982 - r.maxY()), int(r.width), int(r.height));
}

// What lies under the edit mode and what a piece leaves uncleared: the palette card alone (the island's
// body is the island's own drawing, not drawn), or the body drawn too, with the whole piece cleared first
// (the view's old way) or all but the body and the card (the view's way), and the slots, squares and
// widgets clipped to the body's outline as the island draws them (the island's whole frame).
enum class Under { card, bodyClearedFirst, body, bodyClipped };

// One piece of a repaint, as the island view paints it: into the corner of one kept buffer, cleared
// first but for what the drawing covers with opaque paint, with the drawing told its area. As in the
// view, nothing clips the painter: the piece's image ends where the piece does. Returns the device
// pixels painted.
double paintPiece(EditScene& scene, const QRect& area, QImage& buffer, long parts, Under under = Under::card)
{
    QSize size = area.size() * 2;
    if (buffer.width() < size.width() || buffer.height() < size.height())
        buffer = QImage(size.expandedTo(buffer.size()), QImage::Format_ARGB32_Premultiplied);
    QImage target(buffer.bits(), size.width(), size.height(), buffer.bytesPerLine(),
        QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2);
    std::vector<RectF> opaque = parts & 4 ? scene.editor.palette().opaqueArea(1) : std::vector<RectF>();
    if (under == Under::body || under == Under::bodyClipped) {
        const IslandOutline body = scene.body();
        for (const RectF& r : IslandView::insideCorners(body.rect, body.topRadius, body.bottomRadius))
            opaque.push_back(r);
    } else if (under == Under::bodyClearedFirst) {
        opaque.clear();
    }
    IslandView::clearAround(target, IslandView::opaquePixels(opaque, area, 982, 2));
    QPainter painter(&target);
    painter.translate(-area.topLeft());
    QPainterSurface surface(painter, 982);
    scene.draw(surface, parts, under != Under::card, under == Under::bodyClipped);
    return double(size.width()) * size.height();
}

// A full repaint of the edit mode: the first frame of a drag, and every frame in which anything but the
// dragged widget moves (the layout making room, the palette's tiles, fades).
void fullFrame(benchmark::State& state, long parts, Under under)
{
    EditScene scene;
    FakePort& port = scene.port;
    LayoutEditor& editor = scene.editor;
    if (editor.palette().paletteKinds().size() != 10)
        state.SkipWithError("palette size");

    // The view repaints the frame's area, not the panel: the island's paint areas (the island with the
    // palette card, and the lifted preview, each with its margins), each piece of their region into the
    // corner of one kept buffer that it clears first, as the view paints them.
    const RectF card = editor.palette().card();
    const DragState& d = *editor.drag;
    const double lift = d.lift.to;
    const RectF panel { 0, 0, 1400, 982 };
    RectF island = port.islandRect.united({ card.x - 4, card.y - 12, card.width + 8, card.height + 24 });
    RectF preview { d.pointer.x - (d.grab.x + 14) * lift, d.pointer.y + d.grab.y * lift - (d.size.height + 12) * lift,
        (d.size.width + 28) * lift, (d.size.height + 24) * lift };
    QRegion region = QRegion(toWidget(island.insetBy(-28, -28).intersected(panel)))
        + QRegion(toWidget(preview.insetBy(-28, -28).intersected(panel)));
    const std::vector<QRect> areas = IslandView::paintRects(region);
    QImage buffer;
    double pixels = 0;
    auto frame = [&] {
        pixels = 0;
        for (const QRect& area : areas)
            pixels += paintPiece(scene, area, buffer, parts, under);
    };
    frame();
    for (auto _ : state)
        frame();
    state.counters["areaPixels"] = pixels;
    state.counters["pieces"] = double(areas.size());
}
// The whole frame (15), the clear alone (0), and each part alone: slots and squares (1), widgets (2),
// palette (4), preview (8), each cleared as the view does around what it covers with opaque paint (the
// palette card, when drawn).
void editModeFrame(benchmark::State& state)
{
    fullFrame(state, state.range(0), Under::card);
}
BENCHMARK(editModeFrame)->Arg(15)->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

// The whole frame with the island's body drawn under the edit mode, the piece cleared in full first (1,
// the view's old way) or around the body and the card, which the drawing then covers (2), and that
// with what lies inside the body clipped to its outline, as in the island's own frame (3).
void editModeFrameWithBody(benchmark::State& state)
{
    const Under under[] = { Under::card, Under::bodyClearedFirst, Under::body, Under::bodyClipped };
    fullFrame(state, 15, under[state.range(0)]);
}
BENCHMARK(editModeFrameWithBody)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

// The steady frame of a drag: the pointer moves, the drop target and everything else stay, so the island
// repaints only where the dragged widget was and where it is (the areas the frame loop asks for), each
// piece of that region into the corner of one kept buffer that is cleared first, with the drawing told
// its area, as the island view paints. The pointer goes back and forth by (7, 4) points, a brisk drag
// at 60 frames a second: beside the island (0), over the island's widgets and grid squares (1), over
// the palette's tiles (2).
void editModeDragFrame(benchmark::State& state)
{
    EditScene scene;
    FakePort& port = scene.port;
    LayoutEditor& editor = scene.editor;
    if (editor.palette().paletteKinds().size() != 10)
        state.SkipWithError("palette size");
    PointF home { 300, 400 };
    if (state.range(1) == 1)
        home = { port.islandRect.midX(), port.islandRect.midY() };
    else if (state.range(1) == 2)
        home = { editor.palette().card().midX(), editor.palette().card().midY() };
    editor.drag->pointer = home;
    const PointF away { home.x + 7, home.y + 4 };
    const std::optional<std::int64_t> key = editor.dragPictureKey();
    QImage buffer;
    double pixels = 0;
    long frames = 0;
    auto frame = [&](PointF to) {
        const RectF was = *editor.drawing().previewArea();
        editor.drag->pointer = to;
        if (editor.dragPictureKey() != key)
            state.SkipWithError("the drag changed more than its widget");
        const RectF is = *editor.drawing().previewArea();
        QRegion region = QRegion(toWidget(was)) + QRegion(toWidget(is));
        for (const QRect& area : IslandView::paintRects(region.intersected(QRect(0, 0, 1400, 982))))
            pixels += paintPiece(scene, area, buffer, state.range(0));
        ++frames;
    };
    // The first frame draws every picture and shadow once; a drag's frames reuse them.
    frame(away);
    frame(home);
    pixels = 0;
    frames = 0;
    bool out = true;
    for (auto _ : state) {
        frame(out ? away : home);
        out = !out;
    }
    state.counters["areaPixels"] = frames ? pixels / frames : 0;
}
BENCHMARK(editModeDragFrame)
    ->ArgsProduct({ { 15, 1, 2, 4, 8 }, { 0, 1, 2 } })
    ->ArgNames({ "parts", "over" })
    ->Unit(benchmark::kMillisecond);
// Qt's raster engine hands large fills to a worker thread: the CPU of the whole process, both frames.
BENCHMARK(editModeFrame)->Name("editModeFrameProcessCPU")->Arg(15)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(editModeDragFrame)
    ->Name("editModeDragFrameProcessCPU")
    ->ArgsProduct({ { 15 }, { 0, 1, 2 } })
    ->ArgNames({ "parts", "over" })
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

// The whole panel cleared and painted with nothing: what a frame would spend before drawing anything if
// it repainted the panel instead of its area.
void clearOnly(benchmark::State& state)
{
    QImage image(1400 * 2, 982 * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        QPainterSurface surface(painter, 982);
    }
}
BENCHMARK(clearOnly)->Unit(benchmark::kMillisecond);

}

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    // The placed widgets draw as the island's do, not as plain placeholders.
    installWidgetFamilies();
    UsageWidget::install();
    ResetWidget::install();
    WeatherWidget::install();
    PomodoroWidget::install();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
