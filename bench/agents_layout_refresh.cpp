#include "agents/TerminalsWidget.h"
#include "island/IslandLayout.h"
#include "island/IslandFixture.h"
#include "island/IslandGeometry.h"
#include "island/PagelessSources.h"
#include "widgets/LayoutModel.h"
#include "support/WidgetAreaEdits.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace {

// The open island's layout step with the standard arrangement, the sessions' strip and seven running
// rows, refreshed at 15 frames a second as the open island idles: the rows' running times move by a
// fifteenth of a second each frame.
struct Refresh {
    IslandFixture fixture;
    std::shared_ptr<IslandLayout> layout = std::make_shared<IslandLayout>(std::make_shared<PagelessLayoutSources>());
    std::unique_ptr<IslandController> island;

    Refresh()
    {
        IslandController::Environment parts = fixture.env();
        parts.geometry = std::make_shared<IslandGeometry>(std::make_shared<PagelessGeometrySources>());
        parts.layout = layout;
        island = fixture.island(parts, nullptr, IslandFixture::screen(982));
        *testsupport::modelEdit(*island) = LayoutModel::standard();
        testsupport::modelEdit(*island)->sizes.set(WidgetKind::terminals, WidgetSize::wide);
        testsupport::contextEdit(*island)->menuBar = 38;
        testsupport::contextEdit(*island)->safeTop = 38;
        testsupport::contextEdit(*island)->terminals.count = 7;
        for (std::uint32_t id = 1; id <= 7; ++id) {
            Piece piece;
            piece.id = id;
            piece.project = QStringLiteral("project %1").arg(id);
            piece.agent = AgentKind::claude;
            piece.state = SessionState::running;
            piece.pill = SessionState::running;
            piece.step = QStringLiteral("Reading files");
            piece.stepSymbol = QStringLiteral("magnifyingglass");
            piece.elapsed = 30.0 * id;
            testsupport::contextEdit(*island)->terminals.pieces.push_back(piece);
        }
    }

    void frame()
    {
        {
            auto context = testsupport::contextEdit(*island);
            for (Piece& piece : context->terminals.pieces)
                *piece.elapsed += 1.0 / 15;
        }
        layout->refreshLayout(*island);
    }
};

}

// Fifteen frames a second with nothing new but the running times: the rows are laid out again only when a
// time shows a new second.
static void BM_RefreshOpenIdleSevenRunning(benchmark::State& state)
{
    Refresh refresh;
    const int runs = refresh.layout->engineRuns();
    for (auto _ : state)
        refresh.frame();
    state.counters["engine_runs/frame"] = double(refresh.layout->engineRuns() - runs) / double(state.iterations());
}
BENCHMARK(BM_RefreshOpenIdleSevenRunning)->Unit(benchmark::kMicrosecond);

// The same frames with the list's scroll moving each frame, so every one is laid out anew: what each frame
// cost when the layout was computed on every frame.
static void BM_RefreshEveryFrameLaidOut(benchmark::State& state)
{
    Refresh refresh;
    double scroll = 0;
    for (auto _ : state) {
        testsupport::contextEdit(*refresh.island)->terminals.scroll = (scroll += 1e-6);
        refresh.frame();
    }
}
BENCHMARK(BM_RefreshEveryFrameLaidOut)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    TerminalsWidget::install();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
