#include "platform/layers/KeyframeAnimation.h"
#include "platform/layers/Layer.h"
#include "platform/layers/MediaClock.h"

#include <benchmark/benchmark.h>

using namespace layers;

// Sixty running loops like the cat rig's: twenty layers, each with a translation, a rotation and an
// opacity loop, evaluated into presentation values once per frame.
static void BM_EvaluateSixtyAnimations(benchmark::State& state)
{
    auto clock = std::make_shared<ManualMediaClock>(0);
    ScopedMediaClock installed(clock);
    auto root = Layer::create();
    std::vector<LayerPtr> parts;
    for (int i = 0; i < 20; ++i) {
        auto part = Layer::create();
        part->setBounds({ 0, 0, 33.6, 24 });
        root->addSublayer(part);
        parts.push_back(part);

        KeyframeAnimation ty("transform.translation.y");
        ty.setValues({ 0.0, 0.8 + i * 0.01, 0.0 });
        ty.setDuration(0.68);
        ty.setRepeatCount(Animation::infinity);
        ty.setTimingFunctions({ TimingFunction::easeInEaseOut(), TimingFunction::easeInEaseOut() });
        part->addAnimation(ty, "transform.translation.y");

        KeyframeAnimation rz("transform.rotation.z");
        rz.setValues({ 0.07, -0.07, 0.07 });
        rz.setDuration(2.8);
        rz.setRepeatCount(Animation::infinity);
        rz.setTimingFunctions({ TimingFunction::easeInEaseOut(), TimingFunction::easeInEaseOut() });
        part->addAnimation(rz, "transform.rotation.z");

        KeyframeAnimation opacity("opacity");
        opacity.setValues({ 0.2, 1.0, 0.2, 0.2 });
        opacity.setKeyTimes({ 0, 0.2, 0.45, 1 });
        opacity.setDuration(1.5);
        opacity.setTimeOffset(0.25 * i);
        opacity.setRepeatCount(Animation::infinity);
        part->addAnimation(opacity, "breath");
    }
    double t = 0;
    for (auto _ : state) {
        t += 1.0 / 60;
        for (const auto& part : parts)
            benchmark::DoNotOptimize(part->presentationAtParentTime(t).transform);
    }
    state.SetItemsProcessed(state.iterations() * 60);
}
BENCHMARK(BM_EvaluateSixtyAnimations);

BENCHMARK_MAIN();
