#include "cat/CatPreview.h"
#include "foundation/Prefs.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "settings/CatPane.h"
#include "settings/IslandCards.h"
#include "settings/IslandTab.h"
#include "settings/SettingsModel.h"
#include "settings/kit/KitContext.h"
#include "settings/kit/PillPicker.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <ctime>
#include <memory>

namespace {

// A settings model without an island over temporary preferences, and a host that carries the window's
// settings context at the window's size.
struct Stage {
    testsupport::TempDir dir;
    UserDefaults defaults { dir.file("defaults.json") };
    NotificationCenter center;
    Prefs prefs { defaults, center,
        Prefs::Neighbours { .providerDetector = [] { return ProviderDetection::result_type(); } } };
    std::unique_ptr<SettingsModel> model;
    QWidget host;

    Stage()
    {
        IslandCards::installStandard();
        SettingsModel::Services services;
        services.prefs = &prefs;
        model = std::make_unique<SettingsModel>(services);
        setSettingsContext(&host, { ColorScheme::light, true, model.get() });
        host.resize(980, 720);
    }

    // Lays the tab out at the host's size and paints it once, as showing it would.
    void paint(QWidget& tab)
    {
        tab.setGeometry(0, 0, host.width(), host.height());
        QImage image(host.size(), QImage::Format_ARGB32_Premultiplied);
        tab.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
};

// The "look" section with the compact library: the tab built, its cards placed, laid out and painted.
// Only the cards that exist are placed; those still missing leave their places empty.
void BM_BuildLookSection(benchmark::State& state)
{
    Stage stage;
    stage.defaults.setString(IslandSections::key, "look");
    stage.model->setPreviewState(IslandPreviewState::collapsed);
    double slowest = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto* tab = new IslandTab(*stage.model, &stage.host);
        tab->settle();
        stage.paint(*tab);
        slowest = std::max(slowest, timer.nsecsElapsed() / 1e6);
        state.PauseTiming();
        delete tab;
        state.ResumeTiming();
    }
    state.counters["slowest_ms"] = slowest;
}
BENCHMARK(BM_BuildLookSection)->Unit(benchmark::kMillisecond);

// One press of the section picker and the cards it brings, laid out and painted, going round the three
// sections (the linking section makes the cat page and its gallery each time).
void BM_SwitchSection(benchmark::State& state)
{
    Stage stage;
    stage.model->setPreviewState(IslandPreviewState::collapsed);
    IslandTab tab(*stage.model, &stage.host);
    tab.settle();
    stage.paint(tab);
    int next = 1;
    double slowest = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        tab.sectionPicker()->segment(next)->click();
        tab.settle();
        // What the switch posted (layout requests, polish) runs before the paint, as the window's loop
        // would run it; left queued, it piles up and makes every later deletion scan the whole queue.
        QCoreApplication::sendPostedEvents();
        stage.paint(tab);
        slowest = std::max(slowest, timer.nsecsElapsed() / 1e6);
        next = (next + 1) % 3;
        state.PauseTiming();
        // Replaced cards go on the next turn of the loop, outside the measured switch.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["slowest_ms"] = slowest;
}
BENCHMARK(BM_SwitchSection)->Unit(benchmark::kMillisecond);

double cpuSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Counts the frames the cats show.
class FrameCounter : public QObject {
public:
    int frames = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        frames += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

// The cat page on screen with all twelve cats visible (the hero's and the gallery's eleven), each
// ticking at its 30 frames a second, for two seconds: the share of a core the process uses (every
// thread), the cat frames shown a second and the processor time per cat frame shown.
void BM_CatPageTwelveCats(benchmark::State& state)
{
    Stage stage;
    QWidget window;
    setSettingsContext(&window, { ColorScheme::light, true, stage.model.get() });
    auto* pane = new CatPane(*stage.model, &window);
    window.resize(980, 1100);
    pane->setGeometry(0, 0, 980, 1100);
    window.show();
    QCoreApplication::processEvents();
    state.counters["gallery_tiles"] = double(pane->gallery()->tiles().size());
    FrameCounter counter;
    const auto cats = pane->findChildren<CatHostView*>();
    for (CatHostView* cat : cats)
        cat->installEventFilter(&counter);
    state.counters["cats"] = double(cats.size());
    double share = 0;
    for (auto _ : state) {
        counter.frames = 0;
        const double cpu = cpuSeconds();
        QEventLoop loop;
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        loop.exec();
        share = (cpuSeconds() - cpu) / 2;
    }
    state.counters["core_share"] = share;
    state.counters["cat_frames_per_s"] = counter.frames / 2.0;
    state.counters["cpu_ms_per_cat_frame"] = counter.frames > 0 ? share * 2000 / counter.frames : 0;
}
BENCHMARK(BM_CatPageTwelveCats)->Iterations(1)->Unit(benchmark::kMillisecond);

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
