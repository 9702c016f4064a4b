#include "platform/NotificationCenter.h"
#include "widgets/pomodoro/Pomodoro.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>

// The band, the cat and the widget read `remaining`, `progress` and the clock text every frame while a
// block runs: together they must stay under 1 µs. A running tick, which redraws three observers once
// a second, must stay under 20 µs.

namespace {

struct Bench {
    QTemporaryDir dir;
    NotificationCenter notifications;
    QObject observers[3];
    int seen = 0;
    double clock = 1773136800;
    std::unique_ptr<Pomodoro> timer;

    Bench()
    {
        ::setenv("XDG_DATA_HOME", dir.path().toLocal8Bit().constData(), 1);
        Pomodoro::Environment env = Pomodoro::Environment::standard();
        env.now = [this] { return clock; };
        env.startTimer = [](std::function<void()>) -> std::shared_ptr<void> { return std::make_shared<int>(0); };
        env.post = [this] { notifications.post(Pomodoro::didChange); };
        for (QObject& owner : observers)
            notifications.addObserver(Pomodoro::didChange, &owner, [this](const Notification&) { ++seen; });
        timer = std::make_unique<Pomodoro>(env);
        timer->start();
        // Far enough that no run of the loops below reaches the end.
        timer->debugEnd(1e9);
    }
};

void BM_FrameReads(benchmark::State& state)
{
    Bench bench;
    for (auto _ : state) {
        bench.clock += 0.008;
        benchmark::DoNotOptimize(bench.timer->remaining());
        benchmark::DoNotOptimize(bench.timer->progress());
        QString text = Pomodoro::clock(bench.timer->remaining());
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_FrameReads);

void BM_RunningTickThreeObservers(benchmark::State& state)
{
    Bench bench;
    for (auto _ : state) {
        bench.clock += 0.001;
        bench.timer->tick();
    }
    benchmark::DoNotOptimize(bench.seen);
}
BENCHMARK(BM_RunningTickThreeObservers);

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
