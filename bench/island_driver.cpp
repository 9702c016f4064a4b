#include "island/FrameDriver.h"
#include "records/MonotonicClock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>
#include <vector>

// How far from its grid instant each frame of the driver fires at 60 frames a second, over 120 frames
// per run: the mean and the largest error, and frames that came a whole interval late.
static void BM_FrameDriverTimingError(benchmark::State& state)
{
    const double interval = 1.0 / 60;
    double sum = 0, worst = 0;
    long long frames = 0, skipped = 0;
    for (auto _ : state) {
        std::vector<double> errors;
        double lastTarget = 0;
        QEventLoop loop;
        FrameDriver driver(nullptr, [&](double target) {
            double now = monotonicNow();
            // The fire was due at the instant before its target.
            double due = target - interval;
            if (lastTarget > 0 && target - lastTarget > 1.5 * interval)
                ++skipped;
            lastTarget = target;
            errors.push_back(std::fabs(now - due));
            if (errors.size() == 120)
                loop.quit();
        });
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        for (double e : errors) {
            sum += e;
            worst = std::max(worst, e);
        }
        frames += static_cast<long long>(errors.size());
    }
    state.counters["mean_error_ms"] = benchmark::Counter(frames ? 1000 * sum / double(frames) : 0);
    state.counters["max_error_ms"] = benchmark::Counter(1000 * worst);
    state.counters["skipped"] = benchmark::Counter(double(skipped));
}
BENCHMARK(BM_FrameDriverTimingError)->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
