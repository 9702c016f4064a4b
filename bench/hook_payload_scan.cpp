// The scan that reads an event too large to parse whole: a PreToolUse of a 100 MiB Write, from memory,
// so the figure is the scan's own and not the pipe's. The whole parse of the largest event it still
// takes whole (64 MiB) stands beside it.

#include "hook/InputReader.h"
#include "hook/PayloadScan.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <string>

namespace {

std::string writeEvent(std::size_t contentBytes)
{
    std::string content;
    content.reserve(contentBytes);
    // Source text with the escapes a real file has: quotes, backslashes, line breaks, non-ASCII.
    const std::string line = "    if (x == \\\"ü\\\") { path = \\\"C:\\\\tmp\\\"; }\\n";
    while (content.size() + line.size() < contentBytes)
        content += line;
    return R"({"hook_event_name":"PreToolUse","session_id":"0b7c3f4e-5d7a-4bb1-9d0e-3c1f2a4b5c6d",)"
           R"("cwd":"/home/user/projects/tarnlight","permission_mode":"bypassPermissions","tool_name":"Write",)"
           R"("tool_use_id":"toolu_01","tool_input":{"file_path":"/home/user/projects/tarnlight/big.txt","content":")"
        + content + R"("}})";
}

void BM_ScanHundredMebibyteWrite(benchmark::State& state)
{
    const std::string event = writeEvent(std::size_t(100) << 20);
    for (auto _ : state) {
        PayloadScan::Source source(event, -1);
        auto payload = PayloadScan::scan(source);
        if (!payload || !payload->contains("tool_name"))
            state.SkipWithError("the scan refused the event");
        benchmark::DoNotOptimize(payload);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * event.size()));
}
BENCHMARK(BM_ScanHundredMebibyteWrite)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ParseWholeSixtyFourMebibyteWrite(benchmark::State& state)
{
    const std::string event = writeEvent((std::size_t(64) << 20) - 1024);
    for (auto _ : state) {
        auto payload = parsePayload(event);
        if (!payload)
            state.SkipWithError("the event did not parse");
        benchmark::DoNotOptimize(payload);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * event.size()));
}
BENCHMARK(BM_ParseWholeSixtyFourMebibyteWrite)->Unit(benchmark::kMillisecond)->Iterations(3);

}

BENCHMARK_MAIN();
