#include "BenchSessions.h"
#include "agents/SessionArea.h"
#include "agents/SessionRows.h"
#include "agents/TerminalsWidget.h"
#include "foundation/WidgetCanvas.h"
#include "island/IslandLayout.h"
#include "island/IslandFixture.h"
#include "platform/QPainterSurface.h"
#include "support/WidgetAreaEdits.h"
#include "sessions/SessionStore.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace {

// Hands out a store whose only sessions are the ones the benchmark lists.
class ListedStore final : public IslandServiceFactory {
public:
    explicit ListedStore(const std::vector<AgentSession>& sessions)
        : m_sessions(sessions)
    {
    }

    std::shared_ptr<SessionStore> makeStore() override
    {
        SessionStore::Environment env;
        env.now = [] { return 0.0; };
        env.liveRows = [this](double) { return m_sessions; };
        env.agentOn = [](AgentID) { return true; };
        env.promoOn = [] { return false; };
        env.processGone = [](std::int32_t) { return false; };
        env.rejectionReason = [] { return QString(); };
        return std::make_shared<SessionStore>(env);
    }

private:
    const std::vector<AgentSession>& m_sessions;
};

// An open island whose store holds `count` live sessions, each a row of its own, with the pointer over a
// row in view.
struct Frame {
    IslandFixture fixture;
    std::vector<AgentSession> sessions;
    std::shared_ptr<SessionArea> area;
    std::unique_ptr<IslandController> island;
    WidgetCanvas canvas;
    PointF pointer;
    QImage image { 460 * 2, 620 * 2, QImage::Format_ARGB32_Premultiplied };

    static constexpr double width = 420;
    static constexpr double limit = 560;

    explicit Frame(int count)
    {
        canvas.originX = 20;
        canvas.topY = 600;
        image.setDevicePixelRatio(2);
        for (int i = 0; i < count; ++i)
            sessions.push_back(benchSession(i));
        std::sort(sessions.begin(), sessions.end(), [](const auto& a, const auto& b) { return a.id < b.id; });

        auto hosts = std::make_shared<BenchHosting>();
        SessionArea::Environment env;
        WidgetCanvas at = canvas;
        env.terminalsCanvas = [at](IslandController&) -> std::optional<WidgetCanvas> { return at; };
        area = std::make_shared<SessionArea>(hosts, env);
        IslandController::Environment parts = fixture.env();
        parts.sessions = area;
        IslandController::Environment islandEnv = parts;
        islandEnv.services = std::make_shared<ListedStore>(sessions);
        island = std::make_unique<IslandController>(IslandFixture::screen(), nullptr, islandEnv);
        island->open().snapTo(1);
        island->services().store->reloadSessions();
        area->applyRows(*island);
        step();
        // Scrolled to the end, where the last rows are.
        area->scrollBy(*island, { canvas.originX, canvas.topY }, -1e9);
        step();
        const BarPlace* shown = nullptr;
        for (const BarPlace& bar : island->layout().result().terminals->bars)
            if (bar.visible)
                shown = &bar;
        pointer = { canvas.originX + shown->hit.midX(), canvas.topY - shown->hit.midY() };
    }

    // The sessions' share of one open-island frame: the per-frame steps of the session area, the widget
    // input and layout for the layout pass, and again input, layout and drawing for the draw pass.
    void step()
    {
        fixture.uptime += 1.0 / 60;
        area->stepRowHover(*island, pointer);
        area->stepJumpButtons(*island, pointer);
        area->stepDetail(*island, pointer);
        area->stepSessions(*island, pointer);
        testsupport::resultEdit(*island)->terminals = placeTerminals(width, limit, false, area->terminalsInput(*island));

        const TerminalsInput input = area->terminalsInput(*island);
        const TerminalsPlace place = placeTerminals(width, limit, false, input);
        image.fill(Qt::black);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterSurface surface(painter, 620);
        TerminalsWidget::draw(surface, canvas, place, input, false);
    }
};

}

// One frame of an open island whose list holds 20,000 live sessions, a dozen of them in view. Only those
// are laid out and measured; every row still gets its view model.
static void BM_OpenFrameTwentyThousandSessions(benchmark::State& state)
{
    Frame frame(20000);
    for (auto _ : state)
        frame.step();
}
BENCHMARK(BM_OpenFrameTwentyThousandSessions)->Unit(benchmark::kMillisecond);

// The same frame with 2,000 sessions, for comparison.
static void BM_OpenFrameTwoThousandSessions(benchmark::State& state)
{
    Frame frame(2000);
    for (auto _ : state)
        frame.step();
}
BENCHMARK(BM_OpenFrameTwoThousandSessions)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
