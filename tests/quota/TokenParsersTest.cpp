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

// Codex's usage object; versions before cache writes were reported have no "cache_write_input_tokens".
std::string usage(int input, int cached = 0, int output = 0, std::optional<int> cacheWrite = std::nullopt)
{
    std::string text = R"({"input_tokens":)" + std::to_string(input) + R"(,"cached_input_tokens":)"
        + std::to_string(cached) + R"(,"output_tokens":)" + std::to_string(output);
    if (cacheWrite)
        text += R"(,"cache_write_input_tokens":)" + std::to_string(*cacheWrite);
    return text + R"(,"reasoning_output_tokens":0,"total_tokens":)" + std::to_string(input + output) + "}";
}

// A response's usage record as Codex writes it beside its running totals, with the turn's and the thread's
// sums so far, which are not what the record adds.
std::string usageRecord(const std::string& time, const std::string& thread, const std::string& use,
    const std::string& sums = usage(999999, 0, 999999))
{
    return R"({"timestamp":")" + time + R"(","type":"token_usage_record","payload":{"thread_id":")" + thread
        + R"(","turn_id":"turn-1","session_id":")" + thread + R"(","root_turn_id":"turn-1","response_id":"resp_)" + time
        + R"(","usage":)" + use + R"(,"turn_token_usage":)" + sums + R"(,"thread_token_usage":)" + sums + "}}\n";
}

std::string sessionMeta(const std::string& thread)
{
    return R"({"timestamp":"2025-03-01T09:59:00Z","type":"session_meta","payload":{"id":")" + thread
        + R"(","cli_version":"0.169.0"}})"
          "\n";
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
            "[\"token_count\"]\n{\"token_count\": \n" + codexReport(t1, usage(5)) + "\"turn_context\"\n", { 5, 0, 0 } },
        // Input includes the cache writes as it includes the cache reads: they are not added to it again.
        CodexCase { "CacheWritesArePartOfTheInput",
            codexReport(t1, usage(1000, 200, 50, 300), usage(1000, 200, 50, 300))
                + codexReport(t2, usage(1600, 500, 80, 400), usage(600, 300, 30, 100)),
            { 1600, 500, 80 } },
        CodexCase { "NegativeCacheWriteDifferenceAddsNoCacheWrites",
            codexReport(t1, usage(1000, 0, 10, 300)) + codexReport(t2, usage(1200, 0, 20, 100)), { 1200, 0, 20 } },
        // Newer versions report each response twice: in its record and in the totals that follow it.
        CodexCase { "UsageRecordsAndTheirTotalsCountOnce",
            sessionMeta("t") + usageRecord(t1, "t", usage(1000, 200, 50, 300))
                + codexReport(t1, usage(1000, 200, 50, 300), usage(1000, 200, 50, 300))
                + usageRecord(t2, "t", usage(600, 300, 30, 100))
                + codexReport(t2, usage(1600, 500, 80, 400), usage(600, 300, 30, 100)),
            { 1600, 500, 80 } },
        // A session an older Codex began and a newer one resumed.
        CodexCase { "TotalsBeforeTheFirstRecordStillCount",
            sessionMeta("t") + codexReport(t1, usage(1000, 100, 10)) + codexReport(t2, usage(1500, 200, 20))
                + usageRecord(t3, "t", usage(700, 0, 7, 50)) + codexReport(t3, usage(2200, 200, 27, 50)),
            { 2200, 200, 27 } },
        CodexCase { "RecordOfAnotherThreadIsACopy",
            sessionMeta("t") + usageRecord(t1, "parent", usage(90000, 0, 900)) + codexReport(t1, usage(100, 0, 1)),
            { 100, 0, 1 } },
        CodexCase { "RecordWithoutThreadOrSessionLineCounts",
            usageRecord(t1, "", usage(300, 100, 3, 20)) + codexReport(t1, usage(300, 100, 3, 20)),
            { 300, 100, 3 } },
        CodexCase { "RecordWithoutTimeOrUsageIsSkippedAndTotalsGoOn",
            sessionMeta("t") + usageRecord("2025-03-01", "t", usage(5000))
                + R"({"timestamp":"2025-03-01T10:00:00Z","type":"token_usage_record","payload":{"thread_id":"t","usage":7}})"
                  "\n"
                + codexReport(t1, usage(100, 0, 1)),
            { 100, 0, 1 } },
        CodexCase { "RecordAddingNothingStillHandsCountingToRecords",
            sessionMeta("t") + usageRecord(t1, "t", usage(0)) + codexReport(t2, usage(400, 0, 4)), { 0, 0, 0 } },
        CodexCase { "NegativeRecordPartsCountZero", usageRecord(t1, "t", usage(100, -5, 1, -7)), { 100, 0, 1 } },
        // A compaction keeps a copy of the latest record; it is no usage of its own.
        CodexCase { "CompactionCopyOfARecordIsNotCounted",
            sessionMeta("t") + usageRecord(t1, "t", usage(100, 0, 1))
                + R"({"timestamp":"2025-03-01T11:00:00Z","type":"compacted","payload":{"message":"","latest_token_usage_record":{"thread_id":"t","usage":)"
                + usage(100, 0, 1) + "}}}\n",
            { 100, 0, 1 } }));

// A turn of two responses as Codex 0.169.0 wrote it (its session and turn lines cut short): each response
// has its record, then the report of the new running total.
const std::string codex0169Turn
    = R"({"timestamp":"2026-12-19T23:10:46.616Z","ordinal":0,"type":"session_meta","payload":{"session_id":"01a29092-7338-7032-8e19-2f1cdc12b9fa","id":"01a29092-7338-7032-8e19-2f1cdc12b9fa","timestamp":"2026-12-19T23:10:46.588Z","originator":"codex_exec","cli_version":"0.169.0","source":"exec"}})"
      "\n"
      R"({"timestamp":"2026-12-19T23:10:46.640Z","ordinal":5,"type":"turn_context","payload":{"turn_id":"01a29092-7352-7ce3-9907-44e3479c580c","model":"gpt-5"}})"
      "\n"
      R"({"timestamp":"2026-12-19T23:10:46.731Z","ordinal":10,"type":"token_usage_record","payload":{"thread_id":"01a29092-7338-7032-8e19-2f1cdc12b9fa","turn_id":"01a29092-7352-7ce3-9907-44e3479c580c","session_id":"01a29092-7338-7032-8e19-2f1cdc12b9fa","root_turn_id":"01a29092-7352-7ce3-9907-44e3479c580c","response_id":"resp_probe_1","usage":{"input_tokens":1000,"cached_input_tokens":200,"cache_write_input_tokens":300,"output_tokens":50,"reasoning_output_tokens":10,"total_tokens":1050},"turn_token_usage":{"input_tokens":1000,"cached_input_tokens":200,"cache_write_input_tokens":300,"output_tokens":50,"reasoning_output_tokens":10,"total_tokens":1050},"thread_token_usage":{"input_tokens":1000,"cached_input_tokens":200,"cache_write_input_tokens":300,"output_tokens":50,"reasoning_output_tokens":10,"total_tokens":1050}}})"
      "\n"
      R"({"timestamp":"2026-12-19T23:10:46.734Z","ordinal":12,"type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":{"input_tokens":1000,"cached_input_tokens":200,"cache_write_input_tokens":300,"output_tokens":50,"reasoning_output_tokens":10,"total_tokens":1050},"last_token_usage":{"input_tokens":1000,"cached_input_tokens":200,"cache_write_input_tokens":300,"output_tokens":50,"reasoning_output_tokens":10,"total_tokens":1050},"last_usage_includes_reasoning":false,"model_context_window":258400},"rate_limits":{"limit_id":"codex","limit_name":null,"primary":null,"secondary":null,"credits":null,"individual_limit":null,"spend_control_reached":null,"plan_type":null,"rate_limit_reached_type":null}}})"
      "\n"
      R"({"timestamp":"2026-12-19T23:10:46.776Z","ordinal":15,"type":"token_usage_record","payload":{"thread_id":"01a29092-7338-7032-8e19-2f1cdc12b9fa","turn_id":"01a29092-7352-7ce3-9907-44e3479c580c","session_id":"01a29092-7338-7032-8e19-2f1cdc12b9fa","root_turn_id":"01a29092-7352-7ce3-9907-44e3479c580c","response_id":"resp_probe_2","usage":{"input_tokens":1500,"cached_input_tokens":1100,"cache_write_input_tokens":100,"output_tokens":20,"reasoning_output_tokens":0,"total_tokens":1520},"turn_token_usage":{"input_tokens":2500,"cached_input_tokens":1300,"cache_write_input_tokens":400,"output_tokens":70,"reasoning_output_tokens":10,"total_tokens":2570},"thread_token_usage":{"input_tokens":2500,"cached_input_tokens":1300,"cache_write_input_tokens":400,"output_tokens":70,"reasoning_output_tokens":10,"total_tokens":2570}}})"
      "\n"
      R"({"timestamp":"2026-12-19T23:10:46.778Z","ordinal":16,"type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":{"input_tokens":2500,"cached_input_tokens":1300,"cache_write_input_tokens":400,"output_tokens":70,"reasoning_output_tokens":10,"total_tokens":2570},"last_token_usage":{"input_tokens":1500,"cached_input_tokens":1100,"cache_write_input_tokens":100,"output_tokens":20,"reasoning_output_tokens":0,"total_tokens":1520},"last_usage_includes_reasoning":false,"model_context_window":258400},"rate_limits":{"limit_id":"codex","limit_name":null,"primary":null,"secondary":null,"credits":null,"individual_limit":null,"spend_control_reached":null,"plan_type":null,"rate_limit_reached_type":null}}})"
      "\n";

struct CodexBucketCase {
    const char* name;
    std::string log;
    // By the time of the report and the model it counts under.
    std::vector<std::tuple<std::string, std::string, TokenCounts>> expected;
};

void PrintTo(const CodexBucketCase& c, std::ostream* os)
{
    *os << c.name;
}

class CodexBuckets : public testing::TestWithParam<CodexBucketCase> { };

// Each report counts in its own hour, under the model of the last turn context before it.
TEST_P(CodexBuckets, EachReportCountsInItsHourUnderItsModel)
{
    TempDir dir;
    dir.write("rollout-a.jsonl", GetParam().log);
    auto read = TokenStats::parseCodex(dir.file("rollout-a.jsonl"));
    auto seconds = [](const std::string& t) {
        nlohmann::json text = t;
        return *TokenStats::date(&text);
    };
    TokenBuckets expected;
    std::optional<double> newest;
    for (const auto& [time, model, counts] : GetParam().expected) {
        expected[{ static_cast<std::int64_t>(seconds(time) / 3600), ProviderID::codex, model }] += counts;
        newest = std::max(newest.value_or(0), seconds(time));
    }
    EXPECT_EQ(read.buckets, expected);
    EXPECT_EQ(read.newest, newest);
}

INSTANTIATE_TEST_SUITE_P(Logs, CodexBuckets,
    testing::Values(
        CodexBucketCase { "RunningTotals",
            codexReport(t1, usage(10)) + turnContext("gpt-5") + codexReport(t2, usage(30)) + turnContext("")
                + codexReport(t3, usage(60)),
            { { t1, "codex", { 10, 0, 0 } }, { t2, "gpt-5", { 20, 0, 0 } }, { t3, "gpt-5", { 30, 0, 0 } } } },
        CodexBucketCase { "UsageRecords",
            sessionMeta("t") + turnContext("gpt-5") + codexReport(t1, usage(10)) + turnContext("gpt-5.5")
                + usageRecord(t2, "t", usage(30, 10, 3, 5)) + codexReport(t2, usage(40, 10, 3, 5))
                + turnContext("gpt-5-mini") + usageRecord(t3, "t", usage(7, 0, 1))
                + codexReport(t3, usage(47, 10, 4, 5)),
            { { t1, "gpt-5", { 10, 0, 0 } }, { t2, "gpt-5.5", { 30, 10, 3 } }, { t3, "gpt-5-mini", { 7, 0, 1 } } } },
        // A response that ended incomplete has its record, but its tokens reach the totals only with the
        // next report.
        CodexBucketCase { "ResponseWithoutItsOwnReportCountsAtItsRecord",
            sessionMeta("t") + usageRecord(t1, "t", usage(100, 0, 1)) + codexReport(t1, usage(100, 0, 1))
                + usageRecord(t2, "t", usage(50, 0, 2)) + usageRecord(t3, "t", usage(30, 0, 3))
                + codexReport(t3, usage(180, 0, 6)),
            { { t1, "codex", { 100, 0, 1 } }, { t2, "codex", { 50, 0, 2 } }, { t3, "codex", { 30, 0, 3 } } } },
        CodexBucketCase { "Codex0169Turn", codex0169Turn,
            { { "2026-12-19T23:10:46.731Z", "gpt-5", { 1000, 200, 50 } },
                { "2026-12-19T23:10:46.776Z", "gpt-5", { 1500, 1100, 20 } } } }));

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
    testing::Values(ClaudeCase { "InputIncludesCacheCreationAndRead", claudeLine("m1", "r1", 10, 100, 1000, 5),
                        { 1110, 1000, 5 } },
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
        { "claude-transcripts/sniffly-ai-music/ba79134d-b6e9-4867-af0c-6941038c9e4b.jsonl",
            { 519932, 503769, 2266 } },
        { "claude-transcripts/sniffly-ai-music/d3ad4cdc-5657-435d-98fa-0035d53e383d.jsonl",
            { 3928738, 3754072, 16769 } },
        { "claude-transcripts/sniffly-ai-music/fed8ce56-bc79-401f-a83e-af084253362f.jsonl",
            { 60632, 44544, 278 } },
        { "claude-transcripts/sniffly-ai-music/ff71dbed-a4f2-4284-a4fc-fe2fb90de929.jsonl", { 0, 0, 0 } },
    };
    for (const auto& c : claude)
        EXPECT_EQ(sum(TokenStats::parseClaude((dir / c.file).string()).buckets), c.expected) << c.file;
    const SampleCase codex[] = {
        { "codex-rollouts/ccusage-fixtures/session-alpha.jsonl", { 3500, 750, 425 } },
        { "codex-rollouts/ccusage-rust-fixtures/issue_1970.jsonl", { 1000, 400, 10 } },
        // A fork: its first report is the parent's 990,000 input, counted in the parent's log. Its two
        // responses each have a usage record and a report; each counts once.
        { "codex-rollouts/ccusage-rust-fixtures/issue_2046.jsonl", { 20000, 4000, 200 } },
        { "codex-rollouts/simonw-sample_codex_session.0.77.0.jsonl", { 0, 0, 0 } },
    };
    for (const auto& c : codex)
        EXPECT_EQ(sum(TokenStats::parseCodex((dir / c.file).string()).buckets), c.expected) << c.file;
}

}
