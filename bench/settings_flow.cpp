#include "settings/kit/Chip.h"
#include "settings/kit/FakeScheduler.h"
#include "settings/kit/FlowLayout.h"
#include "settings/kit/HoverPanel.h"
#include "settings/kit/KitServices.h"

#include <QApplication>
#include <QLabel>
#include <benchmark/benchmark.h>
#include <cstdlib>

namespace {

// Measuring a flow of 30 chips for a width, as a card does on every layout pass.
void BM_FlowHeightForWidth30Chips(benchmark::State& state)
{
    QWidget host;
    auto* flow = new FlowLayout(8, &host);
    for (int i = 0; i < 30; ++i)
        flow->addWidget(new Chip(QString("标签 %1").arg(i), std::nullopt, i % 3 == 0, true, {}));
    int width = 300;
    for (auto _ : state) {
        benchmark::DoNotOptimize(flow->heightForWidth(width));
        width = width == 300 ? 301 : 300;
    }
}
BENCHMARK(BM_FlowHeightForWidth30Chips)->Unit(benchmark::kMicrosecond);

// The host placing its two shown panels again, as on a pointer move over a scrolled column.
void BM_HostPlacesTwoPanels(benchmark::State& state)
{
    FakeScheduler scheduler;
    KitServices services = KitServices::standard();
    services.scheduler = &scheduler;
    services.reduceMotion = [] { return true; };
    KitServices::Scope scope(services);
    QWidget column;
    column.resize(500, 800);
    HoverPanelHost* host = HoverPanelHost::install(&column);
    for (int i = 0; i < 2; ++i) {
        auto* tile = new QWidget(&column);
        tile->setGeometry(20 + 200 * i, 40, 160, 80);
        auto* panel = new HoverPanel(tile, true, HoverPanelEdge::center, 200, [] { return new QLabel("说明"); });
        panel->setOnTile(true);
    }
    column.show();
    scheduler.advance(0.2);
    for (auto _ : state)
        host->placePanels();
    state.counters["panels"] = double(host->visiblePanels());
}
BENCHMARK(BM_HostPlacesTwoPanels)->Unit(benchmark::kMicrosecond);

}

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
