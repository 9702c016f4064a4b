/*
 * Times how IslandInput refreshes the region where the island takes the mouse, once with nothing
 * changed and once with the island moved before each call. Each benchmark builds its own Bench,
 * which assembles a controller over a temporary directory and keeps a pointer to the same
 * IslandInput it hands to that controller. The region counter it reads therefore belongs to the
 * object the island itself uses.
 */
#include "BenchNotch.h"
#include "foundation/InputLog.h"
#include "foundation/Prefs.h"
#include "island/IslandLayout.h"
#include "island/InputFakes.h"
#include "island/IslandController.h"
#include "island/IslandGeometry.h"
#include "island/IslandInput.h"
#include "island/IslandPanel.h"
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

// An island with the real geometry on a 1512 × 982 screen, its panel shown, the pointer resting on it.
struct Bench {
    QTemporaryDir dir;
    UserDefaults defaults { dir.filePath(QStringLiteral("defaults.json")).toStdString() };
    NotificationCenter center;
    Prefs prefs { defaults, center };
    InputLogPlace logPlace { dir.path().toStdString() };
    std::shared_ptr<IslandInput> input
        = std::make_shared<IslandInput>(std::make_shared<RecordingSettingsLink>(), std::make_shared<BenchInputSources>());
    // Declared after the stores it is given raw pointers to, so it is destroyed before them.
    std::unique_ptr<IslandController> island;

    Bench()
    {
        qputenv("TARNLIGHT_DATA_ROOT", dir.filePath(QStringLiteral("data")).toUtf8());
        IslandController::Environment env;
        env.defaults = &defaults;
        env.center = &center;
        env.prefs = &prefs;
        env.environment = [](const char*) { return std::optional<std::string>(); };
        env.pointer = std::make_shared<FakePointerSource>();
        env.inputLogPlace = &logPlace;
        env.layout = std::make_shared<IslandLayout>(std::make_shared<PagelessLayoutSources>());
        env.geometry = std::make_shared<IslandGeometry>(std::make_shared<PagelessGeometrySources>());
        env.input = input;
        NotchScreen notch = benchLaptopNotch();
        testsupport::giveQuietOwners(env);
        island = std::make_unique<IslandController>(notch, nullptr, env);
        island->window()->orderFront();
    }

    PointF onIsland() const
    {
        // The canvas position of (0, 0) is the shift between the two coordinate systems.
        // Subtracting it turns the canvas point (756, 900) back into an input point, provided
        // canvasPoint only shifts. 756 is half the screen's 1512 width.
        PointF origin = island->canvasPoint({ 0, 0 });
        return { 756 - origin.x, 900 - origin.y };
    }
};

// Every frame asks; with nothing changed the region is not sent again.
void BM_RefreshMouseAcceptanceUnchanged(benchmark::State& state)
{
    Bench b;
    PointF pointer = b.onIsland();
    // This untimed call absorbs the first build, so the counter holds only what the loop itself
    // causes.
    b.input->refreshMouseAcceptance(*b.island, pointer, false);
    int before = b.input->regionBuilds();
    for (auto _ : state)
        b.input->refreshMouseAcceptance(*b.island, pointer, false);
    state.counters["regionsSent"] = b.input->regionBuilds() - before;
}
BENCHMARK(BM_RefreshMouseAcceptanceUnchanged)->Unit(benchmark::kMicrosecond);

// The island moves every frame (a sideways drag, say): the outline's pixels are built anew each time.
void BM_InputRegionAfterAChange(benchmark::State& state)
{
    Bench b;
    PointF pointer = b.onIsland();
    double offset = 0;
    for (auto _ : state) {
        // Runs 1, 2, up to 200, then 0 and 1 again, so no two successive frames share an offset.
        offset = offset < 200 ? offset + 1 : 0;
        b.island->input().placeAt(*b.island, offset);
        b.input->refreshMouseAcceptance(*b.island, pointer, false);
    }
    // A total since the Bench was made, to be read against the iteration count.
    state.counters["regionsSent"] = b.input->regionBuilds();
}
BENCHMARK(BM_InputRegionAfterAChange)->Unit(benchmark::kMicrosecond);

}

int main(int argc, char** argv)
{
    // Must come before QApplication, which picks its platform plugin while being constructed.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
