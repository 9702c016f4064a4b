#include "foundation/AgentID.h"
#include "foundation/WidgetCanvas.h"
#include "platform/QPainterSurface.h"
#include "quota/UsageWidget.h"
#include "widgets/WidgetContext.h"
#include "widgets/WidgetRegistry.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cstdlib>

// One draw of every board and of the ear of the usage widget at scale 2 through the painter, with four
// providers of two windows each: each must stay under 0.5 ms, since the island redraws a widget's
// layer whenever its revision or hover changes.

namespace {

QuotaSnapshot snapshot(ProviderID provider, const QDateTime& now, double used)
{
    QuotaSnapshot s;
    s.provider = provider;
    s.percent = int(used);
    s.percentExact = used;
    s.windowMinutes = 300;
    s.resetDate = now.addSecs(3600 + int(used) * 60);
    s.others = { { used / 2, 10080, now.addDays(3) } };
    s.planName = QStringLiteral("Pro");
    return s;
}

WidgetContext context()
{
    WidgetContext ctx;
    ctx.now = QDateTime::fromSecsSinceEpoch(1'767'000'000);
    ctx.menuBar = 32;
    double used = 20;
    for (ProviderID p : { ProviderID::grok, ProviderID::codex, ProviderID::claude, ProviderID::gemini }) {
        QuotaReading r;
        r.provider = p;
        r.snapshot = snapshot(p, ctx.now, used += 17);
        r.state = QuotaState(QuotaState::Kind::ok);
        ctx.quotaLines.push_back(r);
    }
    ctx.quota = ctx.quotaLines.front().snapshot;
    return ctx;
}

void drawLoop(benchmark::State& state, IslandWidget& widget, SizeF size, Placement placement)
{
    const WidgetContext ctx = context();
    QImage image(int(size.width * 2), int(size.height * 2), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    WidgetCanvas canvas;
    canvas.topY = size.height;
    // The first draw loads fonts and rasterises symbols once for the whole program; it is not a frame.
    {
        QPainter painter(&image);
        QPainterSurface surface(painter, size.height);
        widget.draw(surface, canvas, placement, size, ctx);
    }
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        QPainterSurface surface(painter, size.height);
        widget.draw(surface, canvas, placement, size, ctx);
    }
}

UsageWidget& usage()
{
    static UsageWidget widget(WidgetRegistry::fields(WidgetKind::usage), { [](AgentID) { return true; }, [] {}, {} });
    return widget;
}

void BM_UsageSmall(benchmark::State& s)
{
    drawLoop(s, usage(), { 136, 136 }, Placement::body);
}
void BM_UsageMedium(benchmark::State& s)
{
    drawLoop(s, usage(), { 280, 136 }, Placement::body);
}
void BM_UsageLarge(benchmark::State& s)
{
    drawLoop(s, usage(), { 280, 280 }, Placement::body);
}
void BM_UsageLargeCompact(benchmark::State& s)
{
    drawLoop(s, usage(), { 192, 192 }, Placement::body);
}
void BM_UsageEar(benchmark::State& s)
{
    drawLoop(s, usage(), { 300, 32 }, Placement::leftEar);
}

BENCHMARK(BM_UsageSmall);
BENCHMARK(BM_UsageMedium);
BENCHMARK(BM_UsageLarge);
BENCHMARK(BM_UsageLargeCompact);
BENCHMARK(BM_UsageEar);

}

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
