#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

// What the agents' tools do, and the one-line texts a tool call shows in the island.
namespace ToolText {

enum class ToolClass {
    shell,
    write,
    edit,
    read,
    search,
    web,
    subagent,
    other,
};

// The class of a tool by its exact name, in either agent's spelling. The approval gate and the texts
// below read this one table, so a name added here is summarised and gated alike.
ToolClass toolClass(const std::string& toolName);

// The last component of a non-empty path ("/a/b/" gives "b"); empty otherwise.
std::string base(const std::optional<std::string>& path);

// The detail line of a tool step, e.g. "编辑 main.cpp" or "运行 make".
std::string toolSummary(const std::string& toolName, const nlohmann::json& toolInput);

// What the tool works on: a file name, else the first line of its command, pattern or url.
std::optional<std::string> hookToolTarget(const nlohmann::json& toolInput);

}
