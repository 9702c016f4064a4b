#include "agents/DiffBuilder.h"
#include "records/ApprovalRequest.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

std::string fileLines(int count, int changeEvery = 0, int changeFrom = -1, int changeTo = -1)
{
    std::string out;
    for (int i = 0; i < count; ++i) {
        bool changed = (changeEvery > 0 && i % changeEvery == 5) || (i >= changeFrom && i < changeTo);
        out += (changed ? "    changed line number " : "    let value = compute(item, ") + std::to_string(i) + ");\n";
    }
    return out;
}

// A write over an existing 5,000-line file: reads it, then diffs it against the new text.
void rewrite(benchmark::State& state, const std::string& newText)
{
    testsupport::TempDir dir;
    dir.write("Source.swift", fileLines(5000));
    ApprovalRequest r;
    r.id = "bench";
    r.agent = "claude";
    r.kind = "write";
    r.cwd = dir.path();
    r.filePath = dir.file("Source.swift");
    r.newText = newText;
    const DiffBuilder::Texts texts = DiffBuilder::Texts::current();
    for (auto _ : state) {
        ApprovalView v = DiffBuilder::view(r, 1, "/home/none", texts);
        benchmark::DoNotOptimize(v);
    }
}

void BM_ViewOneChangedLine(benchmark::State& state)
{
    rewrite(state, fileLines(5000, 0, 2500, 2501));
}
BENCHMARK(BM_ViewOneChangedLine)->Unit(benchmark::kMillisecond);

void BM_ViewChangedMiddleOf400Lines(benchmark::State& state)
{
    rewrite(state, fileLines(5000, 0, 2000, 2400));
}
BENCHMARK(BM_ViewChangedMiddleOf400Lines)->Unit(benchmark::kMillisecond);

void BM_ViewEveryTenthLineChanged(benchmark::State& state)
{
    rewrite(state, fileLines(5000, 10));
}
BENCHMARK(BM_ViewEveryTenthLineChanged)->Unit(benchmark::kMillisecond);

void BM_DiffMiddle500By500(benchmark::State& state)
{
    std::string oldText = "head\n" + fileLines(500) + "tail\n";
    std::string newText = "head\n" + fileLines(500, 0, 0, 500) + "tail\n";
    for (auto _ : state) {
        auto lines = DiffBuilder::diff(oldText, newText, 1);
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(BM_DiffMiddle500By500)->Unit(benchmark::kMillisecond);

// An edit near the end of a 3.9 MB file: read, checked as UTF-8, searched and counted.
void BM_LocateEditIn3_9MB(benchmark::State& state)
{
    testsupport::TempDir dir;
    std::string text;
    int i = 0;
    while (text.size() < 3'900'000)
        text += "    let value = compute(item, " + std::to_string(i++) + ");\n";
    text += "    return value;\n";
    dir.write("Big.swift", text);
    ApprovalRequest r;
    r.id = "bench";
    r.agent = "claude";
    r.kind = "edit";
    r.cwd = dir.path();
    r.filePath = dir.file("Big.swift");
    r.oldText = "    return value;\n";
    r.newText = "    return value * 2;\n";
    const DiffBuilder::Texts texts = DiffBuilder::Texts::current();
    for (auto _ : state) {
        ApprovalView v = DiffBuilder::view(r, 0, "/home/none", texts);
        if (v.lines.empty() || v.lines.front().number.value_or(1) == 1)
            state.SkipWithError("edit not located");
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_LocateEditIn3_9MB)->Unit(benchmark::kMillisecond);

}

BENCHMARK_MAIN();
