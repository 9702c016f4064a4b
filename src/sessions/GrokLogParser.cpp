#include "sessions/GrokLogParser.h"

#include "records/JsonCodec.h"
#include "records/TextLines.h"
#include "records/Utf8.h"
#include "sessions/OutsideFiles.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <unordered_map>

namespace GrokLogParser {

namespace {

using Json = nlohmann::json;
using records::textAt;

const Json& emptyObject()
{
    static const Json empty = Json::object();
    return empty;
}

const Json& nullValue()
{
    static const Json null;
    return null;
}

const Json& member(const Json& object, const char* key)
{
    if (!object.is_object())
        return nullValue();
    auto it = object.find(key);
    return it == object.end() ? nullValue() : *it;
}

// The object under `key`, or an empty object when it is missing or of another type.
const Json& objectAt(const Json& object, const char* key)
{
    const Json& value = member(object, key);
    return value.is_object() ? value : emptyObject();
}

std::optional<std::string> nonEmptyTextAt(const Json& object, const char* key)
{
    auto text = textAt(object, key);
    if (!text || text->empty())
        return std::nullopt;
    return std::string(*text);
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// Both logs are JSON lines. A JSON text holds no raw line feed, so every one ends a record; a carriage
// return left at the end of a line is whitespace to the JSON reader.
template <typename Visit> void forEachJsonObject(std::string_view text, Visit visit)
{
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(begin, end - begin);
        begin = end + 1;
        if (line.empty())
            continue;
        Json value = records::parseJson(line).value_or(Json());
        if (value.is_object())
            visit(value);
    }
}

// Line numbers come from the tool's JSON; a huge one must not overflow while rows are counted on.
void advance(std::optional<std::int64_t>& line)
{
    if (line && *line < std::numeric_limits<std::int64_t>::max())
        ++*line;
}

void appendRows(GrokStep& step, std::string_view text, char sign, std::optional<std::int64_t>& line)
{
    if (text.empty())
        return;
    for (std::string_view piece : splitLines(text)) {
        if (step.diff.size() < maxDiffRows)
            step.diff.push_back(DiffRow { line, sign, cutCharacters(piece, maxLineCharacters) });
        advance(line);
    }
}

std::vector<std::string> cutLines(std::string_view text)
{
    std::vector<std::string> lines;
    for (std::string_view piece : splitLines(text))
        lines.push_back(cutCharacters(piece, maxLineCharacters));
    return lines;
}

void keepLast(std::vector<std::string>& lines, std::size_t count)
{
    if (lines.size() > count)
        lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(count));
}

struct EventsSummary {
    std::unordered_map<std::string, double> durations;
    std::optional<std::string> phase;
    std::optional<double> phaseAt;
};

EventsSummary readEvents(std::string_view events)
{
    EventsSummary out;
    double bestAt = 0;
    forEachJsonObject(events, [&](const Json& line) {
        auto type = textAt(line, "type");
        if (type == "tool_completed") {
            auto id = textAt(line, "tool_call_id");
            auto ms = asDouble(member(line, "duration_ms"));
            if (id && ms)
                out.durations[std::string(*id)] = *ms / 1000.0;
        } else if (type == "phase_changed") {
            auto phase = textAt(line, "phase");
            auto at = asDouble(member(line, "ts"));
            // Not smaller, so among equal times the later line wins.
            if (phase && at && *at >= bestAt) {
                bestAt = *at;
                out.phase = phase;
            }
        }
    });
    if (out.phase && bestAt > 0)
        out.phaseAt = bestAt;
    return out;
}

void applyInputs(GrokStep& step, const Json& input)
{
    auto candidate = nonEmptyTextAt(input, "target_file");
    if (!candidate)
        candidate = nonEmptyTextAt(input, "file_path");
    if (candidate)
        step.path = candidate;
    if (auto command = nonEmptyTextAt(input, "command")) {
        step.command = command;
        if (step.target.empty())
            step.target = firstLine(*command, targetCharacters);
    }
    if (!step.target.empty())
        return;
    if (candidate) {
        step.target = lastPathComponent(*candidate);
        return;
    }
    for (const char* key : { "pattern", "url", "target_directory" }) {
        if (auto text = nonEmptyTextAt(input, key)) {
            step.target = cutCharacters(*text, targetCharacters);
            return;
        }
    }
}

void applyOutputs(GrokStep& step, const Json& output)
{
    std::string_view type = textAt(output, "type").value_or("");
    const Json& applied = member(output, "EditsApplied");
    const Json& content = member(output, "FileContent");
    if (type == "SearchReplace" && applied.is_object()) {
        if (auto path = textAt(applied, "absolute_path"))
            step.path = path;
        // Counts and rows come from the first update that carries the applied edits.
        if (step.add == 0 && step.del == 0 && step.diff.empty())
            applyEdits(step, member(applied, "edits"));
    } else if (type == "ReadFile" && content.is_object()) {
        if (auto path = textAt(content, "absolute_path")) {
            step.path = path;
            if (step.target.empty())
                step.target = lastPathComponent(*path);
        }
    } else if (type == "Bash") {
        if (auto command = nonEmptyTextAt(output, "command"))
            step.command = command;
        step.exitCode = asInt(member(output, "exit_code"));
        auto printed = textAt(output, "output_for_prompt");
        step.outputLines = outputLines(printed ? std::optional<std::string>(*printed) : std::nullopt);
    } else if (type == "Write" || step.name == "write" || step.name == "Write") {
        if (step.add == 0) {
            if (auto text = textAt(output, "content"); text && lineCount(*text) > 0)
                step.add = lineCount(*text);
        }
    }
}

// The time of an update line: "agentTimestampMs" in seconds, else the top-level "timestamp" as written.
std::optional<double> lineTime(const Json& line, const Json& meta)
{
    if (auto ms = asDouble(member(meta, "agentTimestampMs")))
        return *ms / 1000.0;
    return asDouble(member(line, "timestamp"));
}

struct UpdatesPass {
    const EventsSummary& events;
    std::optional<std::string> promptID;
    std::vector<GrokStep> steps;
    std::unordered_map<std::string, std::size_t> index;
    std::optional<std::int64_t> turnTokens;

    void visit(const Json& line)
    {
        const Json& params = objectAt(line, "params");
        const Json& meta = objectAt(params, "_meta");
        const Json& update = objectAt(params, "update");
        std::string_view kind = textAt(update, "sessionUpdate").value_or("");

        auto prompt = textAt(meta, "promptId");
        if (!prompt)
            prompt = textAt(update, "prompt_id");
        if (prompt) {
            if (promptID && *promptID != *prompt) {
                steps.clear();
                index.clear();
            }
            promptID = prompt;
        }

        if (kind == "turn_completed") {
            if (auto tokens = asInt(member(objectAt(update, "usage"), "totalTokens")))
                turnTokens = tokens;
        } else if (kind == "tool_call" || kind == "tool_call_update") {
            toolUpdate(line, meta, update);
        }
    }

    void toolUpdate(const Json& line, const Json& meta, const Json& update)
    {
        auto id = nonEmptyTextAt(update, "toolCallId");
        if (!id)
            return;
        auto time = lineTime(line, meta);

        auto found = index.find(*id);
        if (found == index.end()) {
            GrokStep fresh;
            fresh.id = *id;
            fresh.name = toolName(update, *id);
            fresh.started = time.value_or(0);
            found = index.emplace(*id, steps.size()).first;
            steps.push_back(std::move(fresh));
        }
        GrokStep& step = steps[found->second];

        auto status = textAt(update, "status");
        if (status == "completed")
            step.status = GrokStep::Status::completed;
        else if (status == "failed")
            step.status = GrokStep::Status::failed;

        if (step.name.empty() || step.name == "tool")
            step.name = toolName(update, step.id);
        if (auto name = nonEmptyTextAt(objectAt(objectAt(update, "_meta"), toolMetaKey), "name"))
            step.name = *name;
        if (startsWith(step.id, "ws_"))
            step.name = "web_search";

        applyInputs(step, objectAt(update, "rawInput"));
        if (const Json& output = member(update, "rawOutput"); output.is_object())
            applyOutputs(step, output);

        auto reported = events.durations.find(step.id);
        if (reported != events.durations.end())
            step.duration = reported->second;
        else if (time && status && step.started > 0 && *time >= step.started)
            step.duration = *time - step.started;
    }
};

void keepNewestDiff(std::vector<GrokStep>& steps)
{
    bool found = false;
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        if (found) {
            it->diff.clear();
            continue;
        }
        found = it->add > 0 || it->del > 0 || !it->diff.empty();
    }
}

std::vector<GrokFileChange> fileChanges(const std::vector<GrokStep>& steps)
{
    std::vector<GrokFileChange> files;
    for (const GrokStep& step : steps) {
        if (!step.path || (step.add <= 0 && step.del <= 0))
            continue;
        auto it
            = std::find_if(files.begin(), files.end(), [&](const GrokFileChange& f) { return f.path == *step.path; });
        if (it == files.end())
            files.push_back(GrokFileChange { *step.path, step.add, step.del });
        else {
            it->add += step.add;
            it->del += step.del;
        }
    }
    return files;
}

void chooseOutput(GrokActivity& activity, const std::string& dir)
{
    const auto& steps = activity.steps;
    auto running = std::find_if(steps.rbegin(), steps.rend(),
        [](const GrokStep& s) { return s.status == GrokStep::Status::running && s.command; });
    // The step id names a file in the session's folder; one that would leave the folder is not read.
    if (running != steps.rend() && isConfinedName(running->id)) {
        if (auto lines = terminalTail(dir + "/terminal/" + running->id + ".log")) {
            activity.output = std::move(*lines);
            activity.outputCommand = running->command;
            return;
        }
    }
    auto finished = std::find_if(
        steps.rbegin(), steps.rend(), [](const GrokStep& s) { return s.command && !s.outputLines.empty(); });
    if (finished != steps.rend()) {
        activity.output = finished->outputLines;
        activity.outputCommand = finished->command;
        activity.exitCode = finished->exitCode;
    }
}

}

std::optional<double> asDouble(const nlohmann::json& value)
{
    if (!value.is_number())
        return std::nullopt;
    return value.get<double>();
}

std::optional<std::int64_t> asInt(const nlohmann::json& value)
{
    if (value.is_number_integer() && !value.is_number_unsigned())
        return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (value.is_number_float()) {
        double d = std::trunc(value.get<double>());
        // 2^63 is the first double past the range; converting it or anything larger is undefined.
        if (!std::isfinite(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
            return std::nullopt;
        return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

std::string toolName(const nlohmann::json& update, std::string_view id)
{
    if (startsWith(id, "ws_"))
        return "web_search";
    if (auto name = nonEmptyTextAt(objectAt(objectAt(update, "_meta"), toolMetaKey), "name"))
        return *name;
    if (auto title = nonEmptyTextAt(update, "title"))
        return *title;
    return "tool";
}

void applyEdits(GrokStep& step, const nlohmann::json& edits)
{
    auto listOfObjects = [](const Json& value) {
        return value.is_array() && std::all_of(value.begin(), value.end(), [](const Json& e) { return e.is_object(); });
    };
    const Json* list = nullptr;
    if (edits.is_object() && listOfObjects(member(edits, "details")))
        list = &member(edits, "details");
    else if (listOfObjects(edits))
        list = &edits;
    if (!list)
        return;

    for (const Json& edit : *list) {
        std::string_view oldText = textAt(edit, "old_string").value_or("");
        std::string_view newText = textAt(edit, "new_string").value_or("");
        step.del += lineCount(oldText);
        step.add += lineCount(newText);

        std::optional<std::int64_t> line = asInt(member(edit, "old_line"));
        appendRows(step, oldText, '-', line);
        // Without its own number the added text continues where the removed text ended.
        if (auto newLine = asInt(member(edit, "new_line")))
            line = newLine;
        appendRows(step, newText, '+', line);
    }
}

std::int64_t lineCount(std::string_view text)
{
    if (text.empty())
        return 0;
    auto pieces = splitLines(text);
    // n pieces means n - 1 line feeds; a final empty piece means the text ended with one.
    auto feeds = static_cast<std::int64_t>(pieces.size()) - 1;
    return pieces.back().empty() ? feeds : feeds + 1;
}

std::vector<std::string> outputLines(const std::optional<std::string>& text)
{
    if (!text || text->empty())
        return {};
    std::vector<std::string> lines = cutLines(*text);
    if (!lines.empty() && startsWith(lines.front(), "exit:"))
        lines.erase(lines.begin());
    keepLast(lines, maxOutputLines);
    return lines;
}

std::optional<std::vector<std::string>> terminalTail(const std::string& path)
{
    auto tail = readFileTail(path, terminalTailBytes);
    if (!tail)
        return std::nullopt;
    // The command may be writing its log this instant; a character cut off at the end is not damage.
    auto window = windowText(*tail, LonePartialLine::drop);
    if (!window || window->empty())
        return std::nullopt;
    std::vector<std::string> lines = cutLines(*window);
    keepLast(lines, maxOutputLines);
    return lines;
}

std::vector<std::string_view> splitLines(std::string_view text)
{
    std::vector<std::string_view> pieces;
    std::size_t begin = 0;
    std::size_t search = 0;
    for (;;) {
        std::size_t feed = text.find('\n', search);
        if (feed == std::string_view::npos)
            break;
        search = feed + 1;
        // CR LF is one character; its line feed does not split.
        if (feed > 0 && text[feed - 1] == '\r')
            continue;
        pieces.push_back(text.substr(begin, feed - begin));
        begin = feed + 1;
    }
    pieces.push_back(text.substr(begin));
    return pieces;
}

std::string cutCharacters(std::string_view text, std::size_t count)
{
    // A character is at least one byte, so a short text needs no decoding.
    if (text.size() <= count)
        return std::string(text);
    return utf8::prefixGraphemes(text, count);
}

GrokActivity parse(std::string_view updates, std::string_view events, const std::string& dir)
{
    EventsSummary summary = readEvents(events);
    UpdatesPass pass { summary, {}, {}, {}, {} };
    forEachJsonObject(updates, [&](const Json& line) { pass.visit(line); });

    GrokActivity activity;
    activity.promptID = std::move(pass.promptID);
    activity.steps = std::move(pass.steps);
    if (activity.steps.size() > maxSteps)
        activity.steps.erase(activity.steps.begin(), activity.steps.end() - static_cast<std::ptrdiff_t>(maxSteps));
    keepNewestDiff(activity.steps);
    activity.files = fileChanges(activity.steps);
    chooseOutput(activity, dir);
    activity.phase = std::move(summary.phase);
    activity.phaseAt = summary.phaseAt;
    activity.turnTokens = pass.turnTokens;
    return activity;
}

}
