#include "devtools/EventLog.h"
#include "devtools/PerfReport.h"
#include "island/PerfProbe.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>

// The timing probe costs one flag test per entry while off; on, a mark stays within a microsecond and
// allocates nothing, and the report of a full measurement is written in a few milliseconds.

static void BM_ProbeOffEveryEntry(benchmark::State& state)
{
    PerfProbe probe;
    for (auto _ : state) {
        probe.mark("layout");
        probe.note(QString());
        probe.drawEnd(probe.drawStart());
        benchmark::DoNotOptimize(probe);
    }
}
BENCHMARK(BM_ProbeOffEveryEntry);

static void BM_ProbeMark(benchmark::State& state)
{
    PerfProbe probe;
    probe.on = true;
    probe.active = true;
    static const char* const names[] = { "hover", "layout", "terminals", "motion+snapshot", "prerender" };
    int i = 0;
    for (auto _ : state) {
        probe.mark(names[i++ % 5]);
        benchmark::DoNotOptimize(probe.slowest);
    }
}
BENCHMARK(BM_ProbeMark);

// A measurement of 600 frames while the island moves, every one drawn, with a few notes.
static PerfProbe fullMeasurement()
{
    PerfProbe probe;
    probe.on = true;
    probe.active = true;
    probe.start = 10;
    for (int i = 0; i < 600; ++i) {
        const double tick = 10 + i / 60.0;
        probe.frames.push_back({ tick, 1.2, 2.3, tick + 0.004, i / 600.0, 0.5, 300 + i * 0.5, 40 + i * 0.7,
            tick + 1 / 60.0 });
    }
    probe.notes = QStringList { QStringLiteral("slow-tick@120ms:layout=9.1ms"), QStringLiteral("render@8ms") };
    return probe;
}

static void BM_ProbeFinishSixHundredFrames(benchmark::State& state)
{
    testsupport::TempDir dir;
    const PerfProbe measured = fullMeasurement();
    PerfProbe probe;
    PerfReport::install(probe,
        { dir.file("perf"), [] { return std::string("21:30:00.000"); }, [] { return std::string("medium"); },
            [] { return 60.0; } });
    for (auto _ : state) {
        state.PauseTiming();
        probe.frames = measured.frames;
        probe.notes = measured.notes;
        probe.start = measured.start;
        probe.active = true;
        state.ResumeTiming();
        probe.finish(false);
    }
}
BENCHMARK(BM_ProbeFinishSixHundredFrames)->Unit(benchmark::kMillisecond);

static void BM_EventLogLine(benchmark::State& state)
{
    testsupport::TempDir dir;
    EventLog log(dir.file("bright-moor/selftest"));
    for (auto _ : state)
        log.append("drop clock -> body[2] layout=clock,weather,music");
}
BENCHMARK(BM_EventLogLine)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
