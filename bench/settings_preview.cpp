/*
 * Times the preview's transition geometry and a full paint of the preview. The program's global
 * operator new is replaced by one that counts, and the geometry benchmark fails if the count moves
 * during its loop. The paint benchmark uses the same synthetic snapshots but does not look at the
 * count.
 */
#include "island/IslandSnapshot.h"
#include "settings/IslandPreviewView.h"
#include "settings/PreviewGeometry.h"
#include "settings/SettingsModel.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <new>

namespace {
// Constant-initialised, so allocations made by other globals during start-up are counted correctly
// too.
std::atomic<long> allocations { 0 };
}

void* operator new(std::size_t size)
{
    // Relaxed order is enough, since just the total matters. The default new[] calls this function
    // and is counted as well; direct malloc calls are not.
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like a failure here, so an empty request asks
    // for one byte.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
// Has to match the malloc above, as does the sized form below.
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

// The image is pixels wide and keeps the shape of w by h, so w must not be zero. For shot(500, 60,
// 1000) the hole starts at 220, the bounds are 54 high and the image is 1000 by 120.
IslandSnapshot shot(double w, double h, int pixels)
{
    IslandSnapshot s;
    s.size = { w, h };
    s.hole = { w / 2 - 30, 0, 60, 30 };
    s.islandBounds = { 0, 0, w, h * 0.9 };
    s.image = QImage(pixels, int(pixels * h / w), QImage::Format_ARGB32_Premultiplied);
    s.image.fill(QColor(20, 20, 24));
    return s;
}

// The geometry of one drawn frame during a transition: it must not touch the heap.
void BM_PreviewFrames(benchmark::State& state)
{
    const IslandSnapshot c = shot(200, 40, 400), h = shot(500, 60, 1000), e = shot(750, 300, 1500);
    // Holds pointers, so the three snapshots must outlive the loop.
    const PreviewGeometry::Snapshots all { &c, &h, &e };
    double p = 0;
    const long before = allocations.load();
    for (auto _ : state) {
        // Runs 0.013, 0.026 and so on to about 1.001, then back to 0, so one value just past the
        // end is tried on each round.
        p = p > 1 ? 0 : p + 0.013;
        benchmark::DoNotOptimize(PreviewGeometry::frames(all, p, 0.8, 1.0));
    }
    if (allocations.load() != before)
        state.SkipWithError("frames allocated");
}
BENCHMARK(BM_PreviewFrames)->Unit(benchmark::kNanosecond);

// One paint of a preview 1000 points wide between hover and expanded: two 1500-pixel layers, rim and
// glow, at scale 2, caches warm.
void BM_PreviewPaint(benchmark::State& state)
{
    SettingsModel model { SettingsModel::Services {} };
    model.setHoverSnapshot(shot(500, 60, 1000));
    model.setSnapshot(shot(750, 300, 1500));
    model.setHoverGlow(true);
    model.publishStyle(IslandStyle::glass);
    IslandPreviewView view(model);
    view.resize(1000, 400);
    view.setScales(0.8, 1.0);
    view.setProgress(0.6);
    QImage target(2000, 800, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2);
    // An unmeasured first paint fills the caches. DrawChildren alone leaves out the window
    // background.
    view.render(&target, QPoint(), QRegion(), QWidget::DrawChildren);
    for (auto _ : state) {
        view.render(&target, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_PreviewPaint)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Replaces a platform that is already set, so the run is offscreen whatever the caller's
    // environment says.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
