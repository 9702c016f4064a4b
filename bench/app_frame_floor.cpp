// The least a repaint of the island can cost: a frameless translucent panel the island's size under a
// private Xvfb, with a root view and one view in it as the island has, that repaints a 60 x 40 point
// rectangle from a kept picture at the island's frame rates (closed idle 10 a second, open idle 15, and
// a running session's label adding some 17 more to the closed island's 10). Nothing of ours runs: what it
// costs is Qt's repaint round trip, the event loop and the kernel, which no change of ours inside Qt's
// path can beat. Compare bench_app_idle's states with these figures.
//
//     build/bench/bench_app_frame_floor [--benchmark_filter=...]
//
// TARNLIGHT_BENCH_SECONDS sets each rate's measuring window (default 10 s). Counters: CPU of one core
// (all threads), the main thread's wake-ups (voluntary switches) and paints a second.

#include "support/XvfbServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <benchmark/benchmark.h>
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

} // namespace

BENCHMARK(BM_RepaintFloor)->Arg(10)->Arg(15)->Arg(27)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
