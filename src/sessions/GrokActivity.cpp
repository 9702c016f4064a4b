/*
 * Writes an activity as one JSON object: dumpObject builds the list of steps and the list of
 * files, then adds the fields of the activity itself. Optional values go through putIfPresent, so
 * an unset one has no key at all instead of a null.
 */
#include "sessions/GrokActivity.h"

#include <nlohmann/json.hpp>

namespace {

template <typename T> void putIfPresent(nlohmann::json& object, const char* key, const std::optional<T>& value)
{
    if (value)
        object[key] = *value;
}

}

const char* statusName(GrokStep::Status status)
{
    switch (status) {
    case GrokStep::Status::running:
        return "running";
    case GrokStep::Status::completed:
        return "completed";
    case GrokStep::Status::failed:
        return "failed";
    }
    // Reached only for a value outside the enum. The switch has no default, so compilers can warn
    // when a new Status lacks its case.
    return "running";
}

nlohmann::json GrokActivity::dumpObject() const
{
    // Made an array explicitly, since a default json value is null: an activity without steps
    // gives [].
    auto stepList = nlohmann::json::array();
    for (const GrokStep& step : steps) {
        // "diff" carries only the size of the step's diff, not its content.
        nlohmann::json s = {
            { "id", step.id },
            { "name", step.name },
            { "target", step.target },
            { "status", statusName(step.status) },
            { "add", step.add },
            { "del", step.del },
            { "diff", step.diff.size() },
        };
        putIfPresent(s, "path", step.path);
        putIfPresent(s, "command", step.command);
        putIfPresent(s, "exitCode", step.exitCode);
        putIfPresent(s, "duration", step.duration);
        stepList.push_back(std::move(s));
    }
    auto fileList = nlohmann::json::array();
    for (const GrokFileChange& file : files)
        fileList.push_back({ { "path", file.path }, { "add", file.add }, { "del", file.del } });

    nlohmann::json out = {
        { "steps", std::move(stepList) },
        { "files", std::move(fileList) },
        { "output", output },
    };
    putIfPresent(out, "promptID", promptID);
    putIfPresent(out, "exitCode", exitCode);
    putIfPresent(out, "outputCommand", outputCommand);
    putIfPresent(out, "phase", phase);
    putIfPresent(out, "turnTokens", turnTokens);
    putIfPresent(out, "contextPercent", contextPercent);
    putIfPresent(out, "model", model);
    return out;
}
