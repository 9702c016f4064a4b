// WorkBuddy's and CodeBuddy's session logs: JSON Lines below a "projects" folder of each, with a small
// metadata file beside every log. Both report as the one agent workbuddy.
#include "records/JsonCodec.h"
#include "records/TextLines.h"
#include "sessions/OutsideFiles.h"
#include "sessions/WorkLogFiles.h"
#include "sessions/WorkWatch.h"

using records::textAt;

// Walks back from the last line and stops at the first entry that decides, so older entries matter
// only when the newer ones say nothing about a turn.
WorkWatch::Turn WorkWatch::workbuddyTurnOf(std::string_view text)
{
    auto all = nonEmptyLines(text);
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (it->front() != '{')
            continue;
        // A line that fails to parse becomes a null value, which is no object, so it is skipped
        // like other unusable lines.
        nlohmann::json entry = records::parseJson(*it).value_or(nlohmann::json());
        if (!entry.is_object())
            continue;
        if (auto type = textAt(entry, "type")) {
            if (*type == "function_call" || *type == "function_call_result" || *type == "reasoning")
                return Turn::open;
            if (*type == "message") {
                // The role may stand on the entry itself or inside a nested "message" object, and
                // the outer one wins. {"type":"message","message":{"role":"assistant"}} therefore
                // reads as finished, while a user's message or one without a role leaves the turn
                // open.
                auto role = textAt(entry, "role");
                auto message = entry.find("message");
                if (!role && message != entry.end() && message->is_object())
                    role = textAt(*message, "role");
                return role && *role == "assistant" ? Turn::finished : Turn::open;
            }
        }
        // Entries of another type, or with none, get a second reading here; without an answer the
        // walk goes on to the line before.
        if (auto turn = claudeTurn(entry))
            return *turn;
    }
    return Turn::unknown;
}

WorkWatch::Turn WorkWatch::workbuddyTail(const std::string& path)
{
    auto text = WorkLogFiles::tailText(path, workbuddyTailBytes);
    if (!text)
        return Turn::unknown;
    return workbuddyTurnOf(*text);
}

// Takes the folder's name from the "cwd" in the metadata beside the log: for "/a/p/x.jsonl" that
// is "/a/p/x.meta.json". The result is empty when that file can't be read, holds no JSON object or
// has no "cwd".
std::string WorkWatch::workbuddyFolder(const std::string& path)
{
    std::string_view log(path);
    auto slash = log.rfind('/');
    // The slash stays on the folder so the file name can be appended directly; a path without a
    // slash gives an empty folder.
    std::string folder(slash == std::string_view::npos ? std::string_view() : log.substr(0, slash + 1));
    std::string name = WorkLogFiles::stem(slash == std::string_view::npos ? log : log.substr(slash + 1));
    auto bytes = readSmallFile(folder + name + ".meta.json", metadataBytes);
    if (!bytes)
        return {};
    nlohmann::json meta = records::parseJson(*bytes).value_or(nlohmann::json());
    if (!meta.is_object())
        return {};
    auto cwd = textAt(meta, "cwd");
    return cwd ? lastPathComponent(*cwd) : std::string();
}

std::vector<AgentSession> WorkWatch::workbuddy(double now)
{
    const std::pair<const char*, bool> folders[] = {
        { "/.workbuddy/projects", true },
        { "/.codebuddy/projects", false },
    };
    std::vector<LogHit> hits;
    for (const auto& [folder, desktop] : folders) {
        for (const auto& [path, updated] : recentLogs(m_services.home() + folder, 3, ".jsonl", now)) {
            ReadTurn read = cachedTurn(
                path, updated,
                [&] {
                    // The log's tail and the metadata are both read inside this callback, so
                    // neither file is opened when cachedTurn() answers without calling it.
                    return ReadTurn { .turn = workbuddyTail(path), .folder = workbuddyFolder(path), .desktop = desktop };
                },
                now);
            std::string name = lastPathComponent(path);
            hits.push_back({ "workbuddy-" + WorkLogFiles::stem(name), read.folder, desktop, read.turn, updated });
        }
    }
    return rows(hits, AgentID::workbuddy, std::nullopt, now);
}
