/*
 * Times IslandBand's activity routing, first with a new sample due on each step and then with none
 * due. BusySources feeds the band fixed candidates, and Bench ties that band to a controller whose
 * uptime is a plain number the benchmarks move. Each timed step routes the activities and then
 * asks the band for the texts, width and paint key that follow from them.
 */
#include "BenchNotch.h"
#include "foundation/InputLog.h"
#include "foundation/L10n.h"
#include "foundation/Prefs.h"
#include "island/IslandLayout.h"
#include "island/IslandActivityPrefs.h"
#include "island/IslandBand.h"
#include "island/IslandController.h"
#include "island/PagelessSources.h"
#include "platform/NotificationCenter.h"
#include "platform/PointerSource.h"
#include "platform/UserDefaults.h"
#include "records/AgentSession.h"
#include "support/QuietOwners.h"
#include "widgets/music/NowPlayingSource.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>

namespace {

// Hands out the same playing record on each call, so the revision can stay at 0.
class PlayingMusic final : public NowPlayingSource {
public:
    std::optional<MusicChoice> current() override
    {
        NowPlaying record;
        record.title = QStringLiteral("A Song With A Rather Long Title");
        record.state = PlayState::playing;
        return MusicChoice { MusicPlayerID::spotify, record };
    }
    bool isPlaying() const override { return true; }
    qint64 revision() const override { return 0; }
    QImage icon(MusicPlayerID) override { return {}; }
    void activate(MusicPlayerID) override { }
};

// Eight sessions, three running (one thinking), a pomodoro, music: every candidate present.
class BusySources final : public LoneBandSources {
public:
    // Not owned, and null until Bench's constructor sets it. activityPrefs() dereferences it
    // without a check, so it must be set before the band first asks.
    IslandActivityPrefs* prefs = nullptr;
    PlayingMusic playing;
    std::vector<AgentSession> list;

    BusySources()
    {
        for (int i = 0; i < 8; ++i) {
            AgentSession s;
            s.id = "session-" + std::to_string(i);
            s.agent = i % 2 ? "claude" : "codex";
            s.state = i < 3 ? SessionState::running : SessionState::idle;
            s.turnStarted = 10;
            // Sessions 0 and 1 run with a tool name. Session 2 runs without one, which makes it
            // the thinking one. The idle sessions 3 to 7 carry a tool name too.
            if (i != 2)
                s.toolName = "Bash";
            list.push_back(s);
        }
    }
    IslandActivityPrefs& activityPrefs() override { return *prefs; }
    // Bench does not order the panel front, so the band is simply told that it is visible.
    bool windowVisible(IslandController&) override { return true; }
    std::optional<QString> pomodoroClock() override { return QStringLiteral("12:34"); }
    NowPlayingSource* music() override { return &playing; }
    // Returned by value: each call copies eight sessions and their strings, a cost that counts
    // towards the step that asks.
    std::vector<AgentSession> sessions(IslandController&) override { return list; }
};

// The environment holds raw pointers to members and a lambda that captures this, so a Bench has to
// stay where it was built.
struct Bench {
    QTemporaryDir dir;
    UserDefaults defaults { dir.filePath(QStringLiteral("defaults.json")).toStdString() };
    NotificationCenter center;
    Prefs prefs { defaults, center };
    InputLogPlace logPlace { dir.path().toStdString() };
    IslandActivityPrefs activityPrefs { defaults };
    std::shared_ptr<BusySources> sources = std::make_shared<BusySources>();
    std::shared_ptr<IslandBand> band = std::make_shared<IslandBand>(sources);
    std::unique_ptr<IslandController> island;
    double now = 1000;

    Bench()
    {
        qputenv("TARNLIGHT_DATA_ROOT", dir.filePath(QStringLiteral("data")).toUtf8());
        sources->prefs = &activityPrefs;
        // These choices go into a store in a fresh temporary directory, so settings saved on the
        // machine do not alter which activity lands where. Music keeps its default placement.
        activityPrefs.setPlacement(IslandActivityKind::pomodoro, IslandActivityPlacement::main);
        activityPrefs.setPlacement(IslandActivityKind::agent, IslandActivityPlacement::satellite);
        activityPrefs.setPlacement(IslandActivityKind::thinking, IslandActivityPlacement::satellite);
        IslandController::Environment env;
        env.defaults = &defaults;
        env.center = &center;
        env.prefs = &prefs;
        env.environment = [](const char*) { return std::optional<std::string>(); };
        env.pointer = std::make_shared<FakePointerSource>();
        env.inputLogPlace = &logPlace;
        env.geometry = std::make_shared<IslandGeometry>(std::make_shared<PagelessGeometrySources>());
        env.layout = std::make_shared<IslandLayout>(std::make_shared<PagelessLayoutSources>());
        // Reads the member at each call, so advancing now moves the controller's clock as well.
        env.uptime = [this] { return now; };
        env.band = band;
        NotchScreen notch = benchLaptopNotch();
        testsupport::giveQuietOwners(env);
        island = std::make_unique<IslandController>(notch, nullptr, env);
    }

    void answers(IslandController& c)
    {
        benchmark::DoNotOptimize(band->activityRightText(c));
        benchmark::DoNotOptimize(band->activityRightWidth(c));
        benchmark::DoNotOptimize(band->activitySuppressesCatLabel(c));
        benchmark::DoNotOptimize(band->activityPaintKey(c));
    }
};

// A routing step that samples (every candidate collected, ordered and placed) with the four answers
// the frame asks of the text beside the notch.
void BM_RoutingStepSampling(benchmark::State& state)
{
    Bench b;
    IslandController& c = *b.island;
    for (auto _ : state) {
        // Only samples every time while the band's sampling interval is at most 0.25, just as the
        // other benchmark needs it to be longer than 0.1. A changed interval outside that range
        // would make one of them time the wrong path without any error. Quarters are exact in
        // binary, so 1000, 1000.25, 1000.5 gather no rounding.
        b.now += 0.25;
        b.band->updateActivityRouting(c, b.now);
        b.answers(c);
    }
}
BENCHMARK(BM_RoutingStepSampling)->Unit(benchmark::kMicrosecond);

// The common frame: the sample not yet due, only the foreground configuration and the answers.
void BM_RoutingStepBetweenSamples(benchmark::State& state)
{
    Bench b;
    IslandController& c = *b.island;
    // Takes the first sample at 1000, outside the timing. The loop then asks for 1000.1 each time
    // and leaves now alone, so the next sample never comes due however many iterations run.
    b.band->updateActivityRouting(c, b.now);
    for (auto _ : state) {
        b.band->updateActivityRouting(c, b.now + 0.1);
        b.answers(c);
    }
}
BENCHMARK(BM_RoutingStepBetweenSamples)->Unit(benchmark::kMicrosecond);

}

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    // Fixes the language before any text is built, so text widths do not vary with the machine's
    // locale.
    L10n::set(AppLanguage::en);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
