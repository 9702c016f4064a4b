/*
 * Maps tool names to classes and builds short display texts from a tool's name and JSON input. The
 * summary picks its wording by class, while the target ignores the name and looks only at which
 * input keys are present. Both find files through `fileName`, which reduces a path to its last
 * component. Missing or mistyped input leads to a general text or no value, not an exception.
 */
#include "hook/ToolText.h"

#include "records/TextLines.h"
#include "records/Utf8.h"

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>

using Json = nlohmann::json;

namespace ToolText {

namespace {

// Absent keys and values that are not strings look the same to callers: no value.
std::optional<std::string> inputText(const Json& input, const char* key)
{
    if (!input.is_object())
        return std::nullopt;
    auto it = input.find(key);
    if (it == input.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

// The file a tool works on: the first of `keys` that names one. Claude Code's notebook edits name it
// "notebook_path".
std::string fileName(const Json& toolInput, std::initializer_list<const char*> keys)
{
    // Order matters: an earlier key wins, and one that is missing or empty passes the search on to
    // the next.
    for (const char* key : keys) {
        std::string name = base(inputText(toolInput, key));
        if (!name.empty())
            return name;
    }
    return {};
}

}

ToolClass toolClass(const std::string& toolName)
{
    static constexpr std::pair<std::string_view, ToolClass> table[] = {
        { "run_terminal_command", ToolClass::shell },
        { "run_terminal_cmd", ToolClass::shell },
        { "Bash", ToolClass::shell },
        { "write", ToolClass::write },
        { "Write", ToolClass::write },
        { "search_replace", ToolClass::edit },
        { "Edit", ToolClass::edit },
        { "MultiEdit", ToolClass::edit },
        { "NotebookEdit", ToolClass::edit },
        { "read_file", ToolClass::read },
        { "Read", ToolClass::read },
        { "grep", ToolClass::search },
        { "Grep", ToolClass::search },
        { "Glob", ToolClass::search },
        { "list_dir", ToolClass::search },
        { "web_fetch", ToolClass::web },
        { "WebFetch", ToolClass::web },
        { "web_search", ToolClass::web },
        { "WebSearch", ToolClass::web },
        { "spawn_subagent", ToolClass::subagent },
        { "Task", ToolClass::subagent },
    };
    // The comparison is case-sensitive and takes the whole name, so "bash" ends up as `other`.
    for (const auto& [name, kind] : table) {
        if (name == toolName)
            return kind;
    }
    return ToolClass::other;
}

std::string base(const std::optional<std::string>& path)
{
    if (!path || path->empty())
        return {};
    std::string p = *path;
    // The size test keeps the last slash, so "///" becomes "/" and is returned as such instead of
    // as an empty name.
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    if (p == "/")
        return p;
    auto slash = p.find_last_of('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string toolSummary(const std::string& toolName, const Json& toolInput)
{
    // `verb` ends in a space because the file name is appended directly; `without` stands alone
    // when no key names a file.
    auto withFile = [&](const char* verb, const char* without) {
        std::string file = fileName(toolInput, { "file_path", "notebook_path" });
        return file.empty() ? std::string(without) : std::string(verb) + file;
    };
    switch (toolClass(toolName)) {
    case ToolClass::edit:
        return withFile("编辑 ", "编辑文件");
    case ToolClass::write:
        return withFile("写入 ", "写文件");
    case ToolClass::shell:
        return "运行 " + firstLine(inputText(toolInput, "command").value_or(std::string()), 40);
    case ToolClass::read:
        return withFile("读 ", "读文件");
    case ToolClass::search:
        return "搜索";
    case ToolClass::web:
        return "查网页";
    case ToolClass::subagent:
        return "派子代理";
    case ToolClass::other:
        // There is no default label, so a compiler that checks switches can point out a class
        // added without a text. Unknown tools show their own name.
        break;
    }
    return toolName;
}

std::optional<std::string> hookToolTarget(const Json& toolInput)
{
    std::string file = fileName(toolInput, { "file_path", "target_file", "notebook_path" });
    // Cut by graphemes, so a long name does not end in the middle of a composed character.
    if (!file.empty())
        return utf8::prefixGraphemes(file, 60);
    // Tried in this order: with both "command" and "url" present, the command is shown. Empty
    // strings are passed over.
    for (const char* key : { "command", "pattern", "url" }) {
        auto value = inputText(toolInput, key);
        if (value && !value->empty())
            return firstLine(*value, 60);
    }
    return std::nullopt;
}

}
