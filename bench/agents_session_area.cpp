#include "agents/SessionArea.h"
#include "agents/SessionRefresh.h"
#include "agents/TerminalHosting.h"
#include "agents/TerminalsWidget.h"
#include "foundation/WidgetCanvas.h"
#include "island/IslandLayout.h"
#include "island/IslandFixture.h"
#include "records/HostInfo.h"
#include "support/WidgetAreaEdits.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace {

class BenchHosting final : public TerminalHosting {
public:
    std::optional<std::string> bundle(const HostInfo& host) const override { return host.bundle; }
    QString name(const HostInfo&) const override { return QStringLiteral("Terminal"); }
    const std::map<std::string, std::uint32_t>& ttyWindow() const override { return map; }
    std::map<std::string, std::uint32_t> map;
};

// An open island with thirty rows and a card, laid out, the pointer over the eleventh row.
struct Bench {
    IslandFixture fixture;
    std::shared_ptr<SessionArea> area;
    std::unique_ptr<IslandController> island;
    PointF pointer;

    Bench()
    {
        WidgetCanvas canvas;
        canvas.originX = 40;
        canvas.topY = 1000;
        SessionArea::Environment env;
        env.terminalsCanvas = [canvas](IslandController&) -> std::optional<WidgetCanvas> { return canvas; };
        area = std::make_shared<SessionArea>(std::make_shared<BenchHosting>(), env);
        IslandController::Environment parts = fixture.env();
        parts.sessions = area;
        island = fixture.island(parts);
        island->open().snapTo(1);
        TerminalsInput in;
        std::vector<TerminalWindow> windows;
        for (std::uint32_t i = 1; i <= 30; ++i) {
            Piece p;
            p.id = i;
            p.project = QStringLiteral("project-%1").arg(i);
            p.step = "Running npm test";
            p.state = i % 3 ? SessionState::running : SessionState::idle;
            in.pieces.push_back(p);
            windows.push_back({ i, p.project });
        }
        area->refresh(*island).windowListArrived(std::move(windows));
        in.count = 30;
        ApprovalView card;
        card.id = "r";
        for (int i = 0; i < 12; ++i)
            card.lines.push_back({ DiffLine::Kind::same, "x", i + 1 });
        in.approval = card;
        ApprovalRequest request;
        request.id = "r";
        area->showApproval(*island, request, 1, std::nullopt);
        testsupport::resultEdit(*island)->terminals = placeTerminals(420, 2000, false, in);
        const BarPlace& bar = island->layout().result().terminals->bars[10];
        pointer = { canvas.originX + bar.hit.midX(), canvas.topY - bar.hit.midY() };
    }
};

}

// The four per-frame steps of the session area: row hover, jump watch, detail page and sessions.
static void BM_PerFrameSteps(benchmark::State& state)
{
    Bench b;
    for (auto _ : state) {
        b.fixture.uptime += 1.0 / 120;
        b.area->stepRowHover(*b.island, b.pointer);
        b.area->stepJumpButtons(*b.island, b.pointer);
        b.area->stepDetail(*b.island, b.pointer);
        b.area->stepSessions(*b.island, b.pointer);
    }
}
BENCHMARK(BM_PerFrameSteps)->Unit(benchmark::kMicrosecond);

static void BM_ButtonAt(benchmark::State& state)
{
    Bench b;
    for (auto _ : state)
        benchmark::DoNotOptimize(b.area->buttonAt(*b.island, b.pointer));
}
BENCHMARK(BM_ButtonAt)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
