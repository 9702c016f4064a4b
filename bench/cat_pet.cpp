#include "cat/CatRig.h"
#include "cat/DesktopPet.h"
#include "cat/DesktopPetWindow.h"
#include "platform/layers/Compositor.h"
#include "platform/layers/LayerHost.h"
#include "platform/layers/MediaClock.h"

#include <QApplication>
#include <QImage>
#include <benchmark/benchmark.h>
#include <cstdlib>

namespace {

// A window that shows the stage in a layer host, as the real one does, without a display.
class HostWindow final : public PetWindow {
public:
    explicit HostWindow(SizeF size) { host.resize(int(size.width), int(size.height)); }
    RectF frame() const override { return rect; }
    void setFrame(const RectF& frame) override { rect = frame; }
    std::optional<QString> screenID() const override { return QStringLiteral("main"); }
    bool ignoresMouse() const override { return false; }
    void setIgnoresMouse(bool) override { }
    bool exposed() const override { return visible; }
    void present(const layers::LayerPtr& stage) override { host.rootLayer()->addSublayer(stage); }
    void close() override { }

    layers::LayerHost host;
    RectF rect;
    bool visible = true;
};

struct Pet {
    HostWindow* window = nullptr;
    bool covered = false;
    std::unique_ptr<DesktopPet> pet;

    Pet()
    {
        DesktopPet::Environment env;
        env.load = [] {
            DesktopPetFile file;
            file.enabled = true;
            file.size = DesktopPetSize::large;
            return std::optional(file);
        };
        env.makeWindow = [this](SizeF size) {
            auto w = std::make_unique<HostWindow>(size);
            window = w.get();
            return w;
        };
        env.screens = [] {
            return std::vector<PetScreen> { { QStringLiteral("main"), { 0, 0, 1512, 982 }, { 0, 0, 1512, 952 } } };
        };
        env.mainScreen = [] { return std::optional<std::size_t>(0); };
        env.uptime = [] { return 100.0; };
        env.uniform = [](double low, double) { return low; };
        env.reduceMotion = [] { return false; };
        pet = std::make_unique<DesktopPet>(env);
        pet->setState(CatState::working);
    }
};

// One frame of a running large pet at scale 2, as its host paints it. At 24 frames a second the share of
// one core is 24 × this time (the counter "coreAt24fps", in percent).
void BM_RunningLargePetFrame(benchmark::State& state)
{
    Pet p;
    const layers::LayerPtr& stage = p.pet->stage();
    const RectF rect = stage->frame();
    QImage target(int(rect.width * 2), int(rect.height * 2), QImage::Format_ARGB32_Premultiplied);
    double t = layers::mediaTime();
    for (auto _ : state) {
        t += 1.0 / 24;
        target.fill(Qt::transparent);
        layers::Compositor::renderTo(target, *stage, rect, 2, t);
        benchmark::DoNotOptimize(target.constBits());
    }
    // seconds × 2400 / iterations: the per-frame time × 24 frames, in percent of a second.
    state.counters["coreAt24fps"] = benchmark::Counter(
        double(state.iterations()) / 2400.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["running"] = p.pet->running();
}
BENCHMARK(BM_RunningLargePetFrame)->Unit(benchmark::kMicrosecond);

// Without a compositor every painted frame of the pet also becomes its window's shape: the strips of a
// running large pet's frame at scale 2, which the paint adds to the figure above.
void BM_LargePetShapeStrips(benchmark::State& state)
{
    Pet p;
    const layers::LayerPtr& stage = p.pet->stage();
    const RectF rect = stage->frame();
    QImage target(int(rect.width * 2), int(rect.height * 2), QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::transparent);
    layers::Compositor::renderTo(target, *stage, rect, 2, layers::mediaTime());
    std::size_t count = 0;
    for (auto _ : state) {
        std::vector<QRect> strips = DesktopPetWindow::opaqueStrips(target);
        count = strips.size();
        benchmark::DoNotOptimize(strips.data());
    }
    state.counters["rectangles"] = double(count);
}
BENCHMARK(BM_LargePetShapeStrips)->Unit(benchmark::kMicrosecond);

// A covered pet: its rig is paused, so its host asks for no frames at all ("hostFps" stays 0).
void BM_PausedPet(benchmark::State& state)
{
    Pet p;
    p.window->visible = false;
    p.pet->updateRunning();
    for (auto _ : state) {
        p.window->host.reschedule();
        p.pet->step({ 0, 0 }, 100);
    }
    state.counters["hostFps"] = p.window->host.framesPerSecond();
    state.counters["running"] = p.pet->running();
}
BENCHMARK(BM_PausedPet)->Unit(benchmark::kMicrosecond);

}

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
