// Codex's rollout logs: one JSON Lines file per session below ".codex/sessions", one row per working
// folder.
#include "platform/RunningApps.h"
#include "records/TextLines.h"
#include "sessions/OutsideFiles.h"
#include "sessions/WorkLogFiles.h"
#include "sessions/WorkWatch.h"

#include <QString>
#include <limits>
#include <map>

namespace {

template <std::size_t N> bool inSet(std::string_view type, const std::string_view (&set)[N])
{
    for (auto member : set) {
        if (member == type)
            return true;
    }
    return false;
}

// Event types that start, finish and abort a turn.
constexpr std::string_view startTypes[] = { "task_started" };
constexpr std::string_view doneTypes[] = { "task_complete" };
constexpr std::string_view abortTypes[] = { "turn_aborted", "turn_cancelled", "thread_aborted" };

// Heads that mark a session that is not the desktop application's: the non-interactive command, the
// interactive command-line tool, which is how Codex runs on Linux, and the editor extension, whose editor
// runs here too while the desktop application has no Linux build.
constexpr std::string_view terminalMarkers[] = {
    R"("originator":"codex_exec")",
    R"("source":"exec")",
    R"("source":"cli")",
    R"("originator":"codex_cli_rs")",
    R"("originator":"codex-tui")",
    R"("originator":"codex_vscode")",
    R"("source":"vscode")",
};

constexpr std::size_t typeWindow = 80;

// The first `count` characters of `text`, counted by code point.
std::string_view leadingCharacters(std::string_view text, std::size_t count)
{
    std::size_t i = 0;
    for (std::size_t seen = 0; i < text.size() && seen < count; ++seen) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            ++i;
    }
    return text.substr(0, i);
}

bool isTypeCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

struct Hit {
    std::string folder;
    double updated = 0;
    bool running = false;
    bool errored = false;
    bool desktop = false;
};

}

std::optional<std::string> WorkWatch::payloadType(std::string_view line)
{
    std::size_t match = line.find(R"("payload":{)");
    std::size_t length = std::string_view(R"("payload":{)").size();
    if (match == std::string_view::npos) {
        match = line.find(R"("payload": {)");
        length = std::string_view(R"("payload": {)").size();
    }
    if (match == std::string_view::npos)
        return std::nullopt;
    std::string_view window = leadingCharacters(line.substr(match + length), typeWindow);
    constexpr std::string_view typeKey = R"("type":")";
    std::size_t key = window.find(typeKey);
    if (key == std::string_view::npos)
        return std::nullopt;
    std::string_view rest = window.substr(key + typeKey.size());
    std::size_t quote = rest.find('"');
    if (quote == std::string_view::npos)
        return std::nullopt;
    std::string_view value = rest.substr(0, quote);
    if (value.empty())
        return std::nullopt;
    for (char c : value) {
        if (!isTypeCharacter(c))
            return std::nullopt;
    }
    return std::string(value);
}

WorkWatch::CodexTail WorkWatch::codexTailOf(std::string_view text)
{
    auto all = nonEmptyLines(text);
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (it->front() != '{')
            continue;
        auto type = payloadType(*it);
        if (!type)
            continue;
        if (inSet(*type, doneTypes))
            return { false, true, false, true };
        if (inSet(*type, abortTypes))
            return { false, false, true, true };
        if (inSet(*type, startTypes))
            return { true, false, false, true };
    }
    return {};
}

WorkWatch::CodexTail WorkWatch::codexTail(const std::string& path)
{
    auto text = WorkLogFiles::tailText(path, codexTailBytes);
    if (!text)
        return {};
    return codexTailOf(*text);
}

WorkWatch::Turn WorkWatch::codexTurn(const CodexTail& tail)
{
    if (tail.running)
        return Turn::open;
    if (tail.done)
        return Turn::finished;
    if (tail.errored)
        return Turn::failed;
    return Turn::unknown;
}

WorkWatch::CodexMeta WorkWatch::codexMetaOf(std::optional<std::string_view> head)
{
    CodexMeta meta;
    if (!head)
        return meta;
    constexpr std::string_view cwdKey = R"("cwd":")";
    std::size_t at = head->find(cwdKey);
    if (at != std::string_view::npos) {
        std::string_view rest = head->substr(at + cwdKey.size());
        std::size_t quote = rest.find('"');
        if (quote != std::string_view::npos) {
            std::string value;
            std::string_view escaped = rest.substr(0, quote);
            for (std::size_t i = 0; i < escaped.size(); ++i) {
                if (escaped[i] == '\\' && i + 1 < escaped.size() && escaped[i + 1] == '/')
                    continue;
                value += escaped[i];
            }
            meta.folder = lastPathComponent(value);
        }
    }
    for (auto marker : terminalMarkers) {
        if (head->find(marker) != std::string_view::npos)
            meta.desktop = false;
    }
    return meta;
}

WorkWatch::CodexMeta WorkWatch::codexMeta(const std::string& path)
{
    auto head = WorkLogFiles::headText(path, codexHeadBytes);
    if (!head)
        return codexMetaOf(std::nullopt);
    return codexMetaOf(std::string_view(*head));
}

std::vector<AgentSession> WorkWatch::codex(double now)
{
    WorkLogFiles::WalkRule rule;
    rule.maxDepth = WorkLogFiles::WalkRule::anyDepth;
    rule.skipSubagents = false;
    rule.wanted = [](std::string_view name) { return name.starts_with("rollout-") && name.ends_with(".jsonl"); };
    auto logs = WorkLogFiles::walk(m_services.home() + "/.codex/sessions", rule, now - fresh);

    const QString codexApp = QStringLiteral("com.openai.codex");
    const QString chatApp = QStringLiteral("com.openai.chat");
    std::map<std::string, Hit> hits;
    for (const auto& log : logs) {
        ReadTurn read = cachedTurn(
            log.path, log.updated,
            [&] {
                CodexMeta meta = codexMeta(log.path);
                return ReadTurn { .turn = codexTurn(codexTail(log.path)), .folder = meta.folder, .desktop = meta.desktop };
            },
            now);
        std::string key = read.folder.empty() ? "codex" : read.folder;
        std::string id = "codex-work-" + key;
        if (read.desktop && !apps().isRunning(codexApp) && !apps().isRunning(chatApp)) {
            m_sawRunning.erase(id);
            continue;
        }
        double age = now - log.updated;
        std::optional<Hit> hit;
        bool forget = false;
        switch (read.turn) {
        case Turn::open:
            if (age < openWindow)
                hit = Hit { read.folder, log.updated, true, false, read.desktop };
            else
                forget = true;
            break;
        case Turn::unknown:
            // Some Codex versions keep no turn events in the rollout at all: only the log's quiet can
            // tell that the turn ended, as for the agents that never log one.
            if (age < writingWindow)
                hit = Hit { read.folder, log.updated, true, false, read.desktop };
            else if (age < writingWindow + doneHold)
                hit = Hit { read.folder, log.updated, false, false, read.desktop };
            else
                forget = true;
            break;
        case Turn::finished:
        case Turn::failed:
            if (age < doneHold)
                hit = Hit { read.folder, log.updated, false, read.turn == Turn::failed, read.desktop };
            else
                forget = true;
            break;
        case Turn::none:
            forget = age >= doneHold;
            break;
        }
        if (forget)
            m_sawRunning.erase(id);
        if (!hit)
            continue;
        auto stored = hits.find(key);
        if (stored == hits.end()) {
            hits.emplace(key, *hit);
        } else if ((hit->running && !stored->second.running)
            || (hit->running == stored->second.running && hit->updated > stored->second.updated)) {
            stored->second = *hit;
        }
    }

    QString bundle = apps().isRunning(codexApp) ? codexApp : chatApp;
    std::int32_t appPid = firstProcess(bundle).value_or(1);
    std::vector<AgentSession> out;
    for (const auto& [key, hit] : hits) {
        std::string id = "codex-work-" + key;
        SessionState state = SessionState::idle;
        if (hit.running) {
            state = SessionState::running;
            m_sawRunning.insert(id);
        } else if (m_sawRunning.contains(id)) {
            state = hit.errored ? SessionState::error : SessionState::done;
        }
        if (state == SessionState::idle)
            continue;
        out.push_back(makeRow(id, AgentID::codex, state, hit.folder, hit.updated,
            hit.desktop ? bundle.toStdString() : std::string("com.apple.Terminal"), hit.desktop ? appPid : 1));
    }
    return out;
}
