#pragma once

#include "quota/TokenTypes.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

// How one log line or usage file turns into token records. Lines are parsed with simdjson; a line
// counts only when it parses whole as a JSON object.
namespace TokenLogs {

// Sums of a bucket kept 128 bits wide, so that adding and later taking away a file's share gives back
// exactly what a scan from scratch gives, however large the numbers in a broken log are. `records`
// counts what was added, so a bucket that no file feeds any more can go.
struct WideCounts {
    __int128 input = 0;
    __int128 cached = 0;
    __int128 output = 0;
    std::int64_t records = 0;

    void add(const TokenCounts& counts, int sign = 1)
    {
        input += sign * static_cast<__int128>(counts.input);
        cached += sign * static_cast<__int128>(counts.cached);
        output += sign * static_cast<__int128>(counts.output);
        records += sign;
    }
    void add(const WideCounts& other, int sign = 1)
    {
        input += sign * other.input;
        cached += sign * other.cached;
        output += sign * other.output;
        records += sign * other.records;
    }
    TokenCounts clamped() const;
};

using WideBuckets = std::unordered_map<TokenKey, WideCounts, TokenKeyHash>;

// The whole hour a time falls in; nothing when it does not fit a 64-bit hour number.
std::optional<std::int64_t> hourOf(double seconds);

// One token record of a log.
struct Record {
    TokenKey key;
    TokenCounts counts;
    double time = 0;

    // Only a record that adds tokens is counted.
    bool isCounted() const { return static_cast<__int128>(counts.input) + counts.output > 0; }
};

// A Claude Code line with usage: a record, and the message id and request id that its streaming
// copies share ("id|requestId"), absent when the message has no id.
struct ClaudeLine {
    std::optional<std::string> copyKey;
    Record record;
};
std::optional<ClaudeLine> readClaudeLine(std::string_view line);

// Of two copies of one Claude Code message, whether `candidate` replaces `kept`: the larger output
// wins, because earlier streaming copies carry partial output; a tie goes to the later copy.
inline bool replacesCopy(const Record& candidate, const Record& kept)
{
    return candidate.counts.output >= kept.counts.output;
}

// What a Codex session log's reader carries from one line to the next.
//
// Codex reports usage twice. Every version writes "token_count" events with the thread's running total
// (and the last response's usage); newer versions also write one "token_usage_record" line per model
// response, just before the "token_count" that adds the same response to the total. Until a log shows a
// record of its own thread the running totals are counted; from then on the records are, and the totals
// only keep being followed, so that no response counts twice and a session that an older Codex began
// keeps what its totals counted.
struct CodexState {
    std::string model = "codex";
    bool firstReport = true;
    bool sawSessionMeta = false;
    // A fork's first report carries its parent's running total, which the parent's log counted.
    bool forked = false;
    std::string threadId; // the log's own thread, from its first session line
    bool ownRecords = false; // a record of this thread was counted: totals no longer are
    TokenCounts previous;
};
// The tokens a Codex line adds, if any; `state` moves on.
std::optional<Record> readCodexLine(std::string_view line, CodexState& state);

// The needles of each log kind.
inline constexpr std::string_view claudeNeedles[] = { "\"usage\"" };
inline constexpr std::string_view codexNeedles[]
    = { "\"token_count\"", "\"turn_context\"", "\"session_meta\"", "\"token_usage_record\"" };

// A Grok usage file, parsed whole.
struct GrokFile {
    WideBuckets buckets;
    std::optional<double> newest;
};
GrokFile readGrokFile(std::string_view text);

// Record times: an internet date-and-time text (with or without fractional seconds), or a number of
// seconds since 1970, taken as milliseconds above 1,000,000,000,000. A time whose hour number would not
// fit 64 bits is no time.
std::optional<double> timeFromText(std::string_view text);
std::optional<double> timeFromNumber(double number);

// A JSON number as a token count: fractions cut off, values beyond the 64-bit range held at its ends.
std::int64_t countFromNumber(double number);

// Frees the calling thread's parser when a long line made it grow.
void trimParser();

}
