// Claude Code's project transcripts: one JSON Lines file per session in a folder per project.
#include "records/InternetTime.h"
#include "records/JsonCodec.h"
#include "records/TextLines.h"
#include "sessions/OutsideFiles.h"
#include "sessions/WorkLogFiles.h"
#include "sessions/WorkWatch.h"

#include <algorithm>

using records::textAt;

namespace {

bool isTrue(const nlohmann::json& entry, const char* key)
{
    auto it = entry.find(key);
    return it != entry.end() && it->is_boolean() && it->get<bool>();
}

bool callsATool(const nlohmann::json& message)
{
    auto content = message.find("content");
    if (content == message.end() || !content->is_array())
        return false;
    for (const auto& block : *content) {
        auto type = textAt(block, "type");
        if (type && *type == "tool_use")
            return true;
    }
    return false;
}

}

std::optional<WorkWatch::Turn> WorkWatch::claudeTurn(const nlohmann::json& entry)
{
    if (!entry.is_object() || isTrue(entry, "isSidechain"))
        return std::nullopt;
    auto type = textAt(entry, "type");
    if (!type)
        return std::nullopt;
    auto message = entry.find("message");
    bool hasMessage = message != entry.end() && message->is_object();
    if (*type == "assistant") {
        if (!hasMessage)
            return Turn::open;
        auto reasonValue = message->find("stop_reason");
        // Claude Code writes a null reason on every entry it streams, the last text of a finished turn
        // included; only a tool call still pending says the turn goes on, otherwise the age decides.
        if (reasonValue == message->end() || reasonValue->is_null())
            return callsATool(*message) ? Turn::open : Turn::unknown;
        auto reason = textAt(*message, "stop_reason");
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
                auto text = textAt(element, "text");
                if (text && text->starts_with("[Request interrupted"))
                    return Turn::finished;
            }
        }
        return Turn::open;
    }
    if (*type == "system") {
        auto subtype = textAt(entry, "subtype");
        if (subtype && *subtype == "stop_hook_summary")
            return Turn::finished;
        return std::nullopt;
    }
    return std::nullopt;
}

WorkWatch::ReadTurn WorkWatch::claudeTailOf(std::string_view text)
{
    ReadTurn read;
    bool decided = false; // an entry decided, possibly that only the age can tell
    auto all = nonEmptyLines(text);
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (it->front() != '{')
            continue;
        nlohmann::json entry = records::parseJson(*it).value_or(nlohmann::json());
        if (!entry.is_object())
            continue;
        if (read.folder.empty()) {
            if (auto cwd = textAt(entry, "cwd"))
                read.folder = lastPathComponent(*cwd);
        }
        if (auto entrypoint = textAt(entry, "entrypoint"))
            read.desktop = read.desktop || entrypoint->find("desktop") != std::string::npos;
        if (!decided) {
            // The latest time from the deciding entry on: an older entry says nothing of when the later
            // ones were written.
            if (!read.lastEntryAt) {
                if (auto stamp = textAt(entry, "timestamp"))
                    read.lastEntryAt = InternetTime::read(*stamp);
            }
            if (auto turn = claudeTurn(entry)) {
                read.turn = *turn;
                decided = true;
                // A user entry ends a turn only as the interrupt Claude Code writes for Esc.
                auto type = textAt(entry, "type");
                if (*turn == Turn::finished && type && *type == "user") {
                    read.interrupted = true;
                    if (auto stamp = textAt(entry, "timestamp"))
                        read.interruptedAt = InternetTime::read(*stamp);
                }
            }
        }
        if (decided && !read.folder.empty() && entry.contains("entrypoint"))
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
        std::string id = WorkLogFiles::stem(lastPathComponent(path));
        if (read.interrupted)
            m_scanInterrupted[id] = read.interruptedAt.value_or(updated);
        // A transcript copied in, or touched, is as old as its last entry: the file's time alone would
        // show a session finished long ago as working.
        const double written = read.lastEntryAt ? std::min(updated, *read.lastEntryAt) : updated;
        hits.push_back({ std::move(id), read.folder, read.desktop, read.turn, written });
    }
    return rows(hits, AgentID::claude, std::nullopt, now);
}
