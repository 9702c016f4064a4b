#include "foundation/Prefs.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "settings/ExpandMethodCard.h"
#include "settings/FakeSettingsIsland.h"
#include "settings/IslandPreviewView.h"
#include "settings/SettingsModel.h"
#include "settings/SizeCard.h"
#include "settings/kit/ValueSlider.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QImage>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// An island that hands back the same canned open image for every render, as a real one would after a
// limit change (about 1500 × 600 pixels at scale 2).
class CannedIsland : public FakeSettingsIsland {
public:
    CannedIsland()
    {
        m_shot.size = { 750, 300 };
        m_shot.hole = { 345, 0, 60, 30 };
        m_shot.islandBounds = { 0, 0, 750, 270 };
        m_shot.image = QImage(1500, 600, QImage::Format_ARGB32_Premultiplied);
        m_shot.image.fill(QColor(20, 20, 24));
    }
    std::optional<IslandSnapshot> snapshotOpenIsland(double) override
    {
        ++renderCount;
        m_shot.signature = renderCount;
        return m_shot;
    }

private:
    IslandSnapshot m_shot;
};

// The settings model over temporary preferences, two running islands and an on-screen preview.
struct Stage {
    testsupport::TempDir dir;
    UserDefaults defaults { dir.file("defaults.json") };
    NotificationCenter center;
    Prefs prefs { defaults, center, Prefs::Neighbours { .providerDetector = [] { return ProviderDetection::result_type(); } } };
    std::shared_ptr<CannedIsland> primary = std::make_shared<CannedIsland>();
    std::shared_ptr<CannedIsland> second = std::make_shared<CannedIsland>();
    std::unique_ptr<SettingsModel> model;
    int runtimeRefreshes = 0;

    Stage()
    {
        SettingsModel::Services s;
        s.prefs = &prefs;
        s.island = primary;
        s.uptime = [] { return 1000.0; };
        s.refreshIslands = [this] {
            primary->refreshRuntimeSettings();
            second->refreshRuntimeSettings();
            runtimeRefreshes += 2;
        };
        s.after = [](double, std::function<void()>) { };
        model = std::make_unique<SettingsModel>(s);
        model->addPreviewViewers(1);
        model->setWindowVisible(true);
        model->setPreviewState(IslandPreviewState::expanded);
    }
};

// One maximum-height slider step end to end: the stored record reloaded, the step stored (one file
// write), both islands refreshed, a forced render of the canned image published to the model, and
// the preview painted again at scale 2.
void BM_SizeSliderStep(benchmark::State& state)
{
    Stage stage;
    SizeCard card(*stage.model);
    IslandPreviewView view(*stage.model);
    view.resize(1000, 400);
    view.setProgress(1);
    QImage target(2000, 800, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2);
    bool up = true;
    for (auto _ : state) {
        double ratio = stage.model->behavior().maxHeightRatio;
        if (ratio >= 0.9)
            up = false;
        else if (ratio <= 0.6)
            up = true;
        card.heightSlider()->valueRule(ratio + (up ? 0.01 : -0.01));
        view.render(&target, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["renders/step"] = benchmark::Counter(double(stage.primary->renderCount) / state.iterations());
}
BENCHMARK(BM_SizeSliderStep)->Unit(benchmark::kMillisecond);

// A 20-step hover-delay drag from 0.05 s to 1 s: each step commits, so each step renders once.
void BM_DelayDrag20(benchmark::State& state)
{
    Stage stage;
    stage.defaults.setBool("island.hoverExpand", true);
    stage.model->refresh();
    ExpandMethodCard card(*stage.model);
    std::uint64_t renders = 0;
    int refreshes = 0;
    for (auto _ : state) {
        std::uint64_t before = stage.primary->renderCount;
        int refreshBefore = stage.runtimeRefreshes;
        card.delaySlider()->editingChanged(true);
        for (int i = 0; i <= 19; ++i)
            card.delaySlider()->valueRule(0.05 + 0.05 * i);
        card.delaySlider()->editingChanged(false);
        renders += stage.primary->renderCount - before;
        refreshes += stage.runtimeRefreshes - refreshBefore;
        card.delaySlider()->valueRule(1.0);
    }
    state.counters["renders/drag"] = benchmark::Counter(double(renders) / state.iterations());
    state.counters["island refreshes/drag"] = benchmark::Counter(double(refreshes) / state.iterations());
}
BENCHMARK(BM_DelayDrag20)->Unit(benchmark::kMillisecond);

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
