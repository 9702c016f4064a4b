#include "platform/PointerSource.h"
#include "platform/UserDefaults.h"
#include "shelf/DragProbe.h"
#include "shelf/FileShelfPrefs.h"
#include "shelf/FileShelfRuntime.h"
#include "shelf/FileShelfStore.h"
#include "support/XvfbServer.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>

// The shake's sampling step runs 30 times a second while armed: with the X11 probe against a private
// Xvfb, one step must stay under 150 µs (one pointer query and the events since the last step).
// Every island asks whether the shelf holds it open every frame: under 2 µs.

namespace {

class Island : public QObject, public FileShelfIsland {
public:
    QObject* shelfGuard() override { return this; }
    RectF shelfWindowFrame() override { return { 0, 864, 1512, 253 }; }
    std::optional<RectF> shelfScreenFrame() override { return RectF { 0, 0, 1512, 1117 }; }
    RectF currentIsland() override { return { 560, 200, 392, 53 }; }
    bool wantsOpen() override { return true; }
    // As the island's frame read it.
    std::optional<PointerState> framePointer() override { return PointerState { { 700, 700 }, false }; }
};

struct Rig {
    QTemporaryDir dir;
    UserDefaults defaults { dir.filePath("defaults.json").toStdString() };
    FileShelfPrefs prefs { defaults };
    FileShelfStore store { dir.filePath("file-shelf.json").toStdString() };
    std::unique_ptr<FileShelfRuntime> runtime;
    Island island;
    Island other;

    explicit Rig(std::shared_ptr<DragProbe> probe)
    {
        prefs.setEnabled(true);
        prefs.setShake(true);
        FileShelfRuntime::Environment env = FileShelfRuntime::Environment::standard();
        env.prefs = &prefs;
        env.store = &store;
        env.probe = std::move(probe);
        env.screenUnavailable = [] { return false; };
        runtime = std::make_unique<FileShelfRuntime>(env);
        runtime->anchors().attach(island);
        runtime->anchors().attach(other);
    }
};

void samplePointerX11(benchmark::State& state)
{
    auto probe = DragProbe::system();
    if (!probe->available()) {
        state.SkipWithError("no X11 probe");
        return;
    }
    Rig rig(probe);
    for (auto _ : state)
        rig.runtime->samplePointer();
}
BENCHMARK(samplePointerX11)->Unit(benchmark::kMicrosecond);

void keepsIslandOpenNotOwner(benchmark::State& state)
{
    Rig rig(std::make_shared<FakeDragProbe>());
    rig.runtime->open(&rig.other);
    for (auto _ : state)
        benchmark::DoNotOptimize(rig.runtime->keepsIslandOpen(rig.island));
}
BENCHMARK(keepsIslandOpenNotOwner)->Unit(benchmark::kNanosecond);

void keepsIslandOpenShelfClosed(benchmark::State& state)
{
    Rig rig(std::make_shared<FakeDragProbe>());
    for (auto _ : state)
        benchmark::DoNotOptimize(rig.runtime->keepsIslandOpen(rig.island));
}
BENCHMARK(keepsIslandOpenShelfClosed)->Unit(benchmark::kNanosecond);


// The owner of the shown panel looks at the pointer its frame read.
void keepsIslandOpenOwner(benchmark::State& state)
{
    Rig rig(std::make_shared<FakeDragProbe>());
    rig.runtime->open(&rig.island);
    for (auto _ : state)
        benchmark::DoNotOptimize(rig.runtime->keepsIslandOpen(rig.island));
}
BENCHMARK(keepsIslandOpenOwner)->Unit(benchmark::kNanosecond);

}

int main(int argc, char** argv)
{
    testsupport::XvfbServer server;
    if (!server.running()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
