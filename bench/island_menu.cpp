/*
 * Times how long IslandMenuModel::build takes for a right click on a body widget of an open,
 * crowded island. Bench wires a controller to temporary defaults, a fake pointer and pageless
 * sources, gives it a layout, opens it and steps layout and motion once so that the widgets have
 * frames. From those frames it picks the click point, which the benchmark confirms with a hit test
 * before timing. The setup stays outside the timed loop.
 */
#include "BenchNotch.h"
#include "foundation/InputLog.h"
#include "foundation/Prefs.h"
#include "island/InputFakes.h"
#include "island/IslandController.h"
#include "island/IslandEditorPart.h"
#include "island/IslandGeometry.h"
#include "island/IslandInput.h"
#include "island/IslandLayout.h"
#include "island/IslandMenu.h"
#include "island/IslandMotion.h"
#include "island/PagelessSources.h"
#include "platform/NotificationCenter.h"
#include "platform/PointerSource.h"
#include "platform/UserDefaults.h"
#include "support/QuietOwners.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>

namespace {

// The program's own input sources; what this bench measures never clicks the music widget.
class BenchInputSources final : public IslandInputSources {
public:
    std::vector<MusicControl> musicControls(SizeF) override { return {}; }
};

// An open island with every widget placed (the busiest layout) and the real layout and editor.
struct Bench {
    // The directory comes first because the defaults and the log place take paths inside it. The
    // controller is handed plain pointers to the members above it, so island is declared after
    // them and destroyed before them.
    QTemporaryDir dir;
    UserDefaults defaults { dir.filePath(QStringLiteral("defaults.json")).toStdString() };
    NotificationCenter center;
    Prefs prefs { defaults, center };
    InputLogPlace logPlace { dir.path().toStdString() };
    std::shared_ptr<IslandLayout> layout = std::make_shared<IslandLayout>(std::make_shared<PagelessLayoutSources>());
    std::unique_ptr<IslandController> island;
    // The middle of the first body widget laid out: every right click there builds the widget section too, with
    // the height-cap check of every offered size.
    PointF onWidget;

    Bench()
    {
        qputenv("TARNLIGHT_DATA_ROOT", dir.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("share")).toUtf8());
        IslandController::Environment env;
        env.defaults = &defaults;
        env.center = &center;
        env.prefs = &prefs;
        // Answers every lookup with no value, so variables set in the shell can't change the run
        // through this hook.
        env.environment = [](const char*) { return std::optional<std::string>(); };
        env.pointer = std::make_shared<FakePointerSource>();
        env.inputLogPlace = &logPlace;
        env.geometry = std::make_shared<IslandGeometry>(std::make_shared<PagelessGeometrySources>());
        env.layout = layout;
        env.widgets = std::make_shared<IslandEditorPart>(std::make_shared<LayoutStoreLayout>(defaults));
        env.input
            = std::make_shared<IslandInput>(std::make_shared<RecordingSettingsLink>(), std::make_shared<BenchInputSources>());
        NotchScreen notch = benchLaptopNotch();
        testsupport::giveQuietOwners(env);
        island = std::make_unique<IslandController>(notch, nullptr, env);
        // The edits below go to a local copy; the island takes them over only with adoptModel.
        LayoutModel model = island->layout().model();
        const auto& all = WidgetKinds::allCases;
        model.left = { all[0] };
        model.right = { all[1] };
        model.body.assign(all.begin() + 3, all.end());
        island->layout().adoptModel(island->requests(), model);
        island->open().snapTo(1);
        island->open().requestOpen(island->open().openIntent(), island->now());
        layout->refreshLayout(*island);
        layout->stepLayout(*island, 1.0 / 60);
        // The widgets' shown frames come with the motion's first step.
        island->motion().stepWidgets(*island, 1.0 / 60);
        for (WidgetKind kind : model.body) {
            // A kind without a canvas, or with one outside the body, is passed over. The first
            // that fits ends the search, so the order of model.body decides which widget is
            // clicked.
            std::optional<PlacedCanvas> placed = island->geometry().widgetCanvas(*island, kind, 1);
            if (!placed || placed->placement != Placement::body)
                continue;
            const RectF face = placed->canvas.rect({ 0, 0, placed->size.width, placed->size.height });
            onWidget = { face.midX(), face.midY() };
            break;
        }
    }
};

void BM_BuildMenuModelFullLayout(benchmark::State& state)
{
    Bench b;
    // Without this check a point that misses the widgets would still give a time, but for a
    // shorter menu without the widget section.
    if (!b.island->widgetArea().hitWidget(*b.island, b.onWidget)) {
        state.SkipWithError("no body widget under the pointer");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(IslandMenuModel::build(*b.island, b.onWidget));
}
BENCHMARK(BM_BuildMenuModelFullLayout)->Unit(benchmark::kMicrosecond);

}

int main(int argc, char** argv)
{
    // Must come before QApplication, which picks its platform plugin while it is constructed. The
    // last argument, 1, replaces a value already set in the shell, so the bench needs no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
