// What one frame of the promo film costs on the program's own island: the grab of the island view, and
// the whole step the film takes per frame (shot applied, island stepped, grabbed, composed).
//
// The island is the one `tarnlight` builds, launched in a private home on the offscreen platform, with
// the film's demo sessions and quota readings. The film's steps run as PromoFilm::play runs them, without
// the encoder. The screen is one of 1920 × 1080 points; TARNLIGHT_BENCH_PROMO_SCALE=2 gives it a backing
// scale of 2, where every grab has four times the pixels. TARNLIGHT_BENCH_PROMO_PNG=<folder> saves the
// grabbed plates and composed frames to look at.

#include "app/AppDelegate.h"
#include "app/InstanceChannel.h"
#include "app/ProgramIsland.h"
#include "devtools/PromoCapture.h"
#include "devtools/PromoFilm.h"
#include "devtools/PromoIslandAdapter.h"
#include "island/IslandController.h"
#include "island/PromoClock.h"
#include "records/AgentSession.h"
#include "records/JsonFile.h"
#include "records/MonotonicClock.h"
#include "records/SessionPaths.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void turn(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
}

// The private home, made before the application object, as the program-level tests make theirs.
testsupport::TempDir& home()
{
    static testsupport::TempDir dir;
    return dir;
}

void makeHome()
{
    const std::string root = home().path();
    for (const char* folder : { "home", "config", "share", "cache", "data/sessions", "runtime" })
        QDir().mkpath(QString::fromStdString(root + "/" + folder));
    ::chmod((root + "/data").c_str(), 0700);
    ::chmod((root + "/runtime").c_str(), 0700);
    setenv("HOME", (root + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root + "/runtime").c_str(), 1);
    setenv("TARNLIGHT_DATA_ROOT", (root + "/data").c_str(), 1);
    setenv("TARNLIGHT_QUIET", "1", 1);
    // Promo mode is switched on only once the island has started: its start would film and end the process.
    unsetenv("TARNLIGHT_PROMO");
}

// The film's demo sessions; this process stands in for their agents.
void writeDemoSession(const std::string& id, SessionState state, const std::string& detail)
{
    AgentSession s;
    s.id = id;
    s.agent = "claude";
    s.pid = ::getpid();
    s.cwd = "/home/demo/demo-app";
    s.state = state;
    s.detail = detail;
    s.prompt = "Refactor auth module";
    s.updated = double(std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count());
    writeJSON(s, SessionPaths::file(SessionPaths::sessions(), s.id));
}

// The program, launched, with its island readied and settled for filming as PromoFilm::play does it.
struct FilmRun {
    InstanceChannel channel;
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<PromoIslandAdapter> stage;
    PromoFilm film;
    PromoClock& clock = PromoClock::shared();
    int nextFrame = 0;
    QString pictures = qEnvironmentVariable("TARNLIGHT_BENCH_PROMO_PNG");

    FilmRun()
    {
        writeDemoSession("demo-run", SessionState::running, "Refactor auth module");
        writeDemoSession("demo-wait", SessionState::waiting, "Edit config.py");
        writeDemoSession("demo-done", SessionState::done, "Add tests");

        ProgramIsland::installWidgetFamilies();
        AppDelegate::Environment env = ProgramIsland::delegateEnvironment();
        env.enforce = [](const SingleInstance::Launch&, InstanceChannel*) { return SingleInstance::Outcome::goOn; };
        env.updates = nullptr;
        env.installUrlHandler = nullptr;
        delegate = std::make_unique<AppDelegate>(std::move(env));
        if (!delegate->willFinishLaunching({}, &channel) || (delegate->didFinishLaunching(), !delegate->island()))
            std::abort();
        // The island lays itself out and draws its first frames.
        turn(300);

        // From here on the program runs in promo mode: the store shows the demo sessions.
        setenv("TARNLIGHT_PROMO", "1", 1);
        IslandController& c = *delegate->island();
        PromoCapture& capture = PromoCapture::shared();
        capture.island = &c;
        capture.applyPromoQuota(false);
        turn(200);

        // As DevTools::startPromo and PromoFilm::play start a film.
        clock.suppressLive = true;
        clock.begin(monotonicNow());
        clock.film = 0;
        clock.active = true;
        stage = std::make_unique<PromoIslandAdapter>(c, 0);
        film.setIsland(stage.get());
        stage->prepare();
        stage->styleChrome(IslandStyle::classic, false, true, true, stage->backingScale());
        stage->resetUsageFocus();
        film.applyLayout(0);
        stage->forceCatState(CatState::fishing, stage->time() + 1000);
        stage->setChromeCat(CatState::fishing);
        film.lastCat = CatState::fishing;
        for (int i = 0; i < 48; ++i)
            step();
        film.lockScale();
    }

    void step()
    {
        clock.step();
        stage->advance();
    }

    static FilmRun& shared()
    {
        static FilmRun run;
        return run;
    }

    // One film frame as play makes it, the encoder left out; the grab's own time.
    double frame(int i)
    {
        const double t = i / PromoFilm::fps;
        clock.film = t;
        film.apply(t);
        step();
        RectF plate;
        const auto start = Clock::now();
        std::optional<QImage> image = stage->grab(plate);
        const double grabMs = msSince(start);
        if (image && !image->isNull())
            film.render(*image, plate, t, PromoFilm::shotScript()[PromoFilm::shotIndexAt(t)], stage->currentIsland());
        if (!pictures.isEmpty() && image && i % 150 == 0) {
            image->save(pictures + QString::asprintf("/grab_%04d.png", i));
            film.frame().save(pictures + QString::asprintf("/frame_%04d.png", i));
        }
        return grabMs;
    }
};

}

// The whole film, frame after frame as play makes them: each iteration is one frame (shot applied,
// island stepped, grabbed, composed). grab_ms is the grab's mean, grab_max_ms its worst.
static void BM_FilmFrame(benchmark::State& state)
{
    FilmRun& run = FilmRun::shared();
    double grabTotal = 0, grabMax = 0;
    int over = 0;
    for (auto _ : state) {
        const double grab = run.frame(run.nextFrame % PromoFilm::standardFrames);
        ++run.nextFrame;
        grabTotal += grab;
        grabMax = std::max(grabMax, grab);
        over += grab > 10 ? 1 : 0;
    }
    state.counters["grab_ms"] = grabTotal / double(state.iterations());
    state.counters["grab_max_ms"] = grabMax;
    state.counters["grabs_over_10ms"] = over;
    state.counters["scale"] = run.stage->backingScale();
}
BENCHMARK(BM_FilmFrame)->Iterations(PromoFilm::standardFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

// One grab of the island held at a shot: the open island in each of the film's three layouts (shots at
// 2.0, 7.1 and 13.65 s) and at the approval (17.05 s), the closed one (0.7 s) and the closed one with the
// volume display (21.25 s). Between grabs the island takes one film step, untimed, so no picture is
// grabbed twice.
static void BM_GrabAtShot(benchmark::State& state)
{
    FilmRun& run = FilmRun::shared();
    const double t = double(state.range(0)) / 100;
    // A second into the shot: the island has opened, closed or shown its display.
    for (int i = 0; i < 60; ++i) {
        run.film.apply(t + i / PromoFilm::fps);
        run.step();
    }
    RectF plate;
    for (auto _ : state) {
        state.PauseTiming();
        run.film.apply(t + 1);
        run.step();
        state.ResumeTiming();
        std::optional<QImage> image = run.stage->grab(plate);
        benchmark::DoNotOptimize(image);
    }
    state.counters["plate_w"] = plate.width;
    state.counters["plate_h"] = plate.height;
    state.counters["scale"] = run.stage->backingScale();
    if (!run.pictures.isEmpty()) {
        if (std::optional<QImage> image = run.stage->grab(plate))
            image->save(run.pictures + QString::asprintf("/shot_%d.png", int(state.range(0))));
    }
}
BENCHMARK(BM_GrabAtShot)
    ->Arg(70)
    ->Arg(200)
    ->Arg(710)
    ->Arg(1365)
    ->Arg(1705)
    ->Arg(2125)
    ->Iterations(120)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The offscreen platform's screen: 1920 × 1080 points at the asked backing scale.
static void offscreenScreen()
{
    const int scale = std::clamp(qEnvironmentVariableIntValue("TARNLIGHT_BENCH_PROMO_SCALE"), 1, 3);
    const std::string config = home().file("screens.json");
    home().write("screens.json",
        "{\"screens\": [{\"name\": \"bench\", \"x\": 0, \"y\": 0, \"width\": " + std::to_string(1920 * scale)
            + ", \"height\": " + std::to_string(1080 * scale)
            + ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": " + std::to_string(scale) + "}]}");
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).c_str(), 1);
}

int main(int argc, char** argv)
{
    makeHome();
    offscreenScreen();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("tarnlight"));
    app.setQuitOnLastWindowClosed(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The islands' windows and layers are not taken down one by one, as the film leaves them.
    std::error_code ec;
    std::filesystem::remove_all(home().path(), ec);
    std::fflush(nullptr);
    ::_exit(0);
}
