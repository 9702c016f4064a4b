#include "hook/ToolText.h"

#include "records/TextLines.h"
#include "records/Utf8.h"

#include <nlohmann/json.hpp>

using Json = nlohmann::json;

namespace ToolText {

namespace {

std::optional<std::string> inputText(const Json& input, const char* key)
{
    if (!input.is_object())
        return std::nullopt;
    auto it = input.find(key);
    if (it == input.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

bool isOneOf(const std::string& name, std::initializer_list<const char*> names)
{
    for (const char* n : names) {
        if (name == n)
            return true;
    }
    return false;
}

}

std::string base(const std::optional<std::string>& path)
{
    if (!path || path->empty())
        return {};
    std::string p = *path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    if (p == "/")
        return p;
    auto slash = p.find_last_of('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string toolSummary(const std::string& toolName, const Json& toolInput)
{
    std::string file = base(inputText(toolInput, "file_path"));
    auto withFile = [&](const char* verb, const char* without) {
        return file.empty() ? std::string(without) : std::string(verb) + file;
    };
    if (isOneOf(toolName, { "search_replace", "Edit", "MultiEdit" }))
        return withFile("编辑 ", "编辑文件");
    if (isOneOf(toolName, { "write", "Write" }))
        return withFile("写入 ", "写文件");
    if (isOneOf(toolName, { "run_terminal_command", "Bash" }))
        return "运行 " + firstLine(inputText(toolInput, "command").value_or(std::string()), 40);
    if (isOneOf(toolName, { "read_file", "Read" }))
        return withFile("读 ", "读文件");
    if (isOneOf(toolName, { "grep", "Grep", "Glob", "list_dir" }))
        return "搜索";
    if (isOneOf(toolName, { "web_fetch", "WebFetch", "web_search", "WebSearch" }))
        return "查网页";
    if (isOneOf(toolName, { "spawn_subagent", "Task" }))
        return "派子代理";
    return toolName;
}

std::optional<std::string> hookToolTarget(const Json& toolInput)
{
    std::string file = base(inputText(toolInput, "file_path"));
    if (file.empty())
        file = base(inputText(toolInput, "target_file"));
    if (!file.empty())
        return utf8::prefixGraphemes(file, 60);
    for (const char* key : { "command", "pattern", "url" }) {
        auto value = inputText(toolInput, key);
        if (value && !value->empty())
            return firstLine(*value, 60);
    }
    return std::nullopt;
}

}
