/*
 * Measures how long one geometry report takes to build and write for a crowded open island. The
 * benchmark first creates a controller with its own geometry sources, then writes widget frames,
 * grid positions and session rows straight into its layout result through the test edit helpers.
 * Only the publish call is timed; all the setup happens once, before the loop.
 */
#include "devtools/GeometryReport.h"
#include "island/IslandLayout.h"
#include "island/IslandFixture.h"
#include "island/IslandGeometry.h"
#include "support/TempDir.h"
#include "support/WidgetAreaEdits.h"

#include <QApplication>
#include <benchmark/benchmark.h>

// The geometry report is rebuilt and rewritten at least once a second on the main thread in developer
// mode: an open island with twelve widgets and twenty session rows.

namespace {

class OpenGeometry final : public IslandGeometrySources {
public:
    bool detailPageActive(IslandController&) override { return false; }
};

} // namespace

static void BM_GeometryReportTwentySessionsTwelveWidgets(benchmark::State& state)
{
    IslandFixture f;
    f.environment["BRIGHTMOOR_DEBUG"] = "1";
    IslandController::Environment parts = f.env();
    // Set before the controller is created from these parts, so that it starts with this geometry.
    parts.geometry = std::make_shared<IslandGeometry>(std::make_shared<OpenGeometry>());
    auto c = f.island(parts);
    c->open().snapTo(1);
    c->open().requestOpen(c->open().openIntent(), c->now());
    const WidgetKind kinds[] = { WidgetKind::clock, WidgetKind::battery, WidgetKind::music, WidgetKind::weather,
        WidgetKind::notes, WidgetKind::pomodoro, WidgetKind::todo, WidgetKind::system, WidgetKind::usage,
        WidgetKind::photos, WidgetKind::cat, WidgetKind::terminals };
    int i = 0;
    for (WidgetKind kind : kinds) {
        // Four widgets to a row: i = 5 (pomodoro) gives column 1, row 1, so the frame starts at
        // 172, 136.
        const RectF frame { 22.0 + (i % 4) * 150, 40.0 + (i / 4) * 96, 140, 88 };
        testsupport::resultEdit(*c)->frames[kind] = frame;
        {
            auto frames = testsupport::framesEdit(*c);
            DampedRect& shown = (*frames)[kind];
            // The damped rectangle gets the same numbers as the target frame, so shown and
            // laid-out places agree.
            shown.x.value = frame.minX();
            shown.y.value = frame.minY();
            shown.w.value = frame.width;
            shown.h.value = frame.height;
        }
        testsupport::resultEdit(*c)->placements[kind] = Placement::body;
        // Steps of 3 and 2 cells: twelve widgets fill 12 columns and 6 rows, matching editCols and
        // usedRows below.
        testsupport::resultEdit(*c)->positions[kind] = GridPos { (i % 4) * 3, (i / 4) * 2 };
        testsupport::modelEdit(*c)->body.push_back(kind);
        ++i;
    }
    TerminalsPlace t;
    for (std::uint32_t row = 0; row < 20; ++row) {
        BarPlace bar;
        bar.id = row + 1;
        // Rows are 40 apart and the viewport is 320 high, so exactly the first 8 fit.
        bar.visible = row < 8;
        bar.title = QStringLiteral("tarnlight · fix the frame loop");
        bar.statusText = QStringLiteral("Running");
        bar.hit = { 0, row * 40.0, 300, 36 };
        bar.jumpRect = RectF { 270, row * 40.0 + 6, 24, 24 };
        t.bars.push_back(bar);
    }
    t.viewport = { 0, 0, 300, 320 };
    testsupport::resultEdit(*c)->terminals = t;
    testsupport::resultEdit(*c)->usedRows = 6;
    testsupport::resultEdit(*c)->editRows = 8;
    testsupport::resultEdit(*c)->editCols = 12;

    testsupport::TempDir dir;
    GeometryReportSources sources;
    std::size_t lines = 0;
    for (auto _ : state) {
        GeometryReport::publish(*c, sources, dir.file("selftest"));
        benchmark::ClobberMemory();
    }
    // Built once more after the loop, so counting the lines adds nothing to the measured time.
    lines = GeometryReport::lines(*c, sources).size();
    state.counters["lines"] = benchmark::Counter(double(lines));
}
BENCHMARK(BM_GeometryReportTwentySessionsTwelveWidgets)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Qt picks its platform when the application object is constructed, so this has to come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
