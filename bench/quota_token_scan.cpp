// The token scan over a generated corpus laid out as the agents' homes, and the same scan as a tool:
//
//   bench_quota_token_scan                      Google Benchmark over a fresh ~200 MB corpus
//   bench_quota_token_scan --generate DIR [MB]  writes the corpus to DIR (default 200 MB)
//   bench_quota_token_scan DIR                  scans DIR once (its projects/ as Claude Code's, its
//                                               sessions/ as Codex's, its .grok/sessions as Grok's) and
//                                               prints the totals per UTC day as JSON, the wall time and
//                                               the peak RSS
#include "quota/TokenFiles.h"
#include "quota/TokenScanner.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

double wallNow()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string stamp(double seconds)
{
    time_t whole = static_cast<time_t>(seconds);
    int millis = static_cast<int>((seconds - static_cast<double>(whole)) * 1000);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", gmtime(&whole));
    char out[48];
    std::snprintf(out, sizeof out, "%s.%03dZ", text, millis);
    return out;
}

// Writes the corpus with a fixed seed, so that every run and every peer reads the same bytes.
class Corpus {
public:
    Corpus(std::string root, double now)
        : m_root(std::move(root))
        , m_now(now)
    {
    }

    void claude(std::uint64_t bytes, int files)
    {
        const char* models[]
            = { "claude-sonnet-4-5-20250929", "claude-opus-4-1-20250805", "claude-haiku-4-5-20251001" };
        std::uint64_t perFile = bytes / static_cast<std::uint64_t>(files);
        for (int f = 0; f < files; ++f) {
            std::string folder = m_root + "/projects/-home-me-work-project" + std::to_string(f % 60);
            fs::create_directories(folder);
            // Sizes spread from a tenth to twice the mean, as real sessions are.
            std::uint64_t size = perFile / 10 + m_random() % (perFile * 19 / 10);
            std::string session = uuid();
            std::string path = folder + "/" + session + ".jsonl";
            double t = m_now - 20 * 86400 + static_cast<double>(m_random() % (19 * 86400));
            std::string text;
            text.reserve(size + 4096);
            int message = 0;
            while (text.size() < size) {
                t += 1 + static_cast<double>(m_random() % 90000) / 1000;
                appendUser(text, session, t);
                std::string id = "msg_01" + token(22);
                std::string request = "req_011" + token(21);
                const char* model = models[m_random() % 3];
                int copies = 1 + static_cast<int>(m_random() % 3);
                std::uint64_t input = 1 + m_random() % 40, creation = m_random() % 30000, read = m_random() % 200000,
                              output = 20 + m_random() % 4000;
                for (int c = 0; c < copies; ++c) {
                    // Streaming copies: the earlier ones carry a partial output.
                    std::uint64_t shown = c + 1 == copies ? output : 1 + m_random() % 8;
                    appendAssistant(text, session, t + c * 0.2, id, request, model, input, creation, read, shown);
                }
                ++message;
            }
            writeFile(path, text, t);
            m_paths.push_back(path);
        }
    }

    void codex(int files)
    {
        for (int f = 0; f < files; ++f) {
            double t = m_now - 15 * 86400 + static_cast<double>(m_random() % (14 * 86400));
            std::string folder = m_root + "/sessions/2026/12/" + std::to_string(1 + f % 28);
            fs::create_directories(folder);
            std::string path = folder + "/rollout-2026-12-01T10-00-00-" + uuid() + ".jsonl";
            std::string text;
            std::string meta = f == 0 ? R"(,"forked_from_id":"01a1967b-0000-7000-8000-000000000001")" : "";
            text += R"({"timestamp":")" + stamp(t) + R"(","type":"session_meta","payload":{"id":")" + uuid() + "\""
                + meta + R"(,"cli_version":"0.77.0","instructions":")" + std::string(2000, 'i') + "\"}}\n";
            std::uint64_t in = f == 0 ? 990000 : 0, cached = 0, out = f == 0 ? 10000 : 0;
            for (int turn = 0; turn < 200; ++turn) {
                t += 5 + static_cast<double>(m_random() % 60);
                text += R"({"timestamp":")" + stamp(t)
                    + R"(","type":"turn_context","payload":{"model":"gpt-5.2-codex"}})"
                      "\n";
                text += R"({"timestamp":")" + stamp(t)
                    + R"(","type":"response_item","payload":{"type":"message","content":")"
                    + std::string(800 + m_random() % 3000, 'x') + "\"}}\n";
                std::uint64_t addIn = 1000 + m_random() % 20000, addCached = m_random() % 1000,
                              addOut = 10 + m_random() % 900;
                in += addIn;
                cached += addCached;
                out += addOut;
                std::string report = R"({"timestamp":")" + stamp(t)
                    + R"(","type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":{"input_tokens":)"
                    + std::to_string(in) + R"(,"cached_input_tokens":)" + std::to_string(cached)
                    + R"(,"output_tokens":)" + std::to_string(out) + R"(},"last_token_usage":{"input_tokens":)"
                    + std::to_string(addIn) + R"(,"cached_input_tokens":)" + std::to_string(addCached)
                    + R"(,"output_tokens":)" + std::to_string(addOut) + "}}}}\n";
                text += report;
                // Codex re-emits the same totals.
                if (turn % 4 == 0)
                    text += report;
            }
            writeFile(path, text, t);
        }
    }

    void grok(int files)
    {
        for (int f = 0; f < files; ++f) {
            std::string folder = m_root + "/.grok/sessions/-home-me-work/" + uuid();
            fs::create_directories(folder);
            std::string text = R"({"turns":[)";
            double t = m_now - 10 * 86400 + static_cast<double>(m_random() % (9 * 86400));
            for (int turn = 0; turn < 50; ++turn) {
                t += 30;
                text += (turn ? "," : "") + std::string(R"({"endedAt":")") + stamp(t)
                    + R"(","modelUsage":{"grok-code-fast-1":{"inputTokens":)" + std::to_string(1000 + m_random() % 9000)
                    + R"(,"cachedReadTokens":)" + std::to_string(m_random() % 500) + R"(,"outputTokens":)"
                    + std::to_string(m_random() % 800) + "}}}";
            }
            text += "]}";
            writeFile(folder + "/usage.json", text, t);
        }
    }

    // One transcript of about `bytes`, returned as a path.
    std::string bigClaude(std::uint64_t bytes)
    {
        std::string folder = m_root + "/projects/-home-me-work-big";
        fs::create_directories(folder);
        std::string session = uuid();
        std::string path = folder + "/" + session + ".jsonl";
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        double t = m_now - 5 * 86400;
        std::uint64_t written = 0;
        std::string text;
        while (written < bytes) {
            text.clear();
            while (text.size() < (8u << 20)) {
                t += 0.5;
                appendUser(text, session, t);
                appendAssistant(text, session, t, "msg_01" + token(22), "req_011" + token(21),
                    "claude-sonnet-4-5-20250929", 3, 1000, 20000, 300);
            }
            written += static_cast<std::uint64_t>(::write(fd, text.data(), text.size()));
        }
        ::close(fd);
        return path;
    }

    const std::vector<std::string>& claudePaths() const { return m_paths; }

    // About `bytes` of whole transcript lines, as Claude Code appends them.
    std::string chunk(std::uint64_t bytes, double t)
    {
        std::string text;
        std::string session = uuid();
        while (text.size() < bytes) {
            appendUser(text, session, t);
            appendAssistant(text, session, t, "msg_01" + token(22), "req_011" + token(21), "claude-opus-4-1-20250805",
                5, 100, 1000, 50);
        }
        return text;
    }

private:
    std::string token(int length)
    {
        static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        std::string out(static_cast<std::size_t>(length), ' ');
        for (char& c : out)
            c = alphabet[m_random() % 62];
        return out;
    }

    std::string uuid()
    {
        char out[40];
        std::snprintf(out, sizeof out, "%08" PRIx64 "-%04" PRIx64 "-4%03" PRIx64 "-8%03" PRIx64 "-%012" PRIx64,
            m_random() & 0xffffffff, m_random() & 0xffff, m_random() & 0xfff, m_random() & 0xfff,
            m_random() & 0xffffffffffff);
        return out;
    }

    void appendUser(std::string& text, const std::string& session, double t)
    {
        text += R"({"parentUuid":")" + uuid()
            + R"(","isSidechain":false,"userType":"external","cwd":"/home/me/work/project","sessionId":")" + session
            + R"(","version":"2.0.14","gitBranch":"main","type":"user","message":{"role":"user","content":[{"tool_use_id":"toolu_01)"
            + token(22) + R"(","type":"tool_result","content":")";
        std::size_t length = 200 + m_random() % 6000;
        // Non-ASCII text: three bytes per character.
        for (std::size_t i = 0; i < length; i += 40)
            text += i % 200 == 0 ? "正在读取文件内容，" : "line of tool output text here, ok\\n";
        text += R"("}]},"uuid":")" + uuid() + R"(","timestamp":")" + stamp(t) + "\"}\n";
    }

    void appendAssistant(std::string& text, const std::string& session, double t, const std::string& id,
        const std::string& request, const char* model, std::uint64_t input, std::uint64_t creation, std::uint64_t read,
        std::uint64_t output)
    {
        text += R"({"parentUuid":")" + uuid()
            + R"(","isSidechain":false,"userType":"external","cwd":"/home/me/work/project","sessionId":")" + session
            + R"(","version":"2.0.14","gitBranch":"main","message":{"id":")" + id
            + R"(","type":"message","role":"assistant","model":")" + model + R"(","content":[{"type":"text","text":")"
            + std::string(100 + m_random() % 1500, 'w')
            + R"("}],"stop_reason":null,"stop_sequence":null,"usage":{"input_tokens":)" + std::to_string(input)
            + R"(,"cache_creation_input_tokens":)" + std::to_string(creation) + R"(,"cache_read_input_tokens":)"
            + std::to_string(read) + R"(,"cache_creation":{"ephemeral_5m_input_tokens":)" + std::to_string(creation)
            + R"(,"ephemeral_1h_input_tokens":0},"output_tokens":)" + std::to_string(output)
            + R"(,"service_tier":"standard"}},"requestId":")" + request + R"(","type":"assistant","uuid":")" + uuid()
            + R"(","timestamp":")" + stamp(t) + "\"}\n";
    }

    static void writeFile(const std::string& path, const std::string& text, double modified)
    {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        (void)!::write(fd, text.data(), text.size());
        ::close(fd);
        (void)modified;
    }

    std::string m_root;
    double m_now;
    std::mt19937_64 m_random { 20251216 };
    std::vector<std::string> m_paths;
};

void pointAt(const std::string& corpus)
{
    ::setenv("CLAUDE_CONFIG_DIR", corpus.c_str(), 1);
    ::setenv("CODEX_HOME", corpus.c_str(), 1);
    ::setenv("HOME", corpus.c_str(), 1);
}

void generate(const std::string& root, std::uint64_t megabytes, double now)
{
    Corpus corpus(root, now);
    corpus.claude(megabytes << 20, 2000);
    corpus.codex(20);
    corpus.grok(10);
}

long peakKilobytes()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

int scanTool(const std::string& corpus, unsigned threads)
{
    pointAt(corpus);
    TokenScanner scanner(&TokenFiles::root);
    scanner.setThreads(threads);
    auto started = std::chrono::steady_clock::now();
    auto result = scanner.scan(wallNow());
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Per UTC day and provider.
    std::map<std::string, std::map<std::string, TokenCounts>> days;
    for (const auto& [key, counts] : result.buckets) {
        time_t start = static_cast<time_t>(key.hour * 3600);
        char day[16];
        std::strftime(day, sizeof day, "%Y-%m-%d", gmtime(&start));
        days[ProviderIDs::rawValue(key.provider).toStdString()][day] += counts;
    }
    std::printf("{\n  \"seconds\": %.4f,\n  \"peakRssKB\": %ld,\n  \"files\": {\"codex\": %" PRId64
                ", \"claude\": %" PRId64 ", \"grok\": %" PRId64 "},\n  \"daily\": {",
        seconds, peakKilobytes(), result.sources[ProviderID::codex].files, result.sources[ProviderID::claude].files,
        result.sources[ProviderID::grok].files);
    bool firstProvider = true;
    for (const auto& [provider, perDay] : days) {
        std::printf("%s\n    \"%s\": {", firstProvider ? "" : ",", provider.c_str());
        firstProvider = false;
        bool firstDay = true;
        for (const auto& [day, counts] : perDay) {
            std::printf("%s\n      \"%s\": {\"input\": %" PRId64 ", \"cached\": %" PRId64 ", \"output\": %" PRId64 "}",
                firstDay ? "" : ",", day.c_str(), counts.input, counts.cached, counts.output);
            firstDay = false;
        }
        std::printf("\n    }");
    }
    std::printf("\n  }\n}\n");
    return 0;
}

// The benchmark's corpus, made once per process.
struct Shared {
    std::string root;
    double now = wallNow();
    std::unique_ptr<Corpus> corpus;
    std::uint64_t bytes = 0;

    Shared()
    {
        root = (fs::temp_directory_path() / ("tarnlight-token-bench-" + std::to_string(::getpid()))).string();
        corpus = std::make_unique<Corpus>(root, now);
        corpus->claude(200u << 20, 2000);
        corpus->codex(20);
        corpus->grok(10);
        for (const auto& entry : fs::recursive_directory_iterator(root))
            if (entry.is_regular_file())
                bytes += entry.file_size();
        pointAt(root);
    }
    ~Shared() { fs::remove_all(root); }
};

Shared& shared()
{
    static Shared s;
    return s;
}

void BM_ColdScan(benchmark::State& state)
{
    Shared& s = shared();
    TokenScanner(&TokenFiles::root).scan(s.now); // warms the page cache
    for (auto _ : state) {
        TokenScanner scanner(&TokenFiles::root);
        benchmark::DoNotOptimize(scanner.scan(s.now));
    }
    state.counters["corpusMB"] = static_cast<double>(s.bytes) / (1 << 20);
    state.SetBytesProcessed(static_cast<std::int64_t>(s.bytes) * state.iterations());
}
BENCHMARK(BM_ColdScan)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RescanUnchanged(benchmark::State& state)
{
    Shared& s = shared();
    TokenScanner scanner(&TokenFiles::root);
    scanner.scan(s.now);
    for (auto _ : state)
        benchmark::DoNotOptimize(scanner.scan(s.now));
}
BENCHMARK(BM_RescanUnchanged)->Unit(benchmark::kMillisecond)->UseRealTime();

// 10 KB of whole lines appended to one small transcript, then to a 500 MB one, before each rescan.
void rescanAfterAppend(benchmark::State& state, const std::string& path)
{
    Shared& s = shared();
    TokenScanner scanner(&TokenFiles::root);
    scanner.scan(s.now);
    double t = s.now - 3600;
    for (auto _ : state) {
        state.PauseTiming();
        std::string text = s.corpus->chunk(10 * 1024, t += 1);
        int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
        (void)!::write(fd, text.data(), text.size());
        ::close(fd);
        state.ResumeTiming();
        benchmark::DoNotOptimize(scanner.scan(s.now));
    }
}

void BM_RescanAfterSmallAppend(benchmark::State& state)
{
    Shared& s = shared();
    const auto& paths = s.corpus->claudePaths();
    auto smallest = std::min_element(paths.begin(), paths.end(),
        [](const std::string& a, const std::string& b) { return fs::file_size(a) < fs::file_size(b); });
    rescanAfterAppend(state, *smallest);
}
BENCHMARK(BM_RescanAfterSmallAppend)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RescanAfterBigAppend(benchmark::State& state)
{
    Shared& s = shared();
    static std::string big = s.corpus->bigClaude(500u << 20);
    rescanAfterAppend(state, big);
    state.counters["peakRssMB"] = static_cast<double>(peakKilobytes()) / 1024;
}
BENCHMARK(BM_RescanAfterBigAppend)->Unit(benchmark::kMillisecond)->UseRealTime();

}

int main(int argc, char** argv)
{
    if (argc >= 3 && std::string(argv[1]) == "--generate") {
        std::uint64_t megabytes = argc >= 4 ? std::strtoull(argv[3], nullptr, 10) : 200;
        generate(argv[2], megabytes, wallNow());
        return 0;
    }
    if ((argc == 2 || argc == 3) && argv[1][0] != '-')
        return scanTool(argv[1], argc == 3 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
