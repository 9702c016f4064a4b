#include "island/FakeEditorPort.h"
#include "platform/QPainterSurface.h"

#include <QApplication>
#include <QPainter>
#include <benchmark/benchmark.h>

// One frame of the open island in the edit mode at scale 2 on the raster engine: the free slots and grid
// squares, every placed widget from its cached picture, the palette with 10 tiles and the dragged
// widget's preview. Budget: 4 ms.

namespace {

void editModeFrame(benchmark::State& state)
{
    FakePort port;
    LayoutEditor editor { port };
    port.drag = &editor.drag;
    port.canvasFromLayout = true;
    // Eight placed widgets and the dragged one leave ten tiles in the palette.
    const K placed[] = { K::usage, K::reset, K::battery, K::clock, K::music, K::system, K::weather, K::pomodoro };
    for (K kind : placed)
        port.s.model.body.push_back(kind);
    port.s.model = port.pinned(port.s.model);
    editor.enterEdit(true, QStringLiteral("menu"));
    port.clock += 1;
    port.refreshLayout();
    double w = port.s.layout.width, h = port.s.layout.height;
    port.islandRect = { 700 - w / 2, 982 - h, w, h };
    port.view = 982;
    editor.stepEdit(1.0 / 60);
    editor.drag = DragState { .kind = K::cat,
        .fromPalette = true,
        .pointer = { 300, 400 },
        .grab = { 20, 20 },
        .size = { 88, 88 },
        .started = true,
        .lift = Tween::resting(1.04) };
    if (editor.palette().paletteKinds().size() != 10)
        state.SkipWithError("palette size");

    // The view repaints the frame's area, not the panel: the island, the palette card and the lifted
    // preview with their margins (the island's paint bounds), into a buffer of that area's size that it
    // clears first. The painter is clipped to the area, as a paint event's is.
    const RectF card = editor.palette().card();
    const DragState& d = *editor.drag;
    const double lift = d.lift.to;
    RectF area = port.islandRect.united({ card.x - 4, card.y - 12, card.width + 8, card.height + 24 });
    area = area.united({ d.pointer.x - (d.grab.x + 14) * lift, d.pointer.y + d.grab.y * lift - (d.size.height + 12) * lift,
        (d.size.width + 28) * lift, (d.size.height + 24) * lift });
    area = area.insetBy(-28, -28).intersected({ 0, 0, 1400, 982 }).integral();
    const QRect widgetArea(int(area.minX()), int(982 - area.maxY()), int(area.width), int(area.height));
    QImage image(widgetArea.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    auto frame = [&] {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.translate(-widgetArea.topLeft());
        painter.setClipRect(widgetArea);
        QPainterSurface surface(painter, 982);
        EditDrawing& drawing = editor.drawing();
        const long parts = state.range(0);
        if (parts & 1)
            drawing.drawEmptySlots(surface, 1);
        if (parts & 2)
            for (K kind : port.s.model.body)
                if (std::optional<PlacedCanvas> c = port.widgetCanvas(kind, 1))
                    drawing.drawEditingWidget(surface, kind, c->canvas, c->size, c->placement);
        if (parts & 4)
            editor.palette().drawPalette(surface, 1);
        if (parts & 8)
            drawing.drawPreview(surface);
    };
    frame();
    for (auto _ : state)
        frame();
    state.counters["areaPixels"] = double(image.width()) * image.height();
}
// The whole frame (15), and each part alone: slots and squares (1), widgets (2), palette (4), preview (8).
BENCHMARK(editModeFrame)->Arg(15)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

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
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
