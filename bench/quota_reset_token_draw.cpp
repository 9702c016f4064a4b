#include "foundation/AgentID.h"
#include "foundation/WidgetCanvas.h"
#include "platform/QPainterSurface.h"
#include "platform/RecordingSurface.h"
#include "quota/ResetWidget.h"
#include "quota/TokenUseWidget.h"
#include "widgets/WidgetContext.h"
#include "widgets/WidgetRegistry.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cstdlib>

// One draw of every layout of the reset and token-use widgets at scale 2 through the painter, with
// four providers of two windows each and three models in every slot: each must stay under 0.5 ms, since the island
// redraws a widget's layer whenever its revision or hover changes.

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

ResetWidget& reset()
{
    static ResetWidget widget(WidgetRegistry::fields(WidgetKind::reset), { [](AgentID) { return true; } });
    return widget;
}

TokenUseWidget& tokens()
{
    static TokenUseWidget widget = [] {
        TokenUseWidget::Sources sources;
        sources.isOn = [](AgentID) { return true; };
        sources.providers = [] { return std::vector<ProviderID> { ProviderID::codex, ProviderID::claude }; };
        sources.scanned = [] { return true; };
        sources.series = [](TokenRange range, const QDateTime&) {
            TokenSeries s;
            const int n = TokenRanges::slotCount(range);
            for (int i = 0; i < n; ++i)
                for (const char* model : { "gpt-5-codex", "claude-sonnet-4-5-20250929", "claude-opus-4-1" })
                    s.bars.push_back({ QString::number(i), i, {}, model,
                        model[0] == 'g' ? ProviderID::codex : ProviderID::claude, 1000 + 37 * i });
            return s;
        };
        return TokenUseWidget(WidgetRegistry::fields(WidgetKind::tokenuse), sources);
    }();
    return widget;
}

void BM_ResetCompact(benchmark::State& s)
{
    drawLoop(s, reset(), { 136, 136 }, Placement::body);
}
void BM_ResetWide(benchmark::State& s)
{
    drawLoop(s, reset(), { 280, 136 }, Placement::body);
}
void BM_ResetTall(benchmark::State& s)
{
    drawLoop(s, reset(), { 280, 280 }, Placement::body);
}
void BM_ResetEar(benchmark::State& s)
{
    drawLoop(s, reset(), { 200, 32 }, Placement::rightEar);
}
void BM_TokenCompact(benchmark::State& s)
{
    drawLoop(s, tokens(), { 136, 136 }, Placement::body);
}
void BM_TokenMedium(benchmark::State& s)
{
    drawLoop(s, tokens(), { 280, 136 }, Placement::body);
}
void BM_TokenLarge(benchmark::State& s)
{
    drawLoop(s, tokens(), { 280, 280 }, Placement::body);
}

// The same work without the painter: what the widgets themselves cost, apart from rasterising.
void recordLoop(benchmark::State& state, IslandWidget& widget, SizeF size)
{
    const WidgetContext ctx = context();
    WidgetCanvas canvas;
    canvas.topY = size.height;
    for (auto _ : state) {
        RecordingSurface surface;
        widget.draw(surface, canvas, Placement::body, size, ctx);
        benchmark::DoNotOptimize(surface.calls().size());
    }
}
void BM_TokenLargeRecorded(benchmark::State& s)
{
    recordLoop(s, tokens(), { 280, 280 });
}
void BM_ResetTallRecorded(benchmark::State& s)
{
    recordLoop(s, reset(), { 280, 280 });
}
BENCHMARK(BM_TokenLargeRecorded);
BENCHMARK(BM_ResetTallRecorded);

BENCHMARK(BM_ResetCompact);
BENCHMARK(BM_ResetWide);
BENCHMARK(BM_ResetTall);
BENCHMARK(BM_ResetEar);
BENCHMARK(BM_TokenCompact);
BENCHMARK(BM_TokenMedium);
BENCHMARK(BM_TokenLarge);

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
