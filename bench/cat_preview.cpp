#include "cat/CatPreview.h"
#include "cat/CatRig.h"
#include "platform/layers/Compositor.h"
#include "platform/layers/MediaClock.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QImage>
#include <benchmark/benchmark.h>
#include <ctime>
#include <memory>
#include <vector>

namespace {

// One frame of a 76-point settings cat at scale 2, as its host paints it.
void BM_CatPreviewFrame(benchmark::State& state)
{
    CatPreview cat(CatState::working, 76);
    QImage frame(int(107 * 2), 76 * 2, QImage::Format_ARGB32_Premultiplied);
    double t = 1;
    for (auto _ : state) {
        t += 1.0 / 30;
        frame.fill(Qt::transparent);
        layers::Compositor::renderTo(frame, *cat.rootLayer(), { 0, 0, 107, 76 }, 2, t);
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_CatPreviewFrame)->Unit(benchmark::kMicrosecond);

// One frame of each gallery cat (46 points, scale 1, as the settings window paints it without a
// high-density screen), the frame buffer cleared and the rig drawn into it at the next 24th of a second.
void BM_GalleryCatFrame(benchmark::State& state)
{
    const CatState mood = CatStates::allCases[std::size_t(state.range(0))];
    CatPreview cat(mood, 46);
    QImage frame(cat.width(), cat.height(), QImage::Format_ARGB32_Premultiplied);
    double t = layers::mediaTime();
    for (auto _ : state) {
        t += 1.0 / 24;
        frame.fill(Qt::transparent);
        layers::Compositor::renderTo(frame, *cat.rootLayer(), { 0, 0, double(cat.width()), double(cat.height()) }, 1, t);
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.SetLabel(CatStates::rawValue(mood).toStdString());
}
BENCHMARK(BM_GalleryCatFrame)->DenseRange(0, 10)->Unit(benchmark::kMicrosecond);

double cpuSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Twelve visible 34-point cats ticking at their 30 frames a second for two seconds: the share of a core
// the process uses, reported as a counter.
void BM_TwelveCats(benchmark::State& state)
{
    QWidget window;
    std::vector<CatPreview*> cats;
    for (int i = 0; i < 12; ++i) {
        auto* cat = new CatPreview(i % 2 ? CatState::working : CatState::music, 34, &window);
        cat->move((i % 6) * 50, (i / 6) * 40);
        cats.push_back(cat);
    }
    window.resize(320, 100);
    window.show();
    double share = 0;
    for (auto _ : state) {
        const double cpu = cpuSeconds();
        QEventLoop loop;
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        loop.exec();
        share = (cpuSeconds() - cpu) / 2;
    }
    state.counters["core_share"] = share;
}
BENCHMARK(BM_TwelveCats)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
