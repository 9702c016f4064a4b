#include "records/TerminalPermission.h"

#include "records/JsonCodec.h"
#include "records/JsonFile.h"
#include "records/SessionPaths.h"
#include "records/TextLines.h"
#include "records/UniqueFd.h"
#include "records/Utf8.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace records;

namespace {

bool contains(std::string_view line, std::string_view needle)
{
    return line.find(needle) != std::string_view::npos;
}

std::string_view trimSpaces(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

std::optional<std::string> payloadMode(const Json& payload)
{
    if (!payload.is_object())
        return std::nullopt;
    for (const char* key : { "permissionMode", "permission_mode" }) {
        auto it = payload.find(key);
        if (it != payload.end() && it->is_string() && !it->get_ref<const std::string&>().empty())
            return it->get<std::string>();
    }
    return std::nullopt;
}

}

TerminalPermission::Kind TerminalPermission::kindOf(const std::string& raw)
{
    if (raw == "bypassPermissions" || raw == "always-approve" || raw == "yolo")
        return Kind::full;
    if (raw == "acceptEdits")
        return Kind::acceptEdits;
    if (raw == "auto" || raw == "dontAsk")
        return Kind::auto_;
    if (raw == "plan")
        return Kind::plan;
    if (raw == "default" || raw == "ask")
        return Kind::ask;
    return Kind::unknown;
}

bool TerminalPermission::terminalAsks(bool shell) const
{
    switch (kind()) {
    case Kind::full:
    case Kind::auto_:
        return false;
    case Kind::acceptEdits:
        return shell;
    case Kind::ask:
    case Kind::plan:
    case Kind::unknown:
        break;
    }
    return true;
}

TerminalPermission TerminalPermission::resolve(
    const Json& payload, const std::string& agent, const std::string& sessionID, const std::string& home)
{
    if (auto mode = payloadMode(payload)) {
        if (agent == "grok" && kindOf(*mode) != Kind::full && grokSessionYolo(sessionID, home).value_or(false))
            return { "always-approve", "grok-session-log(payload=" + *mode + ")" };
        return { *mode, "payload" };
    }
    if (agent == "grok") {
        if (auto yolo = grokSessionYolo(sessionID, home))
            return { *yolo ? "bypassPermissions" : "default", "grok-session-log" };
        if (auto mode = grokConfigMode(home))
            return { *mode, "grok-config" };
    }
    return { "unknown", "none" };
}

TerminalPermission TerminalPermission::resolve(
    const Json& payload, const std::string& agent, const std::string& sessionID)
{
    return resolve(payload, agent, sessionID, SessionPaths::home());
}

std::optional<bool> TerminalPermission::grokSessionYolo(const std::string& sessionID, const std::string& home)
{
    // The id becomes a path component below; one with "/", ".." or NUL could name any file.
    if (!SessionPaths::isPlainId(sessionID))
        return std::nullopt;
    std::string folder = home + "/.grok/sessions";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return std::nullopt;
    UniqueFd log;
    while (const dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        log = openRegularFile(folder + "/" + std::string(name) + "/" + sessionID + "/events.jsonl");
        if (log.valid())
            break;
    }
    ::closedir(dir);
    if (!log.valid())
        return std::nullopt;

    long long offset = 0;
    long long length = logWindow;
    struct stat st { };
    if (::fstat(log.get(), &st) == 0) {
        offset = st.st_size > logWindow ? st.st_size - logWindow : 0;
        length = st.st_size - offset;
    }
    auto read = readAt(log.get(), static_cast<std::uint64_t>(offset), static_cast<std::size_t>(length));
    if (!read)
        return std::nullopt;
    const std::string& bytes = *read;
    // The window may start inside a character and the agent may be half-way through writing the last
    // one; cutting those pieces keeps the answer from depending on where the cut lands.
    std::string_view text = bytes;
    if (offset > 0)
        text = utf8::skipLeadingContinuation(text);
    text = utf8::dropIncompleteTail(text);
    if (!utf8::isValid(text))
        return std::nullopt;

    auto lines = nonEmptyLines(text);
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        if (contains(*it, R"("type":"yolo_toggled")"))
            return contains(*it, R"("enabled":true)");
        if (contains(*it, R"("type":"turn_started")") && contains(*it, R"("yolo_mode":)"))
            return contains(*it, R"("yolo_mode":true)");
    }
    return std::nullopt;
}

std::optional<std::string> TerminalPermission::grokConfigMode(const std::string& home)
{
    // A configuration file is small; a huge one is not read at all, so a run stays bounded.
    constexpr std::size_t maxConfig = 4 * 1024 * 1024;
    UniqueFd file = openRegularFile(home + "/.grok/config.toml");
    if (!file.valid())
        return std::nullopt;
    struct stat st { };
    if (::fstat(file.get(), &st) != 0 || static_cast<std::uint64_t>(st.st_size) > maxConfig)
        return std::nullopt;
    auto read = readAt(file.get(), 0, static_cast<std::size_t>(st.st_size));
    if (!read || read->size() > maxConfig || !utf8::isValid(*read))
        return std::nullopt;
    const std::string& bytes = *read;

    std::string section;
    std::optional<std::string> mode;
    bool yolo = false;
    for (std::string_view line : nonEmptyLines(bytes)) {
        if (auto hash = line.find('#'); hash != std::string_view::npos)
            line = line.substr(0, hash);
        line = trimSpaces(line);
        if (!line.empty() && line.front() == '[') {
            section = std::string(line);
            continue;
        }
        auto eq = line.find('=');
        if (section != "[ui]" || eq == std::string_view::npos)
            continue;
        std::string_view key = trimSpaces(line.substr(0, eq));
        std::string_view value = trimSpaces(line.substr(eq + 1));
        while (!value.empty() && value.front() == '"')
            value.remove_prefix(1);
        while (!value.empty() && value.back() == '"')
            value.remove_suffix(1);
        if (key == "permission_mode")
            mode = std::string(value);
        else if (key == "approval_mode" && !mode)
            mode = std::string(value);
        else if (key == "yolo" && value == "true")
            yolo = true;
    }
    if (yolo)
        return "always-approve";
    return mode;
}
