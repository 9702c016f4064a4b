#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

// The one-line texts a tool call shows in the island.
namespace ToolText {

// The last component of a non-empty path ("/a/b/" gives "b"); empty otherwise.
std::string base(const std::optional<std::string>& path);

// The detail line of a tool step, e.g. "编辑 main.cpp" or "运行 make".
std::string toolSummary(const std::string& toolName, const nlohmann::json& toolInput);

// What the tool works on: a file name, else the first line of its command, pattern or url.
std::optional<std::string> hookToolTarget(const nlohmann::json& toolInput);

}
