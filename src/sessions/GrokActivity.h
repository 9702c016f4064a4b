#pragma once

#include "records/DiffRow.h"

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

// What a Grok session did in its current prompt, drawn from the tool's own session folder. Plain values
// that compare field by field: the reader keeps the latest one per session and redraws only when a new
// one differs.

// One tool call.
struct GrokStep {
    enum class Status { running, completed, failed };

    std::string id;
    std::string name; // "tool" when nothing better is known
    std::string target; // what the call works on, short; may be empty
    std::optional<std::string> path;
    std::optional<std::string> command;
    Status status = Status::running;
    // The time of the first update seen for the call, 0 when that update had none. Its unit is the
    // tool's: seconds from "agentTimestampMs", or whatever the updates' "timestamp" uses.
    double started = 0;
    std::optional<double> duration;
    std::optional<std::int64_t> exitCode;
    std::int64_t add = 0;
    std::int64_t del = 0;
    std::vector<DiffRow> diff; // only the newest changing step keeps its rows
    std::vector<std::string> outputLines;

    bool operator==(const GrokStep&) const = default;
};

struct GrokFileChange {
    std::string path;
    std::int64_t add = 0;
    std::int64_t del = 0;

    bool operator==(const GrokFileChange&) const = default;
};

struct GrokActivity {
    std::optional<std::string> promptID;
    std::vector<GrokStep> steps; // oldest first, at most 12
    std::vector<GrokFileChange> files; // one per path, in first-change order
    std::vector<std::string> output; // last lines of the latest command, at most 6
    std::optional<std::int64_t> exitCode; // belongs to `output`
    std::optional<std::string> outputCommand;
    std::optional<std::string> phase;
    std::optional<double> phaseAt; // the tool's own time value
    std::optional<std::int64_t> turnTokens;
    std::optional<std::int64_t> contextPercent; // added by the reader
    std::optional<std::string> model; // added by the reader

    bool operator==(const GrokActivity&) const = default;

    // The activity as JSON values for the developer self-test. Leaves out phaseAt and each step's
    // started time and output lines; a step's diff appears as its number of rows.
    nlohmann::json dumpObject() const;
};

const char* statusName(GrokStep::Status status);
