#include "agents/DetailLayout.h"
#include "sessions/GrokActivity.h"
#include "widgets/WidgetContext.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

// The page is laid out two or three times a frame while it is open: the parser's cap of 12 steps, a
// 6-line diff, 5 files and 6 output lines, the text and wrap caches warm.
static void BM_DetailPageTwelveSteps(benchmark::State& state)
{
    GrokActivity activity;
    for (int i = 0; i < 12; ++i) {
        GrokStep step;
        step.name = i % 2 ? "Bash" : "search_replace";
        step.target = "src/module/file" + std::to_string(i) + ".cpp";
        step.status = i == 11 ? GrokStep::Status::running : GrokStep::Status::completed;
        step.duration = 3.5 * i;
        step.add = i;
        step.del = 1;
        activity.steps.push_back(step);
    }
    activity.steps[11].command = "npm run build -- --production --verbose && npm test -- --coverage";
    for (int i = 0; i < 6; ++i)
        activity.steps[9].diff.push_back(
            { i + 10, i % 2 ? '+' : '-', "    return value + " + std::to_string(i) + ";" });
    for (int i = 0; i < 5; ++i)
        activity.files.push_back({ "/home/me/src/module/file" + std::to_string(i) + ".cpp", 4, 2 });
    for (int i = 0; i < 6; ++i)
        activity.output.push_back("PASS src/module/file" + std::to_string(i) + ".test.js");
    activity.exitCode = 0;
    activity.turnTokens = 123456;
    activity.model = "grok-4";

    TerminalsInput input;
    input.activity = std::make_shared<const GrokActivity>(activity);
    input.detailT = 1;
    input.detailNow = 2000000000;
    Piece piece;
    piece.id = 1;
    piece.agent = AgentKind::grok;
    piece.state = SessionState::running;
    piece.pill = SessionState::running;
    piece.project = "module";
    piece.elapsed = 75;
    benchmark::DoNotOptimize(placeTerminalDetail(piece, input, 420, 700, 0, 200));
    for (auto _ : state)
        benchmark::DoNotOptimize(placeTerminalDetail(piece, input, 420, 700, 0, 200));
}
BENCHMARK(BM_DetailPageTwelveSteps)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
