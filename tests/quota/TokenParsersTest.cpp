#include "ReferenceScan.h"
#include "quota/TokenStats.h"
#include "support/Samples.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using testsupport::TempDir;

namespace {

TokenCounts sum(const TokenBuckets& buckets)
{
    TokenCounts total;
    for (const auto& [key, counts] : buckets)
        total += counts;
    return total;
}

std::string codexReport(const std::string& time, const std::string& total, const std::string& last = "")
{
    std::string info = "\"total_token_usage\":" + total;
    if (!last.empty())
        info += ",\"last_token_usage\":" + last;
    return R"({"timestamp":")" + time + R"(","type":"event_msg","payload":{"type":"token_count","info":{)" + info
        + "}}}\n";
}

std::string usage(int input, int cached = 0, int output = 0)
{
    return R"({"input_tokens":)" + std::to_string(input) + R"(,"cached_input_tokens":)" + std::to_string(cached)
        + R"(,"output_tokens":)" + std::to_string(output) + "}";
}

std::string turnContext(const std::string& model)
{
    return R"({"timestamp":"2025-03-01T10:00:00Z","type":"turn_context","payload":{"model":")" + model + "\"}}\n";
}

const std::string t1 = "2025-03-01T10:00:00.000Z";
const std::string t2 = "2025-03-01T11:30:00.000Z";
const std::string t3 = "2025-03-01T12:45:00Z";

struct CodexCase {
    const char* name;
    std::string log;
    TokenCounts expected;
};

void PrintTo(const CodexCase& c, std::ostream* os)
{
    *os << c.name;
}

class CodexRules : public testing::TestWithParam<CodexCase> { };

TEST_P(CodexRules, AddsWhatEachReportAdded)
{
    TempDir dir;
    dir.write("rollout-a.jsonl", GetParam().log);
    auto read = TokenStats::parseCodex(dir.file("rollout-a.jsonl"));
    EXPECT_EQ(sum(read.buckets), GetParam().expected);
    // The plain reading agrees on every case.
    EXPECT_EQ(reference::total(reference::codexFile(dir.file("rollout-a.jsonl"))), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Reports, CodexRules,
    testing::Values(
        CodexCase { "FirstReportTakesLastUsage", codexReport(t1, usage(50000), usage(1200)), { 1200, 0, 0 } },
        CodexCase { "FirstReportWithoutLastTakesTotal", codexReport(t1, usage(50000)), { 50000, 0, 0 } },
        CodexCase { "LaterReportsAddTheDifference", codexReport(t1, usage(1000)) + codexReport(t2, usage(1500)),
            { 1500, 0, 0 } },
        CodexCase { "RestartTakesLastUsageAndMeasuresOnFromIt",
            codexReport(t1, usage(1000)) + codexReport(t2, usage(1500)) + codexReport(t2, usage(300), usage(40))
                + codexReport(t3, usage(350)),
            { 1000 + 500 + 40 + 50, 0, 0 } },
        CodexCase { "RestartWithoutLastAddsNothing",
            codexReport(t1, usage(1000)) + codexReport(t2, usage(300)) + codexReport(t3, usage(310)), { 1010, 0, 0 } },
        CodexCase { "ZeroReportStillEndsTheFirstReportRule",
            codexReport(t1, usage(0)) + codexReport(t2, usage(800), usage(5)), { 800, 0, 0 } },
        CodexCase { "NegativeCachedDifferenceAddsNoCached",
            codexReport(t1, usage(1000, 500, 10)) + codexReport(t2, usage(1200, 100, 20)), { 1200, 500, 20 } },
        CodexCase { "ReportWithoutTimeOrTotalIsSkipped",
            codexReport("2025-03-01", usage(900))
                + R"({"timestamp":"2025-03-01T10:00:00Z","payload":{"type":"token_count","info":{}}})"
                  "\n"
                + codexReport(t1, usage(100)),
            { 100, 0, 0 } },
        CodexCase { "ForkFirstReportOnlySetsTheRunningTotal",
            R"({"timestamp":"2025-03-01T10:00:00Z","type":"session_meta","payload":{"id":"c","forked_from_id":"p"}})"
            "\n" + codexReport(t1, usage(990000, 0, 10000), usage(990000, 0, 10000))
                + codexReport(t2, usage(1000000, 2000, 10100), usage(10000, 2000, 100)),
            { 10000, 2000, 100 } },
        CodexCase { "OnlyTheFirstSessionMetaDecides",
            R"({"timestamp":"2025-03-01T10:00:00Z","type":"session_meta","payload":{"id":"c"}})"
            "\n"
            R"({"timestamp":"2025-03-01T10:00:00Z","type":"session_meta","payload":{"forked_from_id":"p"}})"
            "\n" + codexReport(t1, usage(700)),
            { 700, 0, 0 } },
        CodexCase { "BrokenAndNonObjectLinesAreSkipped",
            "[\"token_count\"]\n{\"token_count\": \n" + codexReport(t1, usage(5)) + "\"turn_context\"\n",
            { 5, 0, 0 } }));

TEST(CodexModels, ReportsCountUnderTheModelOfTheLastTurnContext)
{
    TempDir dir;
    dir.write("rollout-a.jsonl",
        codexReport(t1, usage(10)) + turnContext("gpt-5") + codexReport(t2, usage(30)) + turnContext("")
            + codexReport(t3, usage(60)));
    auto read = TokenStats::parseCodex(dir.file("rollout-a.jsonl"));
    auto seconds = [](const std::string& t) {
        nlohmann::json text = t;
        return *TokenStats::date(&text);
    };
    auto hour = [&](const std::string& t) { return static_cast<std::int64_t>(seconds(t) / 3600); };
    TokenBuckets expected {
        { { hour(t1), ProviderID::codex, "codex" }, { 10, 0, 0 } },
        { { hour(t2), ProviderID::codex, "gpt-5" }, { 20, 0, 0 } },
        { { hour(t3), ProviderID::codex, "gpt-5" }, { 30, 0, 0 } },
    };
    EXPECT_EQ(read.buckets, expected);
    EXPECT_EQ(read.newest, seconds(t3));
}

std::string claudeLine(const std::string& id, const std::string& request, int input, int creation, int read, int output,
    const std::string& model = "claude-sonnet-4", const std::string& time = "2025-03-01T10:00:00.123Z")
{
    nlohmann::json line = { { "type", "assistant" }, { "timestamp", time },
        { "message",
            { { "model", model },
                { "usage",
                    { { "input_tokens", input }, { "cache_creation_input_tokens", creation },
                        { "cache_read_input_tokens", read }, { "output_tokens", output } } } } } };
    if (!id.empty())
        line["message"]["id"] = id;
    if (!request.empty())
        line["requestId"] = request;
    return line.dump() + "\n";
}

struct ClaudeCase {
    const char* name;
    std::string log;
    TokenCounts expected;
};

void PrintTo(const ClaudeCase& c, std::ostream* os)
{
    *os << c.name;
}

class ClaudeRules : public testing::TestWithParam<ClaudeCase> { };

TEST_P(ClaudeRules, CountsEachMessageOnce)
{
    TempDir dir;
    dir.write("a.jsonl", GetParam().log);
    EXPECT_EQ(sum(TokenStats::parseClaude(dir.file("a.jsonl")).buckets), GetParam().expected);
    EXPECT_EQ(reference::total(reference::claudeFile(dir.file("a.jsonl"))), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Lines, ClaudeRules,
    testing::Values(
        ClaudeCase { "InputIncludesCacheCreationAndRead", claudeLine("m1", "r1", 10, 100, 1000, 5), { 1110, 1000, 5 } },
        // Regression: the first streaming copy carries output 1; the complete one comes later.
        ClaudeCase { "StreamingCopiesCountTheLargestOutput",
            claudeLine("m1", "r1", 10, 0, 0, 1) + claudeLine("m1", "r1", 10, 0, 0, 250)
                + claudeLine("m1", "r1", 10, 0, 0, 3),
            { 10, 0, 250 } },
        ClaudeCase { "EqualOutputsTakeTheLaterCopy",
            claudeLine("m1", "r1", 10, 0, 0, 7) + claudeLine("m1", "r1", 99, 0, 0, 7), { 99, 0, 7 } },
        ClaudeCase { "OtherRequestIsAnotherMessage",
            claudeLine("m1", "r1", 10, 0, 0, 1) + claudeLine("m1", "r2", 10, 0, 0, 1), { 20, 0, 2 } },
        ClaudeCase { "LinesWithoutMessageIdAreNeverMerged",
            claudeLine("", "r1", 10, 0, 0, 1) + claudeLine("", "r1", 10, 0, 0, 1), { 20, 0, 2 } },
        ClaudeCase { "SyntheticModelIsNotCounted", claudeLine("m1", "r1", 10, 0, 0, 1, "<synthetic>"), { 0, 0, 0 } },
        ClaudeCase { "ZeroRecordCountsNothingButKeepsItsKey",
            claudeLine("m1", "r1", 0, 0, 0, 0) + claudeLine("m2", "r2", 3, 0, 0, 0), { 3, 0, 0 } },
        ClaudeCase { "TimeMustBeADateAndTime", claudeLine("m1", "r1", 10, 0, 0, 1, "m", "2025-03-01"), { 0, 0, 0 } },
        ClaudeCase { "EmptyTimeIsNoTime", claudeLine("m1", "r1", 10, 0, 0, 1, "m", ""), { 0, 0, 0 } },
        ClaudeCase { "NonObjectAndCutLinesAreSkipped",
            "\"usage\"\n[{\"usage\":1}]\n{\"message\":{\"usage\":{}}\n" + claudeLine("m1", "r1", 1, 0, 0, 1),
            { 1, 0, 1 } },
        ClaudeCase { "NonNumbersCountZero",
            R"({"timestamp":"2025-03-01T10:00:00Z","message":{"usage":{"input_tokens":"12","output_tokens":4.9}}})"
            "\n",
            { 0, 0, 4 } },
        ClaudeCase { "HugeNumbersStayInRange",
            R"({"timestamp":"2025-03-01T10:00:00Z","message":{"usage":{"input_tokens":1e30,"output_tokens":123456789012345678901234567890}}})"
            "\n",
            { INT64_MAX, 0, INT64_MAX } }));

TEST(TokenDates, TextsAndNumbers)
{
    using nlohmann::json;
    auto read = [](const json& value) { return TokenStats::date(&value); };
    EXPECT_EQ(read(json(1'735'689'600'000LL)), 1'735'689'600.0);
    EXPECT_EQ(read(json(1'735'689'600LL)), 1'735'689'600.0);
    EXPECT_EQ(read(json(1'735'689'600.5)), 1'735'689'600.5);
    EXPECT_EQ(read(json("2025-01-01T00:00:00Z")), 1'735'689'600.0);
    EXPECT_NEAR(*read(json("2025-01-01T08:00:00.250+08:00")), 1'735'689'600.25, 1e-6);
    EXPECT_EQ(read(json("2025-01-01")), std::nullopt);
    EXPECT_EQ(read(json(true)), std::nullopt);
    EXPECT_EQ(read(json(nullptr)), std::nullopt);
    EXPECT_EQ(TokenStats::date(nullptr), std::nullopt);
    // An hour number beyond 64 bits is no time rather than a wrapped one.
    EXPECT_EQ(read(json(1e300)), std::nullopt);
}

struct GrokCase {
    const char* name;
    std::string file;
    std::map<std::string, TokenCounts> expected; // by model
    std::optional<double> newest;
};

void PrintTo(const GrokCase& c, std::ostream* os)
{
    *os << c.name;
}

class GrokRules : public testing::TestWithParam<GrokCase> { };

TEST_P(GrokRules, ReadsTurns)
{
    TempDir dir;
    dir.write("usage.json", GetParam().file);
    auto read = TokenStats::parseGrok(dir.file("usage.json"));
    std::map<std::string, TokenCounts> byModel;
    for (const auto& [key, counts] : read.buckets) {
        EXPECT_EQ(key.provider, ProviderID::grok);
        byModel[key.model] += counts;
    }
    EXPECT_EQ(byModel, GetParam().expected);
    EXPECT_EQ(read.newest, GetParam().newest);
}

constexpr double jan1 = 1'735'689'600;

INSTANTIATE_TEST_SUITE_P(Files, GrokRules,
    testing::Values(
        GrokCase { "ModelUsageWinsOverTheTurnsOwnTotals",
            R"({"turns":[{"endedAt":"2025-01-01T00:00:00Z","inputTokens":999,"modelUsage":{"grok-4":{"inputTokens":10,"cachedReadTokens":4,"outputTokens":2},"grok-3":{"inputTokens":5}}}]})",
            { { "grok-4", { 10, 4, 2 } }, { "grok-3", { 5, 0, 0 } } }, jan1 },
        GrokCase { "EmptyModelUsageFallsBackToPrimaryModel",
            R"({"turns":[{"endedAt":1735689600000,"modelUsage":{},"primaryModelId":"grok-code","inputTokens":7,"outputTokens":1}]})",
            { { "grok-code", { 7, 0, 1 } } }, jan1 },
        GrokCase { "NoModelNameGivesGrok", R"({"turns":[{"endedAt":1735689600,"inputTokens":3}]})",
            { { "grok", { 3, 0, 0 } } }, jan1 },
        GrokCase { "TurnWithoutTokensStillRaisesNewest",
            R"({"turns":[{"endedAt":"2025-01-01T00:00:00Z"},{"endedAt":"2025-01-01T01:00:00Z","modelUsage":{"a":{"outputTokens":0}}}]})",
            {}, jan1 + 3600 },
        GrokCase {
            "TurnsMustAllBeObjects", R"({"turns":[{"endedAt":1735689600,"inputTokens":3},1]})", {}, std::nullopt },
        GrokCase { "NotJson", R"({"turns":[)", {}, std::nullopt }));

TEST(TokenLines, OnlyObjectLinesWithANeedleInFileOrder)
{
    TempDir dir;
    dir.write(
        "a.jsonl", "{\"k\":1,\"x\":\"usage\"}\n{\"k\":2}\n[\"usage\"]\n{\"k\":3,\"usage\":0}\r\n{\"k\":4,\"usage\":1}");
    std::string_view needles[] = { "usage" };
    auto lines = TokenStats::lines(dir.file("a.jsonl"), needles);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]["k"], 1);
    EXPECT_EQ(lines[1]["k"], 3);
    EXPECT_EQ(lines[2]["k"], 4);
    EXPECT_TRUE(TokenStats::lines(dir.file("a.jsonl"), {}).empty());
    EXPECT_TRUE(TokenStats::lines(dir.file("missing"), needles).empty());
}

// Totals written out by hand from the samples' own lines.
struct SampleCase {
    const char* file;
    TokenCounts expected;
};

TEST(TokenSamples, EachFileAddsUpAsReadByHand)
{
    if (!testsupport::haveSamples("claude-transcripts"))
        GTEST_SKIP() << "no samples";
    auto dir = testsupport::samplesDir();
    const SampleCase claude[] = {
        { "claude-transcripts/ccusage-fixtures/projects/project-alpha/session-alpha/chat.jsonl", { 745, 70, 250 } },
        { "claude-transcripts/ccusage-fixtures/projects/project-beta/session-beta/chat.jsonl", { 185, 40, 60 } },
        { "claude-transcripts/ccusage-fixtures/test-transcript.jsonl", { 0, 0, 0 } },
        { "claude-transcripts/claude-code-log-2025-06/edge_cases.jsonl", { 488, 0, 435 } },
        { "claude-transcripts/claude-code-log-2025-06/representative_messages.jsonl", { 218, 0, 445 } },
        { "claude-transcripts/claude-code-log-2025-06/session_b.jsonl", { 20, 0, 35 } },
        { "claude-transcripts/claude-code-log-2025-06/todowrite_examples.jsonl", { 883, 0, 328 } },
        { "claude-transcripts/sniffly-ai-music/ba79134d-b6e9-4867-af0c-6941038c9e4b.jsonl", { 519932, 503769, 2266 } },
        { "claude-transcripts/sniffly-ai-music/d3ad4cdc-5657-435d-98fa-0035d53e383d.jsonl",
            { 3928738, 3754072, 16769 } },
        { "claude-transcripts/sniffly-ai-music/fed8ce56-bc79-401f-a83e-af084253362f.jsonl", { 60632, 44544, 278 } },
        { "claude-transcripts/sniffly-ai-music/ff71dbed-a4f2-4284-a4fc-fe2fb90de929.jsonl", { 0, 0, 0 } },
    };
    for (const auto& c : claude)
        EXPECT_EQ(sum(TokenStats::parseClaude((dir / c.file).string()).buckets), c.expected) << c.file;
    const SampleCase codex[] = {
        { "codex-rollouts/ccusage-fixtures/session-alpha.jsonl", { 3500, 750, 425 } },
        { "codex-rollouts/ccusage-rust-fixtures/issue_1970.jsonl", { 1000, 400, 10 } },
        // A fork: its first report is the parent's 990,000 input, counted in the parent's log.
        { "codex-rollouts/ccusage-rust-fixtures/issue_2046.jsonl", { 20000, 4000, 200 } },
        { "codex-rollouts/simonw-sample_codex_session.0.77.0.jsonl", { 0, 0, 0 } },
    };
    for (const auto& c : codex)
        EXPECT_EQ(sum(TokenStats::parseCodex((dir / c.file).string()).buckets), c.expected) << c.file;
}

}
