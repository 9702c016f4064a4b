#include "ReferenceScan.h"
#include "quota/TokenFiles.h"
#include "quota/TokenLineReader.h"
#include "quota/TokenScanner.h"
#include "quota/TokenStats.h"
#include "support/Samples.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::EnvGuard;
using testsupport::TempDir;

namespace {

constexpr double now = 1'741'000'000; // 2025-03-03 11:06:40 UTC
constexpr double day = 86400;

std::string iso(double seconds)
{
    char text[32];
    time_t whole = static_cast<time_t>(seconds);
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000Z", gmtime(&whole));
    return text;
}

std::string claudeLine(
    const std::string& id, int input, int output, double when, const std::string& model = "claude-opus")
{
    nlohmann::json line = { { "type", "assistant" }, { "timestamp", iso(when) }, { "requestId", "req-" + id },
        { "message",
            { { "id", id }, { "model", model }, { "content", "文字 and text" },
                { "usage", { { "input_tokens", input }, { "output_tokens", output } } } } } };
    return line.dump() + "\n";
}

std::string codexLine(double when, int totalInput, int totalOutput)
{
    nlohmann::json line = { { "timestamp", iso(when) }, { "type", "event_msg" },
        { "payload",
            { { "type", "token_count" },
                { "info",
                    { { "total_token_usage",
                        { { "input_tokens", totalInput }, { "cached_input_tokens", 0 },
                            { "output_tokens", totalOutput } } } } } } } };
    return line.dump() + "\n";
}

// One response's usage record, which Codex writes just before the report that adds it to the totals.
std::string codexRecord(double when, int input, int output, int cacheWrite = 0)
{
    nlohmann::json use = { { "input_tokens", input }, { "cached_input_tokens", 0 },
        { "cache_write_input_tokens", cacheWrite }, { "output_tokens", output } };
    nlohmann::json line = { { "timestamp", iso(when) }, { "type", "token_usage_record" },
        { "payload", { { "thread_id", "t-live" }, { "response_id", "resp" }, { "usage", use } } } };
    return line.dump() + "\n";
}

void setModified(const std::string& path, double when)
{
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(when);
    times[0].tv_nsec = times[1].tv_nsec = static_cast<long>((when - std::floor(when)) * 1e9);
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

TokenCounts total(const TokenBuckets& buckets, ProviderID provider)
{
    return reference::total(buckets, provider);
}

// A home folder of its own for each test, with the agents' folders inside it.
class TokenScanTest : public testing::Test {
protected:
    TempDir home;
    EnvGuard homeVar { "HOME", home.path() };
    EnvGuard codexHome { "CODEX_HOME", std::nullopt };
    EnvGuard claudeConfig { "CLAUDE_CONFIG_DIR", std::nullopt };
    EnvGuard agentHome { "TARNLIGHT_AGENT_HOME", std::nullopt };

    std::string claude(const std::string& relative) { return home.file(".claude/projects/" + relative); }
    std::string codex(const std::string& relative) { return home.file(".codex/sessions/" + relative); }

    void write(const std::string& path, const std::string& text, double modified = now - 60)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        setModified(path, modified);
    }
    void append(const std::string& path, const std::string& text, double modified)
    {
        std::ofstream(path, std::ios::binary | std::ios::app) << text;
        setModified(path, modified);
    }
};

TEST_F(TokenScanTest, StatusesWindowAndCache)
{
    write(claude("p/a.jsonl"),
        claudeLine("m1", 100, 10, now - 40 * day) + claudeLine("m2", 200, 20, now - day)
            + claudeLine("m3", 7, 1, now + 5 * day));
    write(claude("p/old.jsonl"), claudeLine("m4", 5000, 50, now - 31 * day), now - 31 * day);
    write(codex("2025/03/01/rollout-x.jsonl"), codexLine(now - 3600, 1000, 10));
    write(codex("2025/03/01/other.jsonl"), codexLine(now - 3600, 9, 9));
    write(home.file(".grok/sessions/s/usage.json"),
        R"({"turns":[{"endedAt":")" + iso(now - 7200) + R"(","inputTokens":4}]})");

    TokenScanner scanner(&TokenFiles::root);
    auto result = scanner.scan(now);
    // The 40-day-old record is cached with its file but outside the window; the future one counts.
    EXPECT_EQ(total(result.buckets, ProviderID::claude), (TokenCounts { 207, 0, 21 }));
    EXPECT_EQ(total(result.buckets, ProviderID::codex), (TokenCounts { 1000, 0, 10 }));
    EXPECT_EQ(total(result.buckets, ProviderID::grok), (TokenCounts { 4, 0, 0 }));
    ASSERT_EQ(result.sources.size(), 3u);
    EXPECT_EQ(result.sources[ProviderID::codex],
        (TokenSourceStatus { ProviderID::codex, 1, now - 3600, "~/.codex/sessions" }));
    EXPECT_EQ(result.sources[ProviderID::claude],
        (TokenSourceStatus { ProviderID::claude, 1, now + 5 * day, "~/.claude/projects" }));
    EXPECT_EQ(
        result.sources[ProviderID::grok], (TokenSourceStatus { ProviderID::grok, 1, now - 7200, "~/.grok/sessions" }));

    // A day later the window has moved: the unchanged file is not read again, its records are cut anew.
    auto later = scanner.scan(now + 20 * day);
    EXPECT_EQ(total(later.buckets, ProviderID::claude), (TokenCounts { 207, 0, 21 }));
    // The file modified 31 days ago comes into the window when the clock goes back, and leaves again.
    auto back = scanner.scan(now - 2 * day);
    EXPECT_EQ(back.sources[ProviderID::claude].files, 2);
    EXPECT_EQ(total(back.buckets, ProviderID::claude), (TokenCounts { 5207, 0, 71 }));
    EXPECT_EQ(total(scanner.scan(now).buckets, ProviderID::claude), (TokenCounts { 207, 0, 21 }));
}

TEST_F(TokenScanTest, MissingFoldersAndEmptyCodexHome)
{
    EnvGuard emptyCodexHome("CODEX_HOME", "");
    TokenScanner scanner(&TokenFiles::root);
    auto result = scanner.scan(now);
    EXPECT_TRUE(result.buckets.empty());
    EXPECT_EQ(result.sources[ProviderID::codex],
        (TokenSourceStatus { ProviderID::codex, 0, std::nullopt, "~/.codex/sessions" }));
    EnvGuard setCodexHome("CODEX_HOME", "/elsewhere/codex");
    EXPECT_EQ(TokenFiles::root(ProviderID::codex), "/elsewhere/codex/sessions");
}

TEST_F(TokenScanTest, ClaudeCopiesAcrossFilesCountOnce)
{
    // A resumed session repeats the messages of the one it continues, with their ids.
    write(claude("p/first.jsonl"), claudeLine("m1", 100, 1, now - 100) + claudeLine("m1", 100, 40, now - 99));
    write(claude("p/resumed.jsonl"), claudeLine("m1", 100, 40, now - 99) + claudeLine("m2", 50, 5, now - 50));
    TokenScanner scanner(&TokenFiles::root);
    EXPECT_EQ(total(scanner.scan(now).buckets, ProviderID::claude), (TokenCounts { 150, 0, 45 }));

    // A later stamp on a copy another file outbids does not count, so it is not the newest record.
    {
        write(claude("p/full.jsonl"), claudeLine("m9", 10, 40, now - 300));
        write(claude("p/partial.jsonl"), claudeLine("m9", 10, 2, now - 20));
        const auto result = scanner.scan(now);
        EXPECT_EQ(total(result.buckets, ProviderID::claude), (TokenCounts { 160, 0, 85 }));
        EXPECT_EQ(result.sources.at(ProviderID::claude).newest, now - 50);
        std::filesystem::remove(claude("p/full.jsonl"));
        EXPECT_EQ(scanner.scan(now).sources.at(ProviderID::claude).newest, now - 20) << "now the copy counts";
        std::filesystem::remove(claude("p/partial.jsonl"));
    }
    // Without the first file the copy still counts once, from the other.
    std::filesystem::remove(claude("p/first.jsonl"));
    EXPECT_EQ(total(scanner.scan(now).buckets, ProviderID::claude), (TokenCounts { 150, 0, 45 }));
    std::filesystem::remove(claude("p/resumed.jsonl"));
    EXPECT_TRUE(scanner.scan(now).buckets.empty());
}

// Sums beyond 64 bits are held at the end while they last, and come back exactly when a file goes.
TEST_F(TokenScanTest, OverflowingSumsStayExact)
{
    std::string huge = R"({"timestamp":")" + iso(now - 60)
        + R"(","message":{"usage":{"input_tokens":9223372036854775807,"output_tokens":9223372036854775807}}})"
          "\n";
    write(claude("p/a.jsonl"), huge + huge);
    write(claude("p/b.jsonl"), claudeLine("m1", 5, 5, now - 60));
    TokenScanner scanner(&TokenFiles::root);
    auto result = scanner.scan(now);
    EXPECT_EQ(total(result.buckets, ProviderID::claude).input, INT64_MAX);
    std::filesystem::remove(claude("p/a.jsonl"));
    EXPECT_EQ(total(scanner.scan(now).buckets, ProviderID::claude), (TokenCounts { 5, 0, 5 }));
}

// The append path must give what a whole read gives, wherever the writer stopped: at every cut of an
// appended chunk, mid-line included.
TEST_F(TokenScanTest, AppendedChunksAtEveryCutMatchAWholeRead)
{
    // m4 holds the newest time until a later copy with more output but an older stamp replaces it.
    std::string claudeBase
        = claudeLine("m1", 10, 1, now - 300) + claudeLine("m2", 20, 2, now - 200) + claudeLine("m4", 1, 1, now - 10);
    // Streaming copies of m2 and m3 cross the old end; m1 also lives in another file.
    std::string claudeChunk = claudeLine("m2", 20, 30, now - 199) + claudeLine("", 7, 7, now - 150)
        + claudeLine("m3", 5, 1, now - 100) + claudeLine("m3", 5, 9, now - 99) + claudeLine("m1", 10, 1, now - 98)
        + claudeLine("m4", 1, 6, now - 400);
    // The totals count until the first usage record, which the resumed session writes in the chunk; the
    // counters start again after it.
    std::string codexBase = codexLine(now - 300, 100, 1) + codexLine(now - 200, 150, 2);
    std::string codexChunk = codexLine(now - 150, 400, 3) + codexRecord(now - 120, 30, 1, 9)
        + codexLine(now - 120, 430, 4) + codexLine(now - 100, 50, 4) + codexRecord(now - 90, 40, 1)
        + codexLine(now - 90, 90, 5);
    write(claude("p/other.jsonl"), claudeLine("m1", 10, 1, now - 300));

    std::vector<std::string> claudeFiles = { claude("p/live.jsonl"), claude("p/other.jsonl") };
    std::vector<std::string> codexFiles = { codex("rollout-live.jsonl") };
    for (std::size_t cut = 0; cut <= claudeChunk.size(); ++cut) {
        write(claudeFiles[0], claudeBase, now - 1000);
        write(codexFiles[0], codexBase, now - 1000);
        TokenScanner scanner(&TokenFiles::root);
        scanner.scan(now);
        std::size_t codexCut = std::min(cut, codexChunk.size());
        append(claudeFiles[0], claudeChunk.substr(0, cut), now - 900);
        append(codexFiles[0], codexChunk.substr(0, codexCut), now - 900);
        auto partly = scanner.scan(now);
        EXPECT_EQ(partly.buckets, reference::scan(claudeFiles, codexFiles, now)) << "cut " << cut;
        EXPECT_EQ(partly.buckets, TokenScanner(&TokenFiles::root).scan(now).buckets) << "cut " << cut;
        EXPECT_EQ(partly.sources[ProviderID::claude].newest, reference::claudeNewest(claudeFiles)) << "cut " << cut;
        append(claudeFiles[0], claudeChunk.substr(cut), now - 800);
        append(codexFiles[0], codexChunk.substr(codexCut), now - 800);
        auto whole = scanner.scan(now);
        EXPECT_EQ(whole.buckets, reference::scan(claudeFiles, codexFiles, now)) << "cut " << cut;
        EXPECT_EQ(whole.sources, TokenScanner(&TokenFiles::root).scan(now).sources) << "cut " << cut;
    }
}

TEST_F(TokenScanTest, RewrittenTruncatedAndReplacedFilesAreReadAgain)
{
    write(claude("p/a.jsonl"), claudeLine("m1", 10, 1, now - 300) + claudeLine("m2", 20, 2, now - 200), now - 1000);
    TokenScanner scanner(&TokenFiles::root);
    EXPECT_EQ(total(scanner.scan(now).buckets, ProviderID::claude), (TokenCounts { 30, 0, 3 }));
    // Cut short in place (same inode), then a different, longer history written over it.
    ASSERT_EQ(::truncate(claude("p/a.jsonl").c_str(), 10), 0);
    setModified(claude("p/a.jsonl"), now - 900);
    EXPECT_EQ(total(scanner.scan(now).buckets, ProviderID::claude), (TokenCounts {}));
    {
        std::ofstream out(claude("p/a.jsonl"), std::ios::binary | std::ios::in | std::ios::out);
        out << claudeLine("m9", 1, 1, now - 300) + claudeLine("m8", 2, 2, now - 300)
                + claudeLine("m7", 3, 3, now - 300);
    }
    setModified(claude("p/a.jsonl"), now - 800);
    EXPECT_EQ(total(scanner.scan(now).buckets, ProviderID::claude), (TokenCounts { 6, 0, 6 }));
    // Replaced by another file of the same size.
    write(claude("p/b.jsonl"),
        claudeLine("m9", 4, 1, now - 300) + claudeLine("m8", 2, 2, now - 300) + claudeLine("m7", 3, 3, now - 300),
        now - 700);
    std::filesystem::rename(claude("p/b.jsonl"), claude("p/a.jsonl"));
    EXPECT_EQ(total(scanner.scan(now).buckets, ProviderID::claude), (TokenCounts { 9, 0, 6 }));
}

TEST_F(TokenScanTest, OnlyRegularFilesAreOpened)
{
    write(claude("p/real.jsonl"), claudeLine("m1", 10, 1, now - 60));
    ASSERT_EQ(::mkfifo(claude("p/fifo.jsonl").c_str(), 0600), 0);
    std::filesystem::create_symlink(claude("p/real.jsonl"), claude("p/link.jsonl"));
    std::filesystem::create_directories(claude("p/folder.jsonl"));
    TokenScanner scanner(&TokenFiles::root);
    auto result = scanner.scan(now);
    EXPECT_EQ(result.sources[ProviderID::claude].files, 1);
    EXPECT_EQ(total(result.buckets, ProviderID::claude), (TokenCounts { 10, 0, 1 }));
}

TEST_F(TokenScanTest, UnreadableFilesCountAndAreCachedEmpty)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    write(claude("p/a.jsonl"), claudeLine("m1", 10, 1, now - 60));
    ::chmod(claude("p/a.jsonl").c_str(), 0);
    TokenScanner scanner(&TokenFiles::root);
    auto result = scanner.scan(now);
    EXPECT_EQ(result.sources[ProviderID::claude].files, 1);
    EXPECT_TRUE(result.buckets.empty());
    ::chmod(claude("p/a.jsonl").c_str(), 0644); // same stamp: the empty result stays
    EXPECT_TRUE(scanner.scan(now).buckets.empty());
    setModified(claude("p/a.jsonl"), now - 30);
    EXPECT_EQ(total(scanner.scan(now).buckets, ProviderID::claude), (TokenCounts { 10, 0, 1 }));
}

TEST_F(TokenScanTest, HugeLinesAndSparseFilesKeepMemoryBounded)
{
    // A 64 MB line holding the needle is too long to be a record; the lines around it still count.
    std::string big = R"({"timestamp":")" + iso(now - 60)
        + R"(","message":{"id":"x","usage":{"input_tokens":1},"content":")" + std::string(64'000'000, 'a') + "\"}}\n";
    write(claude("p/big.jsonl"), claudeLine("m1", 10, 1, now - 60) + big + claudeLine("m2", 20, 2, now - 60));
    big.clear();
    big.shrink_to_fit();
    // A sparse file of 5 GiB whose only line with usage is at its very end.
    std::string sparse = claude("p/sparse.jsonl");
    write(sparse, "");
    {
        int fd = ::open(sparse.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        std::string last = "\n" + claudeLine("m3", 300, 3, now - 60);
        ASSERT_EQ(::pwrite(fd, last.data(), last.size(), (5ll << 30) - static_cast<off_t>(last.size())),
            static_cast<ssize_t>(last.size()));
        ::close(fd);
        setModified(sparse, now - 60);
    }
    TokenScanner scanner(&TokenFiles::root);
    auto result = scanner.scan(now);
    EXPECT_EQ(total(result.buckets, ProviderID::claude), (TokenCounts { 330, 0, 6 }));
}

TEST(TokenLineReaderTest, ReadingStopsWhereTheFileEnds)
{
    TempDir dir;
    dir.write("a", "{\"usage\":1}\n{\"usage\":2}\n{\"usa");
    int fd = ::open(dir.file("a").c_str(), O_RDONLY);
    std::vector<std::string> lines, tails;
    std::string_view needles[] = { "\"usage\"" };
    // The listing said the file was longer: it was cut while the scan ran.
    auto extent = TokenLineReader::scan(
        fd, 0, 1'000'000, needles, [&](std::string_view l) { lines.emplace_back(l); },
        [&](std::string_view l) { tails.emplace_back(l); });
    ::close(fd);
    EXPECT_EQ(lines, (std::vector<std::string> { "{\"usage\":1}", "{\"usage\":2}" }));
    EXPECT_TRUE(tails.empty());
    EXPECT_EQ(extent.lineEnd, 24u);
    EXPECT_EQ(extent.end, 29u);
}

// Every shared transcript and rollout, scanned as the agents' folders, against the plain reading.
TEST_F(TokenScanTest, SamplesAgreeWithThePlainReading)
{
    if (!testsupport::haveSamples("claude-transcripts") || !testsupport::haveSamples("codex-rollouts"))
        GTEST_SKIP() << "no samples";
    namespace fs = std::filesystem;
    std::vector<std::string> claudeFiles, codexFiles;
    for (const auto& entry : fs::recursive_directory_iterator(testsupport::samplesDir() / "claude-transcripts")) {
        if (entry.path().extension() != ".jsonl")
            continue;
        std::string name = fs::relative(entry.path(), testsupport::samplesDir() / "claude-transcripts").string();
        std::replace(name.begin(), name.end(), '/', '_');
        fs::create_directories(claude("samples"));
        fs::copy_file(entry.path(), claude("samples/" + name));
        claudeFiles.push_back(claude("samples/" + name));
    }
    for (const auto& entry : fs::recursive_directory_iterator(testsupport::samplesDir() / "codex-rollouts")) {
        if (entry.path().extension() != ".jsonl")
            continue;
        fs::create_directories(codex("2025"));
        std::string path = codex("2025/rollout-" + entry.path().filename().string());
        fs::copy_file(entry.path(), path);
        codexFiles.push_back(path);
    }
    // Samples from 2025 and 2026: the clock stands before all of them, and the window has no upper end.
    constexpr double june2025 = 1'748'736'000;
    for (const auto& path : claudeFiles)
        setModified(path, june2025);
    for (const auto& path : codexFiles)
        setModified(path, june2025);
    TokenScanner scanner(&TokenFiles::root);
    auto result = scanner.scan(june2025);
    EXPECT_EQ(result.buckets, reference::scan(claudeFiles, codexFiles, june2025));
    // The music project's transcripts give 4,509,302 / 4,302,385 / 19,313 with streaming copies counted
    // once by their largest output (15,711 output if the first copy counted). msg_004 stands in two of
    // the log viewer's files (168 input, 85 output) and counts once.
    EXPECT_EQ(total(result.buckets, ProviderID::claude),
        (TokenCounts { 4509302 + 745 + 185 + 488 + 218 + 20 + 883 - 168, 4302385 + 70 + 40,
            19313 + 250 + 60 + 435 + 445 + 35 + 328 - 85 }));
    EXPECT_EQ(total(result.buckets, ProviderID::codex),
        (TokenCounts { 3500 + 1000 + 20000, 750 + 400 + 4000, 425 + 10 + 200 }));
}

TEST(TokenStatsRefresh, SecondCallWhileBusyIsDropped)
{
    TempDir home;
    EnvGuard homeVar("HOME", home.path());
    EnvGuard claudeConfig("CLAUDE_CONFIG_DIR", std::nullopt);
    EnvGuard codexHome("CODEX_HOME", std::nullopt);
    std::filesystem::create_directories(home.file(".claude/projects/p"));
    std::ofstream(home.file(".claude/projects/p/a.jsonl")) << claudeLine("m1", 10, 1, now - 60);
    setModified(home.file(".claude/projects/p/a.jsonl"), now - 60);

    double clock = now;
    TokenStats stats([&] { return clock; });
    EXPECT_FALSE(stats.scannedAt());
    EXPECT_TRUE(stats.sources().empty());
    int first = 0, second = 0;
    stats.refresh([&] {
        ++first;
        // Everything is published before the completion runs.
        EXPECT_FALSE(stats.busy());
        EXPECT_EQ(stats.scannedAt(), now);
        EXPECT_EQ(stats.sources().size(), 3u);
    });
    EXPECT_TRUE(stats.busy());
    stats.refresh([&] { ++second; });
    QElapsedTimer timer;
    timer.start();
    while (first == 0 && timer.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(reference::total(stats.buckets(), ProviderID::claude), (TokenCounts { 10, 0, 1 }));
    EXPECT_GE(stats.scanSeconds(), 0);
}

}

// Reading on many threads gives what one thread gives: the same totals and statuses, over transcripts
// that repeat each other's messages (resumed sessions, some copies carrying more output than others),
// when read whole, read on after appends, and after files are rewritten and removed. The corpus is
// large enough for the scan to use its threads.
TEST_F(TokenScanTest, ThreadsGiveTheSerialTotals)
{
    const std::string padding(2000, 'x');
    auto user = [&](int n) {
        nlohmann::json line = { { "type", "user" }, { "timestamp", iso(now - 5000 + n) },
            { "message", { { "role", "user" }, { "content", padding } } } };
        return line.dump() + "\n";
    };
    auto transcript = [&](int file, int lines) {
        std::string text;
        for (int n = 0; n < lines; ++n) {
            // Every file repeats the last messages of the one before it, one in three with more output.
            const int message = file * 40 + n - 10;
            const int output = 5 + message % 7 + (n < 10 && message % 3 == 0 ? file % 4 : 0);
            text += claudeLine("m" + std::to_string(message), 100 + message % 13, output, now - 4000 + message,
                message % 2 ? "claude-opus" : "claude-sonnet");
            text += user(n);
        }
        return text;
    };
    auto path = [&](int file) { return claude("p" + std::to_string(file % 5) + "/s" + std::to_string(file) + ".jsonl"); };
    for (int file = 0; file < 48; ++file)
        write(path(file), transcript(file, 50));

    TokenScanner serial(&TokenFiles::root);
    serial.setThreads(1);
    TokenScanner parallel(&TokenFiles::root);
    parallel.setThreads(8);
    auto expectSame = [&](const char* when) {
        const TokenScanner::Result one = serial.scan(now);
        const TokenScanner::Result many = parallel.scan(now);
        EXPECT_FALSE(one.buckets.empty()) << when;
        EXPECT_EQ(many.buckets, one.buckets) << when;
        EXPECT_EQ(many.sources, one.sources) << when;
    };
    expectSame("read whole");

    for (int file = 0; file < 48; file += 3)
        append(path(file), transcript(file + 100, 5), now - 30);
    expectSame("read on after appends");

    write(path(7), transcript(8, 30), now - 20);
    std::filesystem::remove(path(9));
    append(path(12), transcript(3, 2).substr(0, 150), now - 10);
    expectSame("after a rewrite, a removal and a cut line");
}
