// Claude Code's project transcripts: one JSON Lines file per session in a folder per project.
#include "records/JsonCodec.h"
#include "records/TextLines.h"
#include "sessions/WorkLogFiles.h"
#include "sessions/WorkWatch.h"

#include <nlohmann/json.hpp>

namespace {

bool isTrue(const nlohmann::json& entry, const char* key)
{
    auto it = entry.find(key);
    return it != entry.end() && it->is_boolean() && it->get<bool>();
}

const std::string* textAt(const nlohmann::json& object, const char* key)
{
    auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return nullptr;
    return it->get_ptr<const std::string*>();
}

}

std::optional<WorkWatch::Turn> WorkWatch::claudeTurn(const nlohmann::json& entry)
{
    if (!entry.is_object() || isTrue(entry, "isSidechain"))
        return std::nullopt;
    const std::string* type = textAt(entry, "type");
    if (!type)
        return std::nullopt;
    auto message = entry.find("message");
    bool hasMessage = message != entry.end() && message->is_object();
    if (*type == "assistant") {
        if (!hasMessage)
            return Turn::open;
        const std::string* reason = textAt(*message, "stop_reason");
        if (!reason)
            return Turn::open;
        if (*reason == "end_turn" || *reason == "stop_sequence" || *reason == "max_tokens" || *reason == "refusal")
            return Turn::finished;
        return Turn::open;
    }
    if (*type == "user") {
        if (isTrue(entry, "isMeta"))
            return std::nullopt;
        if (!hasMessage)
            return Turn::open;
        auto content = message->find("content");
        if (content == message->end())
            return Turn::open;
        if (content->is_string()) {
            const auto& text = content->get_ref<const std::string&>();
            if (text.starts_with("<command-") || text.starts_with("<local-command"))
                return std::nullopt;
            return text.starts_with("[Request interrupted") ? Turn::finished : Turn::open;
        }
        if (content->is_array()) {
            for (const auto& element : *content) {
                if (!element.is_object())
                    continue;
                const std::string* text = textAt(element, "text");
                if (text && text->starts_with("[Request interrupted"))
                    return Turn::finished;
            }
        }
        return Turn::open;
    }
    if (*type == "system") {
        const std::string* subtype = textAt(entry, "subtype");
        if (subtype && *subtype == "stop_hook_summary")
            return Turn::finished;
        return std::nullopt;
    }
    return std::nullopt;
}

WorkWatch::ReadTurn WorkWatch::claudeTailOf(std::string_view text)
{
    ReadTurn read;
    auto all = nonEmptyLines(text);
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (it->front() != '{')
            continue;
        nlohmann::json entry = records::parseJson(*it).value_or(nlohmann::json());
        if (!entry.is_object())
            continue;
        if (read.folder.empty()) {
            if (const std::string* cwd = textAt(entry, "cwd"))
                read.folder = WorkLogFiles::lastPathComponent(*cwd);
        }
        if (const std::string* entrypoint = textAt(entry, "entrypoint"))
            read.desktop = read.desktop || entrypoint->find("desktop") != std::string::npos;
        if (read.turn == Turn::unknown) {
            if (auto turn = claudeTurn(entry))
                read.turn = *turn;
        }
        if (read.turn != Turn::unknown && !read.folder.empty() && entry.contains("entrypoint"))
            break;
    }
    return read;
}

WorkWatch::ReadTurn WorkWatch::claudeTail(const std::string& path)
{
    auto text = WorkLogFiles::tailText(path, claudeTailBytes);
    if (!text)
        return {};
    return claudeTailOf(*text);
}

std::vector<AgentSession> WorkWatch::claude(double now)
{
    std::vector<LogHit> hits;
    for (const auto& [path, updated] : recentLogs(m_services.claudeDir() + "/projects", 2, ".jsonl", now)) {
        ReadTurn read = cachedTurn(
            path, updated, [&] { return claudeTail(path); }, now);
        hits.push_back({ WorkLogFiles::stem(WorkLogFiles::lastPathComponent(path)), read.folder, read.desktop,
            read.turn, updated });
    }
    return rows(hits, AgentID::claude, std::nullopt, now);
}
