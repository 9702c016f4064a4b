// The Widgets tab: building its three group cards again after a layout change, and switching the
// selected widget (the detail page built anew) for kinds whose page is the header, the skin picker
// with kept thumbnails, and the placement card; no pane of a widget's own, so none of its model work.
#include "../tests/settings/FakeSettingsIsland.h"
#include "foundation/Prefs.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "settings/SettingsModel.h"
#include "settings/SkinThumbnailCache.h"
#include "settings/WidgetDetail.h"
#include "settings/WidgetsTab.h"

#include <QApplication>
#include <QThread>
#include <benchmark/benchmark.h>
#include <cstdlib>

namespace {

struct Scratch {
    Scratch()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tarnlight-bench-XXXXXX";
        if (mkdtemp(pattern.data()))
            folder = pattern;
        defaults = std::make_unique<UserDefaults>(folder + "/defaults.json");
        prefs = std::make_unique<Prefs>(*defaults, center,
            Prefs::Neighbours { .providerDetector = [] { return ProviderDetection::result_type(); } });
        island->layoutModel = LayoutModel::standard();
        SettingsModel::Services s;
        s.prefs = prefs.get();
        s.island = island;
        s.uptime = [] { return 1000.0; };
        s.after = [](double, std::function<void()>) {};
        model = std::make_unique<SettingsModel>(s);
        model->setLayout(LayoutModel::standard());
        model->setSelectedWidget(WidgetKind::clock);
    }

    std::string folder = "/tmp";
    NotificationCenter center;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<Prefs> prefs;
    std::shared_ptr<FakeSettingsIsland> island = std::make_shared<FakeSettingsIsland>();
    std::unique_ptr<SettingsModel> model;
};

void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BM_RebuildGroupCards(benchmark::State& state)
{
    Scratch scratch;
    WidgetsTab tab(*scratch.model);
    tab.resize(340, 1200);
    for (auto _ : state) {
        tab.rebuildList();
        state.PauseTiming();
        flushDeletes();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(tab.rows().size());
}
BENCHMARK(BM_RebuildGroupCards)->Unit(benchmark::kMillisecond);

void BM_SwitchSelectedWidget(benchmark::State& state)
{
    Scratch scratch;
    WidgetDetail detail(*scratch.model);
    detail.resize(640, 1200);
    // Kept thumbnails, as after the page was first shown.
    for (int i = 0; i < 200 && SkinThumbnailCache::shared().size() < 5; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    const WidgetKind kinds[] = { WidgetKind::battery, WidgetKind::clock, WidgetKind::tokenuse, WidgetKind::weather };
    std::size_t next = 0;
    for (auto _ : state) {
        scratch.model->setSelectedWidget(kinds[next++ % std::size(kinds)]);
        state.PauseTiming();
        flushDeletes();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SwitchSelectedWidget)->Unit(benchmark::kMillisecond);

}

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
