#include "sessions/GrokLogFiles.h"
#include "sessions/GrokLogParser.h"
#include "sessions/GrokSessionLog.h"
#include "sessions/OutsideFiles.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

namespace {

using Json = nlohmann::json;

std::string line(const Json& update, double ms)
{
    Json l = { { "jsonrpc", "2.0" }, { "method", "session/update" },
        { "params",
            { { "sessionId", "0b7c3f4e" }, { "_meta", { { "promptId", "p1" }, { "agentTimestampMs", ms } } },
                { "update", update } } } };
    return l.dump() + "\n";
}

// A working session as the tool writes it: reads, edits with diffs, commands with output, chatter.
std::string updatesText(std::size_t bytes)
{
    std::string out;
    std::string code;
    for (int i = 0; i < 12; ++i)
        code += "    int value" + std::to_string(i) + " = compute(" + std::to_string(i) + ");\n";
    for (int n = 0; out.size() < bytes; ++n) {
        std::string id = "call_" + std::to_string(n);
        double ms = 1.7e12 + n * 1000;
        switch (n % 4) {
        case 0:
            out += line(
                { { "sessionUpdate", "tool_call" }, { "toolCallId", id }, { "title", "read_file" },
                    { "rawInput", { { "target_file", "/home/me/project/src/file" + std::to_string(n) + ".cpp" } } } },
                ms);
            break;
        case 1:
            out += line({ { "sessionUpdate", "tool_call_update" }, { "toolCallId", id }, { "status", "completed" },
                            { "rawOutput",
                                { { "type", "SearchReplace" },
                                    { "EditsApplied",
                                        { { "absolute_path", "/home/me/project/src/a.cpp" },
                                            { "edits",
                                                Json::array({ { { "old_string", code }, { "new_string", code + code },
                                                    { "old_line", 40 } } }) } } } } } },
                ms);
            break;
        case 2:
            out += line(
                { { "sessionUpdate", "tool_call_update" }, { "toolCallId", id }, { "status", "completed" },
                    { "rawInput", { { "command", "cmake --build build -j3" } } },
                    { "rawOutput",
                        { { "type", "Bash" }, { "exit_code", 0 }, { "output_for_prompt", "exit: 0\n" + code } } } },
                ms);
            break;
        default:
            out += line({ { "sessionUpdate", "agent_message_chunk" },
                            { "content", { { "type", "text" }, { "text", std::string(300, 'w') } } } },
                ms);
        }
    }
    return out;
}

std::string eventsText(std::size_t bytes)
{
    std::string out;
    for (int n = 0; out.size() < bytes; ++n) {
        Json e = n % 2 ? Json { { "type", "tool_completed" }, { "tool_call_id", "call_" + std::to_string(n) },
            { "duration_ms", 120 + n } }
                       : Json { { "type", "phase_changed" }, { "phase", "acting" }, { "ts", 1.7e9 + n } };
        out += e.dump() + "\n";
    }
    return out;
}

struct SessionFolder {
    std::string root;
    std::string dir;

    SessionFolder()
    {
        char pattern[] = "/tmp/tarnlight-bench-XXXXXX";
        root = mkdtemp(pattern) ? pattern : "";
        dir = root + "/%2Fhome%2Fme%2Fproject/s1";
        std::filesystem::create_directories(dir);
        std::ofstream(dir + "/updates.jsonl") << updatesText(GrokSessionLog::detailTailBytes);
        std::ofstream(dir + "/events.jsonl") << eventsText(GrokSessionLog::eventsTailBytes);
        std::ofstream(dir + "/signals.json") << R"({"contextWindowUsage":41.5})";
        std::ofstream(dir + "/summary.json") << R"({"current_model_id":"grok-code-fast-1"})";
    }
    ~SessionFolder() { std::filesystem::remove_all(root); }
};

void BM_ParseTailTexts(benchmark::State& state)
{
    std::string updates = updatesText(GrokSessionLog::detailTailBytes);
    std::string events = eventsText(GrokSessionLog::eventsTailBytes);
    for (auto _ : state)
        benchmark::DoNotOptimize(GrokLogParser::parse(updates, events, "/nonexistent"));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (updates.size() + events.size())));
}
BENCHMARK(BM_ParseTailTexts)->Unit(benchmark::kMillisecond);

// What a load does when the updates log changed: read both windows, decode, parse.
void BM_ReadAndParseSessionFolder(benchmark::State& state)
{
    SessionFolder folder;
    for (auto _ : state) {
        auto updates = windowText(
            *readFileTail(folder.dir + "/updates.jsonl", GrokSessionLog::detailTailBytes), LonePartialLine::keep);
        auto events = windowText(
            *readFileTail(folder.dir + "/events.jsonl", GrokSessionLog::eventsTailBytes), LonePartialLine::keep);
        benchmark::DoNotOptimize(GrokLogParser::parse(*updates, events.value_or(""), folder.dir));
    }
}
BENCHMARK(BM_ReadAndParseSessionFolder)->Unit(benchmark::kMillisecond);

// The path taken every second for every shown session: nothing changed, so one stat and a hand-back.
void BM_UnchangedRequestRoundTrip(benchmark::State& state)
{
    SessionFolder folder;
    GrokSessionLog::Services services;
    services.sessionsRoot = [root = folder.root] { return root; };
    GrokSessionLog reader(services);
    auto roundTrip = [&] {
        bool done = false;
        reader.request(
            "s1", "/home/me/project", GrokSessionLog::Detail::Yes, GrokSessionLog::Force::No, [&] { done = true; });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    };
    roundTrip(); // the first load reads and parses
    for (auto _ : state)
        roundTrip();
}
BENCHMARK(BM_UnchangedRequestRoundTrip)->Unit(benchmark::kMicrosecond);

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
