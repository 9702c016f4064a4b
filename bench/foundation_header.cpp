/*
 * Times the drawing of 20 widget header rows into an image. Each timed iteration opens a painter
 * on the same image, wraps it in a surface and draws the rows in a grid, measuring and cutting
 * their texts as it goes. The Qt application is created before the benchmarks run, since they use
 * fonts.
 */
#include "foundation/DrawingHelpers.h"
#include "platform/QPainterSurface.h"

#include <QGuiApplication>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>

// A widget's title row as the island draws it every frame: plate, accent symbol, truncated title and a
// trailing text, 20 widgets to a frame, into a 2× bitmap.
static void drawHeaderRow(Surface& surface, const RectF& widget, int index)
{
    drawPlate(surface, widget, 1, 0);
    double pad = 14;
    drawSymbol(surface, "terminal", { widget.minX() + pad, widget.maxY() - 26, 12, 12 }, DS::running(), 1,
        FontWeight::semibold);
    QString trailing = QStringLiteral("%1 min").arg(index);
    // Room for the trailing text plus a gap of 6. At width 170 the title gets 170 - 31 - 14 = 125,
    // less this reserve.
    double reserve = std::ceil(measureText(trailing, DS::micro()).width) + 6;
    double limit = widget.width - (pad + 17) - pad - reserve;
    QString title
        = truncateEllipsis(QStringLiteral("Terminals and agent sessions of this machine"), limit, DS::caption());
    double lh = lineBox(DS::caption());
    // Symbol and texts share the centre line maxY - 20: the symbol spans maxY - 26 to maxY - 14.
    surface.drawText(title, DS::caption(), DS::ink2(), { widget.minX() + pad + 17, widget.maxY() - 20 - lh / 2 });
    double tw = std::ceil(measureText(trailing, DS::micro()).width);
    surface.drawText(
        trailing, DS::micro(), DS::ink3(), { widget.maxX() - pad - tw, widget.maxY() - 20 - lineBox(DS::micro()) / 2 });
}

static void BM_HeaderRowsOfAFrame(benchmark::State& state)
{
    QImage frame(2 * 900, 2 * 240, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(2);
    frame.fill(Qt::black); // once: clearing the bitmap is the compositor's cost, not the rows'
    for (auto _ : state) {
        QPainter painter(&frame);
        QPainterSurface surface(painter, 240);
        // Five columns by four rows: the last widget ends at 884 by 228, inside the 900 by 240
        // logical area.
        for (int i = 0; i < 20; ++i)
            drawHeaderRow(surface, { 10.0 + (i % 5) * 176, 10.0 + (i / 5) * 56, 170, 50 }, i);
    }
    state.SetItemsProcessed(state.iterations() * 20);
}
BENCHMARK(BM_HeaderRowsOfAFrame)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // Must precede the application, which picks its platform on construction; the 0 keeps a value
    // already set.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
