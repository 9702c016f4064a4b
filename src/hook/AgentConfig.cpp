#include "hook/AgentConfig.h"

#include "records/AgentFolders.h"
#include "records/OpenFolder.h"
#include "records/RegularFile.h"
#include "records/SessionPaths.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <limits.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <variant>
#include <vector>

namespace AgentConfig {

namespace {

using Json = nlohmann::ordered_json;

struct Failure {
    int status = exitFailure;
    std::string error;
};

std::string systemError(const std::string& what, const std::string& path)
{
    return what + " " + path + ": " + std::strerror(errno);
}

// A descriptor closed when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd = -1)
        : m_fd(fd)
    {
    }
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(Fd&& other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
    {
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(std::size_t(n));
    }
    return true;
}

std::optional<std::string> readCapped(const std::string& path, std::size_t cap, std::string& error)
{
    // Opened without blocking and only as a regular file: a FIFO in the settings file's place would
    // hold the install for good.
    OpenedFile fd = openForReading(path);
    if (!fd) {
        errno = fd.error;
        error = fd.failure == FileFailure::notRegular ? path + " is not a regular file"
                                                      : systemError("cannot read", path);
        return std::nullopt;
    }
    if (fd.size > cap) {
        error = path + " is larger than " + std::to_string(cap / (1024 * 1024)) + " MiB";
        return std::nullopt;
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd.fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = systemError("cannot read", path);
            return std::nullopt;
        }
        if (n == 0)
            break;
        bytes.append(buffer, std::size_t(n));
        if (bytes.size() > cap) {
            error = path + " is larger than " + std::to_string(cap / (1024 * 1024)) + " MiB";
            return std::nullopt;
        }
    }
    return bytes;
}

std::string folderOf(const std::string& path)
{
    auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

std::string nameOf(const std::string& path)
{
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// On a fresh account even ~/.local/share may not exist yet. Missing folders above the data folder are
// made 0700, as the XDG base-directory rules ask of folders a program creates there.
std::optional<Failure> makeParents(const std::string& path)
{
    std::string parent = folderOf(path);
    if (parent == path || parent == "/" || parent == ".")
        return std::nullopt;
    struct stat st { };
    if (::stat(parent.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) ? std::nullopt
                                   : std::optional<Failure>(Failure { exitFailure, parent + " is not a folder" });
    if (auto failure = makeParents(parent))
        return failure;
    if (::mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST)
        return Failure { exitFailure, systemError("cannot create", parent) };
    return std::nullopt;
}

// The data folder and its "bin" must be the user's own and closed to others: agents run what lies there.
// A folder of ours that others may read or enter is closed to 0700; one that others may write is refused,
// since something may already have been put in it.
std::optional<Failure> ensurePrivateFolder(const std::string& path)
{
    if (auto failure = makeParents(path))
        return failure;
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return Failure { exitFailure, systemError("cannot create", path) };
    struct stat st { };
    if (::lstat(path.c_str(), &st) != 0)
        return Failure { exitFailure, systemError("cannot inspect", path) };
    if (!S_ISDIR(st.st_mode))
        return Failure { exitFailure, path + " is not a folder" };
    if (st.st_uid != ::getuid())
        return Failure { exitFailure, path + " belongs to another user" };
    if (st.st_mode & 022)
        return Failure { exitFailure, path + " is writable by others" };
    if ((st.st_mode & 07777) != 0700 && ::chmod(path.c_str(), 0700) != 0)
        return Failure { exitFailure, systemError("cannot close", path) };
    return std::nullopt;
}

// Called under the edit lock, so parallel installs never share the ".new" file. Copies a shipped
// program into the data folder's "bin" (through ".new", made executable, renamed) and
// returns the copy's path. An identical copy is left alone.
std::variant<std::string, Failure> installProgram(const Places& places, const std::string& name)
{
    std::string bin = places.dataRoot + "/bin";
    if (auto failure = ensurePrivateFolder(bin))
        return *failure;
    std::string source = places.helpersDir + "/" + name;
    std::string target = bin + "/" + name;
    char sourceReal[PATH_MAX];
    char targetReal[PATH_MAX];
    if (::realpath(source.c_str(), sourceReal) && ::realpath(target.c_str(), targetReal)
        && std::strcmp(sourceReal, targetReal) == 0)
        return target;

    std::string error;
    auto bytes = readCapped(source, 256 * 1024 * 1024, error);
    if (!bytes)
        return Failure { exitFailure, error };
    std::string existingError;
    if (auto existing = readCapped(target, bytes->size() + 1, existingError); existing && *existing == *bytes) {
        struct stat st { };
        if (::stat(target.c_str(), &st) == 0 && (st.st_mode & 0111))
            return target;
    }
    std::string temporary = target + ".new";
    ::unlink(temporary.c_str());
    Fd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0700));
    if (fd.get() < 0)
        return Failure { exitFailure, systemError("cannot create", temporary) };
    if (!writeAll(fd.get(), *bytes) || ::fchmod(fd.get(), 0755) != 0 || ::fsync(fd.get()) != 0) {
        Failure failure { exitFailure, systemError("cannot write", temporary) };
        ::unlink(temporary.c_str());
        return failure;
    }
    ::close(fd.release());
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        Failure failure { exitFailure, systemError("cannot replace", target) };
        ::unlink(temporary.c_str());
        return failure;
    }
    return target;
}

// Both Claude Code roads may run at once; each edit holds this lock from its read to its rename.
class EditLock {
public:
    explicit EditLock(const std::string& dataRoot)
        : m_fd(::open((dataRoot + "/agent-config.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600))
    {
        if (m_fd.get() >= 0) {
            while (::flock(m_fd.get(), LOCK_EX) != 0 && errno == EINTR) { }
        }
    }
    bool held() const { return m_fd.get() >= 0; }

private:
    Fd m_fd;
};

// Strict: the whole file is one JSON object, no comments, no trailing commas, at most `nestingCap` deep.
std::optional<Json> parseStrict(const std::string& bytes, std::string& reason)
{
    bool tooDeep = false;
    Json::parser_callback_t depthCheck = [&tooDeep](int depth, Json::parse_event_t, Json&) {
        if (depth > nestingCap)
            tooDeep = true;
        return !tooDeep;
    };
    Json document = Json::parse(bytes, depthCheck, false, false);
    if (tooDeep) {
        reason = "it nests deeper than " + std::to_string(nestingCap) + " levels";
        return std::nullopt;
    }
    if (document.is_discarded()) {
        reason = "it is not JSON";
        return std::nullopt;
    }
    if (!document.is_object()) {
        reason = "its top level is not an object";
        return std::nullopt;
    }
    return document;
}

// {"hooks": {event: [{"hooks": [{...}]}]}}; anything else under "hooks" is a shape we do not edit.
bool hooksShapeValid(const Json& document, std::string& reason)
{
    auto hooks = document.find("hooks");
    if (hooks == document.end())
        return true;
    if (!hooks->is_object()) {
        reason = "\"hooks\" is not an object";
        return false;
    }
    for (const auto& [event, groups] : hooks->items()) {
        if (!groups.is_array()) {
            reason = "the hooks of " + event + " are not a list";
            return false;
        }
        for (const Json& group : groups) {
            if (!group.is_object()) {
                reason = "an entry of " + event + " is not an object";
                return false;
            }
            auto inner = group.find("hooks");
            if (inner == group.end())
                continue;
            if (!inner->is_array()) {
                reason = "an entry of " + event + " has hooks that are not a list";
                return false;
            }
            for (const Json& hook : *inner) {
                if (!hook.is_object()) {
                    reason = "a hook of " + event + " is not an object";
                    return false;
                }
            }
        }
    }
    return true;
}

bool ours(const Json& hook, std::string_view program)
{
    auto command = hook.find("command");
    return command != hook.end() && command->is_string()
        && isOurCommand(command->get_ref<const std::string&>(), program);
}

// Takes out every hook object of ours. A group, an event or "hooks" itself goes only when this emptied
// it, so whatever the user left empty stays. True when something was taken out.
bool removeOurHooks(Json& document)
{
    auto hooks = document.find("hooks");
    if (hooks == document.end())
        return false;
    bool removed = false;
    std::vector<std::string> emptiedEvents;
    for (auto& [event, groups] : hooks->items()) {
        bool eventTouched = false;
        for (auto group = groups.begin(); group != groups.end();) {
            auto inner = group->find("hooks");
            if (inner == group->end()) {
                ++group;
                continue;
            }
            auto before = inner->size();
            Json kept = Json::array();
            for (const Json& hook : *inner) {
                if (!ours(hook, hookProgram))
                    kept.push_back(hook);
            }
            if (kept.size() == before) {
                ++group;
                continue;
            }
            removed = eventTouched = true;
            if (kept.empty()) {
                group = groups.erase(group);
            } else {
                *inner = std::move(kept);
                ++group;
            }
        }
        if (eventTouched && groups.empty())
            emptiedEvents.push_back(event);
    }
    for (const std::string& event : emptiedEvents)
        hooks->erase(event);
    if (removed && hooks->empty())
        document.erase("hooks");
    return removed;
}

void addOurHooks(Json& document, Target target, const std::string& command)
{
    if (!document.contains("hooks"))
        document["hooks"] = Json::object();
    Json& hooks = document["hooks"];
    auto add = [&](const char* event) {
        std::string name = event;
        bool tool = name == "PreToolUse" || name == "PostToolUse" || name == "PostToolUseFailure";
        Json hook = Json::object();
        hook["type"] = "command";
        hook["command"] = command;
        // The island may hold a call for up to 585 s; the agent must wait longer than that.
        if (name == "PreToolUse")
            hook["timeout"] = 600;
        Json group = Json::object();
        if (target == Target::claudeHooks && tool)
            group["matcher"] = "";
        group["hooks"] = Json::array({ hook });
        if (!hooks.contains(name))
            hooks[name] = Json::array();
        hooks[name].push_back(group);
    };
    if (target == Target::grok) {
        for (const char* event : grokEvents)
            add(event);
    } else {
        for (const char* event : claudeEvents)
            add(event);
    }
}

// How a settings file is laid out, read from its own bytes, so that our edit changes our entries and not
// the look of everything else.
struct Layout {
    int indent = 2; // -1: the whole document on one line
    char indentChar = ' ';
    bool finalNewline = true;
    bool crlf = false;
    bool asciiEscapes = false; // non-ASCII text written as \uXXXX
    bool byteOrderMark = false;

    static Layout of(const std::string& bytes);
};

Layout Layout::of(const std::string& bytes)
{
    Layout layout;
    layout.byteOrderMark = bytes.starts_with("\xEF\xBB\xBF");
    layout.finalNewline = bytes.ends_with('\n');
    layout.crlf = bytes.find("\r\n") != std::string::npos;

    // The first line that starts with white space before a value: its lead is one level of indent.
    std::size_t start = bytes.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
    std::size_t end = bytes.find_last_not_of(" \t\r\n");
    bool oneLine = start != std::string::npos && bytes.find('\n', start) > end;
    std::size_t line = bytes.find('\n', start == std::string::npos ? 0 : start);
    bool found = false;
    while (line != std::string::npos && line < end) {
        std::size_t first = line + 1;
        std::size_t text = bytes.find_first_not_of(" \t", first);
        if (text != std::string::npos && text > first && bytes[text] != '\r' && bytes[text] != '\n') {
            layout.indentChar = bytes[first];
            layout.indent = int(bytes.find_first_not_of(layout.indentChar, first) - first);
            found = true;
            break;
        }
        line = bytes.find('\n', first);
    }
    // "{}" says nothing about a layout; a longer document on one line was written compact, one on
    // several lines without any lead was written with none.
    if (!found && oneLine && end > start + 1)
        layout.indent = -1;
    else if (!found && !oneLine && start != std::string::npos)
        layout.indent = 0;

    // A file whose non-ASCII text is all escaped keeps it escaped.
    bool rawNonAscii = false;
    bool escaped = false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x80 && !(i < 3 && layout.byteOrderMark))
            rawNonAscii = true;
        if (c == '\\' && i + 1 < bytes.size()) {
            escaped = escaped || bytes[i + 1] == 'u';
            ++i;
        }
    }
    layout.asciiEscapes = escaped && !rawNonAscii;
    return layout;
}

std::string serialize(const Json& document, const Layout& layout)
{
    std::string text
        = document.dump(layout.indent, layout.indentChar, layout.asciiEscapes, Json::error_handler_t::strict);
    if (layout.finalNewline)
        text += '\n';
    if (layout.byteOrderMark)
        text.insert(0, "\xEF\xBB\xBF");
    if (layout.crlf) {
        // Raw line breaks only ever come from the layout: inside strings they are escaped.
        std::string withReturns;
        withReturns.reserve(text.size() + text.size() / 16);
        for (char c : text) {
            if (c == '\n')
                withReturns += '\r';
            withReturns += c;
        }
        text = std::move(withReturns);
    }
    return text;
}

// The document as the user made it: without any hook or status line of ours.
Json withoutOurs(Json document)
{
    removeOurHooks(document);
    auto line = document.find("statusLine");
    if (line != document.end() && line->is_object() && ours(*line, statusLineProgram))
        document.erase(line);
    return document;
}

std::string timestamp()
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    tm local {};
    ::localtime_r(&now.tv_sec, &local);
    char text[64];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    char nanos[16];
    std::snprintf(nanos, sizeof nanos, "%09ld", now.tv_nsec);
    return std::string(text) + "-" + nanos;
}

inline constexpr std::string_view backupSuffix = ".tarnlight.bak";

// The original bytes with the original mode, under a name no reader of "*.json" picks up; the oldest
// beyond the newest three go.
std::optional<Failure> backUp(const std::string& path, const std::string& bytes, mode_t mode)
{
    std::string folder = folderOf(path);
    std::string prefix = nameOf(path) + ".";
    std::string backup = folder + "/" + prefix + timestamp() + std::string(backupSuffix);
    Fd fd(::open(backup.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (fd.get() < 0 || !writeAll(fd.get(), bytes) || ::fchmod(fd.get(), mode & 07777) != 0 || ::fsync(fd.get()) != 0)
        return Failure { exitFailure, systemError("cannot back up to", backup) };

    std::vector<std::string> backups;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            std::string name = entry->d_name;
            if (name.size() > prefix.size() + backupSuffix.size() && name.starts_with(prefix)
                && name.ends_with(backupSuffix))
                backups.push_back(name);
        }
        ::closedir(dir);
    }
    std::sort(backups.begin(), backups.end());
    for (std::size_t i = 0; i + backupsKept < backups.size(); ++i)
        ::unlink((folder + "/" + backups[i]).c_str());
    return std::nullopt;
}

// Temporary file beside the target with the target's mode, flushed, renamed over it.
std::optional<Failure> replaceFile(const std::string& path, const std::string& bytes, mode_t mode)
{
    std::string temporary = path + ".tarnlight-XXXXXX";
    Fd fd(::mkstemp(temporary.data()));
    if (fd.get() < 0)
        return Failure { exitFailure, systemError("cannot create a file beside", path) };
    if (!writeAll(fd.get(), bytes) || ::fchmod(fd.get(), mode & 07777) != 0 || ::fsync(fd.get()) != 0) {
        Failure failure { exitFailure, systemError("cannot write", temporary) };
        ::unlink(temporary.c_str());
        return failure;
    }
    ::close(fd.release());
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        Failure failure { exitFailure, systemError("cannot replace", path) };
        ::unlink(temporary.c_str());
        return failure;
    }
    return std::nullopt;
}

// What an agent's file held before we first put anything of ours into it, kept in the data folder.
// When an uninstall leaves the document exactly as it was then, the user gets their own bytes back
// rather than our rewrite of them; when the user has changed the rest since, the record is dropped.
struct Pristine {
    bool absent = false; // the file did not exist
    std::string bytes;
};

class PristineRecord {
public:
    PristineRecord(const std::string& dataRoot, const std::string& target)
        : m_target(target)
    {
        // FNV-1a of the edited file's path: one record per file, named without the path's characters.
        std::uint64_t hash = 1469598103934665603ull;
        for (unsigned char c : target) {
            hash ^= c;
            hash *= 1099511628211ull;
        }
        char name[32];
        std::snprintf(name, sizeof name, "%016llx.json", static_cast<unsigned long long>(hash));
        m_folder = dataRoot + "/agent-config";
        m_path = m_folder + "/" + name;
    }

    std::optional<Pristine> load() const
    {
        std::string error;
        // A JSON string holding a capped file: escapes at most six bytes per byte.
        auto bytes = readCapped(m_path, fileCap * 6 + 4096, error);
        if (!bytes)
            return std::nullopt;
        Json record = Json::parse(*bytes, nullptr, false);
        if (!record.is_object() || record.value("path", "") != m_target || !record.contains("absent")
            || !record["absent"].is_boolean() || !record.contains("bytes") || !record["bytes"].is_string())
            return std::nullopt;
        return Pristine { record["absent"].get<bool>(), record["bytes"].get<std::string>() };
    }

    // The document the record holds; an absent file counts as {}.
    static std::optional<Json> document(const Pristine& pristine)
    {
        if (pristine.absent)
            return Json::object();
        std::string reason;
        return parseStrict(pristine.bytes, reason);
    }

    // Best effort: without a record an uninstall still keeps the file's layout, just not its every byte.
    void save(const Pristine& pristine) const
    {
        if (ensurePrivateFolder(m_folder))
            return;
        Json record = Json::object();
        record["path"] = m_target;
        record["absent"] = pristine.absent;
        record["bytes"] = pristine.bytes;
        try {
            std::string temporary = m_path + ".XXXXXX";
            Fd fd(::mkstemp(temporary.data()));
            if (fd.get() < 0)
                return;
            bool written = writeAll(fd.get(), record.dump(-1, ' ', true, Json::error_handler_t::strict))
                && ::fchmod(fd.get(), 0600) == 0 && ::fsync(fd.get()) == 0;
            ::close(fd.release());
            if (!written || ::rename(temporary.c_str(), m_path.c_str()) != 0)
                ::unlink(temporary.c_str());
        } catch (const std::exception&) {
            // Not valid UTF-8: no record, the layout-keeping write still applies.
        }
    }

    void drop() const { ::unlink(m_path.c_str()); }

private:
    std::string m_target;
    std::string m_folder;
    std::string m_path;
};

// What stands at an agent's folder, links followed. Only ENOENT is "absent": a folder closed to us, a
// FIFO or a plain file in its place, or a path through a non-folder cannot be reached, and whatever of
// ours is inside stays there.
enum class FolderState {
    absent,
    reachable,
    unreachable,
};

FolderState folderState(const std::string& path)
{
    struct stat st { };
    if (::stat(path.c_str(), &st) != 0)
        return errno == ENOENT ? FolderState::absent : FolderState::unreachable;
    return isOpenFolder(path) ? FolderState::reachable : FolderState::unreachable;
}

Failure unreachable(const std::string& path)
{
    const int error = errno;
    struct stat st { };
    if (::stat(path.c_str(), &st) == 0)
        return { exitUnreachableFolder,
            path
                + (S_ISDIR(st.st_mode) ? " cannot be reached: permission denied"
                                       : " cannot be reached: it is not a folder") };
    return { exitUnreachableFolder, path + " cannot be reached: " + std::strerror(error) };
}

enum class Edit {
    unchanged,
    write,
    remove, // the file holds nothing but ours: it goes
};

struct EditContext {
    bool install = false;
    std::string dataRoot;
};

// Called under the edit lock. Reads `path` (a symlink is followed: the file it names is edited and the link stays),
// lets `change` edit the document and writes it back under the lock in the file's own layout, backed up first. A
// missing file starts as {}. An uninstall that leaves the document as it was before our first install writes the
// bytes of then.
std::optional<Failure> editFile(const std::string& path, int unreadableStatus, const EditContext& context,
    const std::function<std::variant<Edit, Failure>(Json&)>& change)
{
    std::string target = path;
    struct stat link { };
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        char real[PATH_MAX];
        if (!::realpath(path.c_str(), real))
            return Failure { exitFailure, systemError("cannot follow", path) };
        target = real;
    }

    struct stat st { };
    bool existed = ::stat(target.c_str(), &st) == 0;
    const int statError = existed ? 0 : errno;
    // Only a file that is not there starts as {}: one behind a folder we cannot enter (or a plain file
    // standing where its folder should be) may hold our hooks.
    if ((!existed && statError != ENOENT) || folderState(folderOf(target)) == FolderState::unreachable) {
        errno = statError;
        return unreachable(folderOf(target));
    }
    std::string original;
    mode_t mode = 0600;
    Json document = Json::object();
    if (existed) {
        if (!S_ISREG(st.st_mode))
            return Failure { exitFailure, target + " is not a regular file" };
        // Root may read and write anywhere; a file the user made unreadable or read-only is still left
        // alone. Unreadable comes first: a mode-000 file is not merely read-only.
        if (!(st.st_mode & S_IRUSR) || ::access(target.c_str(), R_OK) != 0)
            return Failure { exitUnreadableFile, target + " cannot be read: permission denied" };
        if (!(st.st_mode & S_IWUSR))
            return Failure { exitFailure, target + " is read-only" };
        mode = st.st_mode;
        std::string error;
        auto bytes = readCapped(target, fileCap, error);
        if (!bytes)
            return Failure { exitFailure, error };
        original = std::move(*bytes);
        std::string reason;
        auto parsed = parseStrict(original, reason);
        if (!parsed || !hooksShapeValid(*parsed, reason))
            return Failure { unreadableStatus, target + " was left unchanged: " + reason };
        document = std::move(*parsed);
    }

    Json before = document;
    auto result = change(document);
    if (auto* failure = std::get_if<Failure>(&result))
        return *failure;
    Edit edit = std::get<Edit>(result);
    if (edit == Edit::unchanged)
        return std::nullopt;

    PristineRecord record(context.dataRoot, target);
    bool restoring = false;
    if (context.install) {
        Json theirs = withoutOurs(before);
        if (theirs == before) {
            // Nothing of ours in it yet: these are the user's own bytes.
            record.save({ !existed, original });
        } else {
            auto pristine = record.load();
            auto pristineDocument = pristine ? PristineRecord::document(*pristine) : std::nullopt;
            if (!pristineDocument || *pristineDocument != theirs)
                record.drop();
        }
    } else if (auto pristine = record.load()) {
        auto pristineDocument = PristineRecord::document(*pristine);
        if (pristineDocument && *pristineDocument == document) {
            // Only ours changed since: the user's own bytes come back. The record goes once they are back.
            if (pristine->absent) {
                edit = Edit::remove;
                restoring = true;
            } else {
                if (existed) {
                    if (auto failure = backUp(target, original, mode))
                        return failure;
                }
                auto failure = replaceFile(target, pristine->bytes, mode);
                if (!failure)
                    record.drop();
                return failure;
            }
        } else if (!pristineDocument || *pristineDocument != withoutOurs(document)) {
            record.drop();
        }
    }

    if (edit == Edit::remove) {
        if (!existed)
            return std::nullopt;
        if (auto failure = backUp(target, original, mode))
            return failure;
        if (::unlink(target.c_str()) != 0)
            return Failure { exitFailure, systemError("cannot remove", target) };
        if (restoring)
            record.drop();
        return std::nullopt;
    }
    std::string bytes = serialize(document, existed ? Layout::of(original) : Layout {});
    if (existed && bytes == original)
        return std::nullopt;
    if (existed) {
        if (auto failure = backUp(target, original, mode))
            return failure;
    }
    return replaceFile(target, bytes, mode);
}

// Under the edit lock: our program copied into the data folder, as the command agents run through a shell.
std::variant<std::string, Failure> installedCommand(const Places& places, const std::string& name)
{
    auto installed = installProgram(places, name);
    if (auto* failure = std::get_if<Failure>(&installed))
        return *failure;
    std::string command = quotedCommand(std::get<std::string>(installed));
    if (command.empty())
        return Failure { exitFailure, "the data folder's path holds a quote or control character" };
    return command;
}

Outcome fromFailure(const std::optional<Failure>& failure)
{
    return failure ? Outcome { failure->status, failure->error } : Outcome {};
}

// Every edit of an agent's file runs in our private data folder's lock (the settings window and the
// command line may edit at once), and an install first settles the command it will write.
template <typename Body>
Outcome editUnderLock(const Places& places, bool install, std::string_view marker, Body body)
{
    if (auto failure = ensurePrivateFolder(places.dataRoot))
        return { failure->status, failure->error };
    EditLock lock(places.dataRoot);
    if (!lock.held())
        return { exitFailure, systemError("cannot lock", places.dataRoot + "/agent-config.lock") };

    std::string command;
    if (install) {
        auto installed = installedCommand(places, std::string(marker));
        if (auto* failure = std::get_if<Failure>(&installed))
            return { failure->status, failure->error };
        command = std::get<std::string>(installed);
    }
    return body(command);
}

// Claude Code makes its configuration folder on its first start; installed but never started, it has
// none yet, and the application counts it as there by its command alone. An install then makes the
// folder (0700, as Claude Code does), and Claude Code finds our entries when it first starts. Removing
// needs the folder.
std::optional<Outcome> claudeFolder(bool install, const Places& places)
{
    const FolderState state = folderState(places.claudeDir);
    if (state == FolderState::reachable)
        return std::nullopt;
    if (state == FolderState::unreachable)
        return fromFailure(unreachable(places.claudeDir));
    if (!install)
        return Outcome { exitFailure, places.claudeDir + " not found: Claude Code is not set up" };
    if (::mkdir(places.claudeDir.c_str(), 0700) != 0 && errno != EEXIST)
        return Outcome { exitFailure, systemError("cannot create", places.claudeDir) };
    return std::nullopt;
}

Outcome hooks(Target target, bool install, const Places& places)
{
    bool claude = target == Target::claudeHooks;
    std::string agentFolder = claude ? places.claudeDir : places.home + "/.grok";
    if (claude) {
        if (std::optional<Outcome> failure = claudeFolder(install, places))
            return *failure;
    } else if (FolderState state = folderState(agentFolder); state == FolderState::absent) {
        return { exitFailure, agentFolder + " not found: Grok is not set up" };
    } else if (state == FolderState::unreachable) {
        return fromFailure(unreachable(agentFolder));
    }
    std::string file = claude ? agentFolder + "/settings.json" : agentFolder + "/hooks/brightmoor.json";
    int unreadable = claude ? exitUnreadableClaudeSettings : exitFailure;

    return editUnderLock(places, install, hookProgram, [&](const std::string& command) -> Outcome {
        if (install && !claude && ::mkdir((agentFolder + "/hooks").c_str(), 0700) != 0 && errno != EEXIST)
            return { exitFailure, systemError("cannot create", agentFolder + "/hooks") };

        return fromFailure(editFile(
            file, unreadable, { install, places.dataRoot }, [&](Json& document) -> std::variant<Edit, Failure> {
                bool removed = removeOurHooks(document);
                if (install) {
                    addOurHooks(document, target, command);
                    return Edit::write;
                }
                if (!removed)
                    return Edit::unchanged;
                // Grok's file is ours alone: once nothing else is in it, it goes.
                if (!claude && document.empty())
                    return Edit::remove;
                return Edit::write;
            }));
    });
}

Outcome statusLine(bool install, const Places& places)
{
    if (std::optional<Outcome> failure = claudeFolder(install, places))
        return *failure;
    std::string file = places.claudeDir + "/settings.json";

    return editUnderLock(places, install, statusLineProgram, [&](const std::string& command) -> Outcome {
        return fromFailure(editFile(
            file, exitFailure, { install, places.dataRoot }, [&](Json& document) -> std::variant<Edit, Failure> {
                auto current = document.find("statusLine");
                bool present = current != document.end();
                bool isOurs = present && current->is_object() && ours(*current, statusLineProgram);
                if (present && !isOurs)
                    return Failure { exitOtherStatusLine, "another statusLine is set in " + file };
                if (!install) {
                    if (!present)
                        return Edit::unchanged;
                    document.erase("statusLine");
                    return Edit::write;
                }
                Json line = Json::object();
                line["type"] = "command";
                line["command"] = command;
                line["padding"] = 0;
                document["statusLine"] = line;
                return Edit::write;
            }));
    });
}

std::string programFolder()
{
    char path[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return ".";
    return folderOf(std::string(path, std::size_t(n)));
}

}

Places Places::standard()
{
    return { SessionPaths::home(), SessionPaths::root(), AgentFolders::claudeConfigDir(), programFolder() };
}

std::string quotedCommand(const std::string& path)
{
    for (unsigned char c : path) {
        if (c == '\'' || c < 0x20 || c == 0x7f)
            return {};
    }
    return "'" + path + "'";
}

bool isOurCommand(std::string_view command, std::string_view program)
{
    if (command.size() < program.size() + 4 || command.front() != '\'' || command.back() != '\'')
        return false;
    std::string_view path = command.substr(1, command.size() - 2);
    if (path.front() != '/' || !path.ends_with(program) || path[path.size() - program.size() - 1] != '/')
        return false;
    for (unsigned char c : path) {
        if (c == '\'' || c < 0x20 || c == 0x7f)
            return false;
    }
    return true;
}

Outcome run(Target target, bool install, const Places& places)
{
    try {
        if (target == Target::statusLine)
            return statusLine(install, places);
        return hooks(target, install, places);
    } catch (const std::exception& e) {
        return { exitFailure, e.what() };
    }
}

}
