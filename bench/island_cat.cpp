#include "BenchNotch.h"
#include "cat/CatLabel.h"
#include "cat/CatRig.h"
#include "foundation/InputLog.h"
#include "foundation/Prefs.h"
#include "foundation/TextMeasure.h"
#include "island/IslandLayout.h"
#include "island/IslandCat.h"
#include "island/IslandChromeDriver.h"
#include "island/IslandController.h"
#include "island/PagelessSources.h"
#include "platform/NotificationCenter.h"
#include "platform/PointerSource.h"
#include "platform/UserDefaults.h"
#include "platform/layers/MediaClock.h"
#include "sessions/SessionStore.h"
#include "island/PagelessSources.h"
#include "support/NoSessionArea.h"
#include "support/QuietChrome.h"
#include "support/QuietOwners.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>

namespace {

// A store holding the sessions the benchmark puts in.
class RowServices final : public IslandServiceFactory {
public:
    std::vector<AgentSession> rows;
    std::shared_ptr<SessionStore> makeStore() override
    {
        SessionStore::Environment env;
        env.now = [] { return 0.0; };
        env.liveRows = [this](double) { return rows; };
        env.agentOn = [](AgentID) { return true; };
        env.promoOn = [] { return false; };
        env.processGone = [](std::int32_t) { return false; };
        env.rejectionReason = [] { return QString(); };
        return std::make_shared<SessionStore>(env);
    }
};

class QuietSources final : public IslandCatSources {
public:
    double wall = 1'700'000'000;
    double wallNow() override { return wall; }
    int localHour(double) override { return 12; }
    bool reduceMotion() override { return false; }
};

struct Bench {
    std::shared_ptr<layers::ManualMediaClock> clock = std::make_shared<layers::ManualMediaClock>(100);
    layers::ScopedMediaClock scope { clock };
    QTemporaryDir dir;
    UserDefaults defaults { dir.filePath(QStringLiteral("defaults.json")).toStdString() };
    NotificationCenter center;
    Prefs prefs { defaults, center };
    InputLogPlace logPlace { dir.path().toStdString() };
    std::shared_ptr<RowServices> services = std::make_shared<RowServices>();
    std::shared_ptr<QuietSources> sources = std::make_shared<QuietSources>();
    std::shared_ptr<IslandCat> cat = std::make_shared<IslandCat>(sources);
    // The real chrome, which carries the notch cat and its label.
    std::shared_ptr<IslandChromeDriver> chrome = testsupport::quietChrome(&center);
    std::shared_ptr<testsupport::NoSessionArea> area = std::make_shared<testsupport::NoSessionArea>();
    std::unique_ptr<IslandController> island;

    explicit Bench(int sessions)
    {
        qputenv("TARNLIGHT_DATA_ROOT", dir.filePath(QStringLiteral("data")).toUtf8());
        for (int i = 0; i < sessions; ++i) {
            AgentSession s;
            s.id = "s" + std::to_string(i);
            s.agent = i % 2 ? "claude" : "codex";
            s.cwd = "/home/me/project" + std::to_string(i);
            s.state = i < 2 ? SessionState::running : SessionState::idle;
            s.turnStarted = sources->wall - 90 - i;
            services->rows.push_back(s);
        }
        IslandController::Environment env;
        env.defaults = &defaults;
        env.center = &center;
        env.prefs = &prefs;
        env.environment = [](const char*) { return std::optional<std::string>(); };
        env.pointer = std::make_shared<FakePointerSource>();
        env.inputLogPlace = &logPlace;
        env.geometry = std::make_shared<IslandGeometry>(std::make_shared<PagelessGeometrySources>());
        env.layout = std::make_shared<IslandLayout>(std::make_shared<PagelessLayoutSources>());
        env.sessions = area;
        env.services = services;
        env.cat = cat;
        env.chrome = chrome;
        NotchScreen notch = benchLaptopNotch();
        testsupport::giveQuietOwners(env);
        island = std::make_unique<IslandController>(notch, nullptr, env);
        // The classic look with the cat on, at 2×.
        chrome->apply(*island, IslandStyle::classic, false, true, true, 2);
        island->services().store->reloadSessions();
        // Primed: the first full step applied a state.
        cat->stepPet(*island, 1000);
    }
};

// A frame between full steps while two sessions run: the label's clock text is built and compared, and
// the label is rebuilt only when the second changes (once a second here, as on screen).
void BM_StepPetBetweenFullSteps(benchmark::State& state)
{
    Bench b(2);
    // Island time stays short of the next full step; the wall clock runs on.
    const double now = 1000.25;
    for (auto _ : state) {
        b.sources->wall += 1.0 / 60;
        b.cat->stepPet(*b.island, now);
    }
}
BENCHMARK(BM_StepPetBetweenFullSteps)->Unit(benchmark::kMicrosecond);

// The full mood step with 50 sessions in the store, two of them running.
void BM_StepPetFullWith50Sessions(benchmark::State& state)
{
    Bench b(50);
    double now = 1000;
    for (auto _ : state) {
        now += 0.5;
        b.cat->stepPet(*b.island, now);
    }
    state.counters["sessions"] = double(b.island->services().store->sessions().size());
}
BENCHMARK(BM_StepPetFullWith50Sessions)->Unit(benchmark::kMicrosecond);

// The pointer-follow step, per frame, with the pointer near a fishing cat.
void BM_StepCatFollow(benchmark::State& state)
{
    Bench b(0);
    b.chrome->setCatState(*b.island, CatState::fishing, false);
    double now = 1000;
    double x = 560;
    for (auto _ : state) {
        now += 1.0 / 60;
        x = x > 700 ? 560 : x + 1;
        b.cat->stepCatFollow(*b.island, { x, 900 }, now);
    }
}
BENCHMARK(BM_StepCatFollow)->Unit(benchmark::kMicrosecond);

// The closed island's label width, asked many times a frame: measured only when the text changes. The
// counter is how many texts the measuring cache saw over all iterations.
void BM_CatLabelWidth(benchmark::State& state)
{
    Bench b(2);
    b.cat->showState(*b.island, CatState::working);
    TextCaches::clear();
    for (auto _ : state) {
        b.sources->wall += 0.01;
        benchmark::DoNotOptimize(b.cat->catLabelWidth(*b.island));
    }
    state.counters["measured"] = double(TextCaches::measuredCount());
}
BENCHMARK(BM_CatLabelWidth)->Unit(benchmark::kMicrosecond);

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
