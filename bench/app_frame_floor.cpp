// The least a repaint of the island can cost: a frameless translucent panel the island's size under a
// private Xvfb, with a root view and one view in it as the island has, that repaints a 60 x 40 point
// rectangle from a kept picture at the island's frame rates (closed idle 10 a second, open idle 15, and
// a running session's label adding some 17 more to the closed island's 10). Nothing of ours runs: what it
// costs is Qt's repaint round trip, the event loop and the kernel, which no change of ours inside Qt's
// path can beat. Compare bench_app_idle's states with these figures.
//
// BM_PutFloor does the same through the way the island shows its moving pieces, past Qt's repaint: each
// frame puts the picture on the window (WindowPixels) and sends it, on the frame driver's schedule of the
// closed island: 10 frames a second, and with a running session the label's 0.28 s slide at 60 frames a
// second as its stopwatch ticks each second. Nothing is drawn: what it costs is the timer, the event loop,
// one write to the display and the kernel, the least any frame on that schedule costs.
//
//     build/bench/bench_app_frame_floor [--benchmark_filter=...]
//
// TARNLIGHT_BENCH_SECONDS sets each rate's measuring window (default 10 s). Counters: CPU of one core
// (all threads), the main thread's wake-ups (voluntary switches) and paints a second.

#include "platform/WindowPixels.h"
#include "support/XvfbServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <sys/resource.h>

namespace {

constexpr int screenWidth = 1512;
constexpr int screenHeight = 982;

double cpuSeconds(int who)
{
    rusage usage {};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long wakeups()
{
    rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

class View final : public QWidget {
public:
    explicit View(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TranslucentBackground);
    }

    QImage kept;
    QRect area;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(area.topLeft(), kept);
        ++paints;
    }
};

struct Floor {
    testsupport::XvfbServer xvfb { std::to_string(screenWidth) + "x" + std::to_string(screenHeight) + "x24" };
    std::unique_ptr<QApplication> app;
    std::unique_ptr<QWidget> panel;
    View* view = nullptr;

    Floor()
    {
        qputenv("QT_QPA_PLATFORM", "xcb");
        static int argc = 1;
        static char name[] = "bench_app_frame_floor";
        static char* argv[] = { name, nullptr };
        app = std::make_unique<QApplication>(argc, argv);
        // The island's panel: the screen's width, 64 points shorter than it, hanging from the top.
        panel = std::make_unique<QWidget>(
            nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
        panel->setAttribute(Qt::WA_TranslucentBackground);
        panel->setAttribute(Qt::WA_ShowWithoutActivating);
        panel->setGeometry(0, 0, screenWidth, screenHeight - 64);
        auto* root = new QWidget(panel.get());
        root->setAttribute(Qt::WA_TranslucentBackground);
        root->setGeometry(panel->rect());
        view = new View(root);
        view->setGeometry(panel->rect());
        view->area = QRect(screenWidth / 2 - 30, 4, 60, 40);
        const double dpr = view->devicePixelRatioF();
        view->kept = QImage(view->area.size() * dpr, QImage::Format_ARGB32_Premultiplied);
        view->kept.setDevicePixelRatio(dpr);
        view->kept.fill(Qt::black);
        panel->show();
    }

    // Runs the event loop for `seconds`, repainting at `rate`; a pixel of the kept picture changes each
    // time, as a moving piece's would.
    void run(double rate, double seconds)
    {
        QTimer frames;
        frames.setTimerType(Qt::PreciseTimer);
        int n = 0;
        QObject::connect(&frames, &QTimer::timeout, view, [this, &n] {
            view->kept.setPixel(n % view->kept.width(), 0, qRgba(n & 0xFF, 0, 0, 0xFF));
            ++n;
            view->update(view->area);
        });
        frames.start(int(1000 / rate));
        QEventLoop loop;
        QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
        loop.exec();
    }

    // Runs the event loop for `seconds`, putting the kept picture on the window at each instant of the
    // closed island's schedule: a grid of 10 frames a second and, when `slide`, 60 a second over the first
    // 0.28 s of each second. Returns the frames put.
    int runPuts(bool slide, double seconds)
    {
        if (!pixels)
            pixels = WindowPixels::x11(*view);
        if (!pixels)
            return 0;
        QElapsedTimer clock;
        clock.start();
        auto nextInstant = [slide](double now) {
            const double second = std::floor(now);
            const double into = now - second;
            const double slow = (std::floor(into * 10 + 1e-3) + 1) / 10;
            if (!slide)
                return second + slow;
            const double fast = (std::floor(into * 60 + 1e-3) + 1) / 60;
            return second + (fast < 0.28 ? fast : slow);
        };
        QTimer frames;
        frames.setTimerType(Qt::PreciseTimer);
        frames.setSingleShot(true);
        int n = 0;
        auto arm = [&] {
            const double now = double(clock.nsecsElapsed()) / 1e9;
            frames.start(std::max(0, int(std::ceil((nextInstant(now) - now) * 1000))));
        };
        QObject::connect(&frames, &QTimer::timeout, view, [&] {
            arm();
            view->kept.setPixel(n % view->kept.width(), 0, qRgba(n & 0xFF, 0, 0, 0xFF));
            if (pixels->put(view->area, view->kept))
                ++n;
            pixels->send();
        });
        arm();
        QEventLoop loop;
        QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
        loop.exec();
        return n;
    }

    std::unique_ptr<WindowPixels> pixels;
};

Floor& theFloor()
{
    static Floor floor;
    return floor;
}

void BM_RepaintFloor(benchmark::State& state)
{
    const char* text = std::getenv("TARNLIGHT_BENCH_SECONDS");
    const double seconds = text && std::atof(text) > 0 ? std::atof(text) : 10;
    const double rate = double(state.range(0));
    Floor& f = theFloor();
    if (!f.xvfb.running()) {
        state.SkipWithError("no Xvfb");
        return;
    }
    // Settles the panel at the rate before the window opens.
    f.run(rate, 2);
    for (auto _ : state) {
        const int paints = f.view->paints;
        const long woke = wakeups();
        const double cpu = cpuSeconds(RUSAGE_SELF);
        QElapsedTimer wall;
        wall.start();
        f.run(rate, seconds);
        const double elapsed = double(wall.nsecsElapsed()) / 1e9;
        state.SetIterationTime(elapsed);
        state.counters["cpu_pct"] = (cpuSeconds(RUSAGE_SELF) - cpu) / elapsed * 100;
        state.counters["main_wakeups_s"] = double(wakeups() - woke) / elapsed;
        state.counters["paints_s"] = double(f.view->paints - paints) / elapsed;
    }
}

// Argument 0: the closed island idling; 1: with one running session.
void BM_PutFloor(benchmark::State& state)
{
    const char* text = std::getenv("TARNLIGHT_BENCH_SECONDS");
    const double seconds = text && std::atof(text) > 0 ? std::atof(text) : 10;
    const bool slide = state.range(0) == 1;
    Floor& f = theFloor();
    if (!f.xvfb.running()) {
        state.SkipWithError("no Xvfb");
        return;
    }
    // Settles the panel, painted once the ordinary way, before the window opens.
    f.run(10, 1);
    if (f.runPuts(slide, 1) == 0) {
        state.SkipWithError("the window takes no pixels put on it");
        return;
    }
    for (auto _ : state) {
        const long woke = wakeups();
        const double cpu = cpuSeconds(RUSAGE_SELF);
        QElapsedTimer wall;
        wall.start();
        const int puts = f.runPuts(slide, seconds);
        const double elapsed = double(wall.nsecsElapsed()) / 1e9;
        state.SetIterationTime(elapsed);
        state.counters["cpu_pct"] = (cpuSeconds(RUSAGE_SELF) - cpu) / elapsed * 100;
        state.counters["main_wakeups_s"] = double(wakeups() - woke) / elapsed;
        state.counters["puts_s"] = double(puts) / elapsed;
    }
}

} // namespace

BENCHMARK(BM_PutFloor)->Arg(0)->Arg(1)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_RepaintFloor)->Arg(10)->Arg(15)->Arg(27)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
