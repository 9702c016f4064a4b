/*
 * Times the drawing of a closed island's notice row, and the calculation of the closed rectangle
 * while a notice widens it. Bench builds a controller on a clock that stands still and puts a
 * ready-made notice state into IslandNotices with follow, so no notice has to arrive first. The
 * two drawing benchmarks share noticeFrame; the rectangle benchmark swaps the resting widening for
 * a running one. Since the clock never moves, every pass works on the same moment of the
 * animation.
 */
#include "BenchNotch.h"
#include "foundation/InputLog.h"
#include "foundation/Prefs.h"
#include "island/IslandLayout.h"
#include "island/IslandController.h"
#include "island/IslandGeometry.h"
#include "island/IslandNotices.h"
#include "island/NoticeDrawing.h"
#include "island/PagelessSources.h"
#include "platform/NotificationCenter.h"
#include "platform/PointerSource.h"
#include "platform/QPainterSurface.h"
#include "platform/UserDefaults.h"
#include "support/QuietOwners.h"

#include <QApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdlib>

namespace {

// A closed island on a 1512 × 982 screen showing a notice mid-entrance: badge, ring, glyph and both
// lines all animating.
struct Bench {
    QTemporaryDir dir;
    UserDefaults defaults { dir.filePath(QStringLiteral("defaults.json")).toStdString() };
    NotificationCenter center;
    Prefs prefs { defaults, center };
    InputLogPlace logPlace { dir.path().toStdString() };
    // The controller's clock reads this field through a lambda that captures Bench. It is declared
    // before island and so outlives it.
    double uptime = 100;
    std::unique_ptr<IslandController> island;

    explicit Bench(NoticeTone tone, const QString& agent)
    {
        qputenv("TARNLIGHT_DATA_ROOT", dir.filePath(QStringLiteral("data")).toUtf8());
        IslandController::Environment env;
        env.defaults = &defaults;
        env.center = &center;
        env.prefs = &prefs;
        env.environment = [](const char*) { return std::optional<std::string>(); };
        env.uptime = [this] { return uptime; };
        env.pointer = std::make_shared<FakePointerSource>();
        env.inputLogPlace = &logPlace;
        env.layout = std::make_shared<IslandLayout>(std::make_shared<PagelessLayoutSources>());
        env.geometry = std::make_shared<IslandGeometry>(std::make_shared<PagelessGeometrySources>());
        NotchScreen notch = benchLaptopNotch();
        testsupport::giveQuietOwners(env);
        island = std::make_unique<IslandController>(notch, nullptr, env);
        // Widening rests at 1, so the island already has its full notice width, while presentedAt
        // 99.6 against the clock's 100 puts the notice's entrance 0.4 s in.
        island->notices().follow(*island,
            { .notice = Notice { .id = QStringLiteral("bench"),
                  .tone = tone,
                  .agent = agent,
                  .title = QStringLiteral("tarnlight"),
                  .status = QStringLiteral("完成了"),
                  .count = 3 },
                .widening = Tween::resting(1),
                .presentedAt = 99.6 });
    }
};

// One frame of the notice row at 2×, the glyph and the lines still moving.
void noticeFrame(benchmark::State& state, NoticeTone tone, const QString& agent)
{
    Bench bench(tone, agent);
    // Measured once, before the loop: with clock and notice unchanged, the rectangle holds for
    // every pass.
    RectF island = bench.island->geometry().collapsedRect(*bench.island);
    QImage image(1512 * 2, 918 * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    // Cleared only once, so the loop times the painter's setup and the drawing but no fill; later
    // passes paint over earlier ones.
    image.fill(Qt::transparent);
    for (auto _ : state) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setClipRect(QRectF(island.x, 918 - island.maxY(), island.width, island.height));
        QPainterSurface surface(painter, 918);
        NoticeDrawing::drawNotice(*bench.island, surface, island, false);
    }
}

void BM_NoticeFrameDone(benchmark::State& state)
{
    noticeFrame(state, NoticeTone::done, QStringLiteral("claude"));
}
BENCHMARK(BM_NoticeFrameDone)->Unit(benchmark::kMicrosecond);

// Differs from BM_NoticeFrameDone only in tone and agent, so a gap between the two results comes
// from how those are drawn.
void BM_NoticeFrameSymbol(benchmark::State& state)
{
    noticeFrame(state, NoticeTone::message, QStringLiteral("wechat"));
}
BENCHMARK(BM_NoticeFrameSymbol)->Unit(benchmark::kMicrosecond);

// The closed island's rectangle, asked several times a frame, while a notice widens it.
void BM_CollapsedRectWithNotice(benchmark::State& state)
{
    Bench bench(NoticeTone::done, QStringLiteral("claude"));
    // Starts from a copy of the state Bench set, so the notice and its start time stay and only
    // the widening changes.
    IslandNotices::NoticeState widening = bench.island->notices().state();
    // At clock 100 this tween is 0.2 s into its 0.62 s, about a third of the way, so the rectangle
    // is worked out from a moving width and not from a resting one.
    widening.widening = Tween { .from = 0, .to = 1, .start = 99.8, .duration = 0.62, .springy = true };
    bench.island->notices().follow(*bench.island, widening);
    for (auto _ : state)
        benchmark::DoNotOptimize(bench.island->geometry().collapsedRect(*bench.island));
}
BENCHMARK(BM_CollapsedRectWithNotice)->Unit(benchmark::kMicrosecond);

}

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    // Takes the benchmark flags out of argv, after QApplication has taken out those meant for Qt.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
