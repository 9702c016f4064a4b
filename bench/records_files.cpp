#include "records/AgentSession.h"
#include "records/JsonFile.h"
#include "records/SessionPaths.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <string>

static AgentSession tenKilobyteSession()
{
    AgentSession s;
    s.id = "0b7c3f4e-5d7a-4bb1-9d0e-3c1f2a4b5c6d";
    s.agent = "claude";
    s.pid = 4242;
    s.tty = "/dev/pts/4";
    s.cwd = "/home/user/projects/tarnlight";
    s.state = SessionState::running;
    s.prompt = std::string(9000, 'p');
    s.detail = "Edit src/records/SessionPaths.cpp";
    s.updated = 1700000000.25;
    s.host.tmuxPane = "%3";
    s.toolName = "Edit";
    return s;
}

static void BM_WriteThenReadSession(benchmark::State& state)
{
    char folder[] = "/tmp/tarnlight-bench-XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("mkdtemp failed");
        return;
    }
    std::string path = std::string(folder) + "/s.json";
    AgentSession s = tenKilobyteSession();
    for (auto _ : state) {
        writeJSON(s, path);
        benchmark::DoNotOptimize(readJSON<AgentSession>(path));
    }
    std::remove(path.c_str());
    rmdir(folder);
}
BENCHMARK(BM_WriteThenReadSession);

static void BM_FileNameOfLongId(benchmark::State& state)
{
    std::string id;
    for (int i = 0; i < 50; ++i)
        id += "ab会-";
    for (auto _ : state)
        benchmark::DoNotOptimize(SessionPaths::fileName(id));
}
BENCHMARK(BM_FileNameOfLongId);

BENCHMARK_MAIN();
