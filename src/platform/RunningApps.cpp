#include "platform/RunningApps.h"

#include <QFile>
#include <QHash>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace {

// The number a process folder or the kernel's last id is named by; nothing for any other name.
std::optional<qint64> idNumber(std::string_view text)
{
    qint64 id = 0;
    for (char c : text) {
        if (c < '0' || c > '9' || id > (qint64(1) << 40))
            return std::nullopt;
        id = id * 10 + (c - '0');
    }
    return text.empty() ? std::nullopt : std::optional<qint64>(id);
}

// Linux builds of the desktop apps the system looks up by bundle identifier. The agents' desktop apps
// and most music players publish no Linux builds, so they have no row and are never found running.
// Browsers stand for their family: Chromium for Chrome, Firefox ESR for Firefox.
//
// "com.apple.Terminal" stands for the X11 terminals that set no TERM_PROGRAM of their own: sessions in
// them resolve to that identifier, and their windows make the plain terminal rows. Terminals that do
// set one (kitty, wezterm, iTerm-like programs) are told apart by it instead.
const QHash<QString, QStringList>& processTable()
{
    static const QHash<QString, QStringList> table {
        { QStringLiteral("com.apple.Terminal"),
            { QStringLiteral("xterm"), QStringLiteral("gnome-terminal-server"), QStringLiteral("konsole"),
                QStringLiteral("xfce4-terminal"), QStringLiteral("mate-terminal"), QStringLiteral("lxterminal"),
                QStringLiteral("qterminal"), QStringLiteral("tilix"), QStringLiteral("terminator"),
                QStringLiteral("urxvt"), QStringLiteral("st"), QStringLiteral("alacritty") } },
        // Terminals and editors a session may run in, for bringing them forward.
        { QStringLiteral("net.kovidgoyal.kitty"), { QStringLiteral("kitty") } },
        { QStringLiteral("com.github.wez.wezterm"), { QStringLiteral("wezterm-gui") } },
        { QStringLiteral("org.alacritty"), { QStringLiteral("alacritty") } },
        { QStringLiteral("io.alacritty"), { QStringLiteral("alacritty") } },
        { QStringLiteral("com.mitchellh.ghostty"), { QStringLiteral("ghostty") } },
        { QStringLiteral("dev.warp.Warp-Stable"), { QStringLiteral("warp-terminal") } },
        { QStringLiteral("dev.warp.Warp"), { QStringLiteral("warp-terminal") } },
        { QStringLiteral("co.zeit.hyper"), { QStringLiteral("hyper") } },
        { QStringLiteral("org.tabby"), { QStringLiteral("tabby") } },
        // The chat apps whose unread badges the island follows, under their Linux builds' programs.
        { QStringLiteral("com.tencent.xinWeChat"), { QStringLiteral("wechat") } },
        { QStringLiteral("net.whatsapp.WhatsApp"), { QStringLiteral("whatsapp-for-linux") } },
        { QStringLiteral("ru.keepcoder.Telegram"), { QStringLiteral("telegram-desktop"), QStringLiteral("Telegram") } },
        { QStringLiteral("org.telegram.desktop"), { QStringLiteral("telegram-desktop"), QStringLiteral("Telegram") } },
        { QStringLiteral("com.microsoft.VSCode"), { QStringLiteral("code") } },
        { QStringLiteral("com.microsoft.VSCodeInsiders"), { QStringLiteral("code-insiders") } },
        { QStringLiteral("com.todesktop.230313mzl4w4u92"), { QStringLiteral("cursor") } },
        { QStringLiteral("com.exafunction.windsurf"), { QStringLiteral("windsurf") } },
        { QStringLiteral("dev.zed.Zed"), { QStringLiteral("zed-editor"), QStringLiteral("zed") } },
        { QStringLiteral("com.spotify.client"), { QStringLiteral("spotify") } },
        { QStringLiteral("com.netease.163music"), { QStringLiteral("netease-cloud-music") } },
        { QStringLiteral("com.tencent.QQMusicMac"), { QStringLiteral("qqmusic") } },
        { QStringLiteral("com.github.th-ch.youtube-music"), { QStringLiteral("youtube-music") } },
        { QStringLiteral("com.tidal.desktop"), { QStringLiteral("tidal-hifi") } },
        { QStringLiteral("com.google.Chrome"), { QStringLiteral("chrome"), QStringLiteral("chromium") } },
        { QStringLiteral("com.microsoft.edgemac"), { QStringLiteral("msedge") } },
        { QStringLiteral("com.brave.Browser"), { QStringLiteral("brave") } },
        { QStringLiteral("org.mozilla.firefox"), { QStringLiteral("firefox"), QStringLiteral("firefox-esr") } },
    };
    return table;
}

// The kernel keeps only the first 15 bytes of a command name.
constexpr qsizetype commandNameLength = 15;

// Up to `limit` bytes of a small file relative to a process folder; empty when it cannot be read.
// Plain system calls: this runs for every process of the machine on every look-up.
std::string readSmall(int folder, const char* name, std::size_t limit)
{
    int fd = ::openat(folder, name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::string out(limit, '\0');
    ssize_t n = ::read(fd, out.data(), limit);
    ::close(fd);
    out.resize(n > 0 ? std::size_t(n) : 0);
    return out;
}

// The real user of the process in `folder` (relative to `at`), from the "Uid:" line of its status. The
// folder's owner stands in only when the status cannot be read: for a process that is not dumpable (one
// that changed its credentials, or asked not to be inspected, as browser engines' processes do) the
// folder belongs to root whoever runs it, so another user's process would count as root's, and a user's
// own such process as nobody's.
std::optional<uid_t> processUser(int at, const char* folder)
{
    const std::string status = readSmall(at, (std::string(folder) + "/status").c_str(), 4096);
    const std::size_t line = status.find("\nUid:");
    if (line != std::string::npos) {
        std::size_t i = line + 5;
        while (i < status.size() && (status[i] == '\t' || status[i] == ' '))
            ++i;
        std::size_t end = i;
        while (end < status.size() && status[end] >= '0' && status[end] <= '9')
            ++end;
        if (const std::optional<qint64> id = idNumber(std::string_view(status).substr(i, end - i)))
            return static_cast<uid_t>(*id);
    }
    struct stat info { };
    if (::fstatat(at, folder, &info, 0) != 0)
        return std::nullopt;
    return info.st_uid;
}

QString executableName(int folder)
{
    char target[4096];
    ssize_t n = ::readlinkat(folder, "exe", target, sizeof target);
    if (n <= 0 || std::size_t(n) >= sizeof target)
        return {};
    std::string_view path(target, std::size_t(n));
    // An executable replaced by an update while running still counts as that application.
    constexpr std::string_view deleted = " (deleted)";
    if (path.ends_with(deleted))
        path.remove_suffix(deleted.size());
    std::size_t slash = path.rfind('/');
    if (slash != std::string_view::npos)
        path.remove_prefix(slash + 1);
    return QString::fromUtf8(path.data(), qsizetype(path.size()));
}

QString commandName(int folder)
{
    return QString::fromUtf8(readSmall(folder, "comm", 256)).trimmed();
}

// A zombie has ended; only its exit status is left for the parent to collect.
bool isZombie(int folder)
{
    std::string stat = readSmall(folder, "stat", 4096);
    std::size_t close = stat.rfind(')'); // the command name in parentheses may hold anything
    if (stat.empty() || close == std::string::npos)
        return true; // gone while we looked
    QByteArray rest = QByteArray::fromRawData(stat.data() + close + 1, qsizetype(stat.size() - close - 1)).trimmed();
    return rest.startsWith('Z');
}

// By the executable's file name, or by the command name, which for a script is the script's name
// while the executable is its interpreter.
bool matches(int folder, const QStringList& names)
{
    QString exe = executableName(folder);
    QString comm = commandName(folder);
    bool named = std::any_of(names.begin(), names.end(), [&](const QString& name) {
        return (!exe.isEmpty() && name == exe) || (!comm.isEmpty() && name.left(commandNameLength) == comm);
    });
    return named && !isZombie(folder);
}

}

QStringList RunningApps::processNames(const QString& bundleID)
{
    return processTable().value(bundleID);
}

const RunningApps& RunningApps::system()
{
    static const ProcRunningApps apps(QStringLiteral("/proc"), &RunningApps::processNames, 2.0);
    return apps;
}

ProcRunningApps::ProcRunningApps(QString procRoot, NameTable names, double maxAge, std::function<double()> clock)
    : m_procRoot(std::move(procRoot))
    , m_names(std::move(names))
    , m_maxAge(maxAge)
    , m_clock(std::move(clock))
{
    if (!m_clock) {
        m_clock = [] {
            timespec t {};
            ::clock_gettime(CLOCK_MONOTONIC, &t);
            return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
        };
    }
}

std::vector<qint64> ProcRunningApps::processIDs(const QString& bundleID) const
{
    QStringList names = m_names ? m_names(bundleID) : QStringList();
    if (names.isEmpty())
        return {}; // no Linux build: no need to read the process table
    std::vector<qint64> pids;
    if (m_maxAge > 0) {
        std::lock_guard lock(m_seenMutex);
        keepFresh();
        // Within one listing the answer cannot change: the pollers that ask several times a second,
        // and several of them about the same application, get it from the first question.
        if (m_pidAnswersPass != m_pass) {
            m_pidAnswers.clear();
            m_pidAnswersPass = m_pass;
        }
        if (auto known = m_pidAnswers.find(bundleID); known != m_pidAnswers.end())
            return known->second;
        // The names as the listing keeps them, converted once rather than once for every process.
        std::vector<std::string> executables;
        std::vector<std::string> commands;
        for (const QString& name : std::as_const(names)) {
            executables.push_back(name.toStdString());
            commands.push_back(name.left(commandNameLength).toStdString());
        }
        for (auto& [pid, process] : m_seen) {
            if (!process.ours)
                continue;
            bool named
                = (!process.executable.empty()
                      && std::find(executables.begin(), executables.end(), process.executable) != executables.end())
                || (!process.command.empty()
                    && std::find(commands.begin(), commands.end(), process.command) != commands.end());
            if (named && !ended(pid, process))
                pids.push_back(pid);
        }
        std::sort(pids.begin(), pids.end());
        m_pidAnswers.emplace(bundleID, pids);
        return pids;
    }
    const uid_t user = ::getuid();
    DIR* table = ::opendir(QFile::encodeName(m_procRoot).constData());
    if (!table)
        return {};
    const int tableFd = ::dirfd(table);
    while (const dirent* entry = ::readdir(table)) {
        const char* name = entry->d_name;
        const std::optional<qint64> pid = idNumber(name);
        if (!pid || *pid <= 0)
            continue;
        int folder = ::openat(tableFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0)
            continue;
        // Another user's copy of the app is not running for this user. The name is looked at first: the
        // status is read only for the few processes that bear it.
        if (matches(folder, names) && processUser(tableFd, name) == user)
            pids.push_back(*pid);
        ::close(folder);
    }
    ::closedir(table);
    std::sort(pids.begin(), pids.end());
    return pids;
}

QSet<QString> RunningApps::runningAmong(const QStringList& bundleIDs) const
{
    QSet<QString> running;
    for (const QString& bundleID : bundleIDs) {
        if (isRunning(bundleID))
            running.insert(bundleID);
    }
    return running;
}

namespace {

std::string readCommand(int procFolder, const std::string& pidFolder)
{
    std::string command = readSmall(procFolder, (pidFolder + "/comm").c_str(), 64);
    while (!command.empty() && (command.back() == '\n' || command.back() == ' '))
        command.pop_back();
    return command;
}

// The id the kernel handed out last, from the table's "loadavg"; empty when it cannot be read. Threads
// take their ids from the same count, so an unchanged id means no process was created since.
std::string lastCreatedID(int procFolder)
{
    std::string load = readSmall(procFolder, "loadavg", 128);
    while (!load.empty() && (load.back() == '\n' || load.back() == ' '))
        load.pop_back();
    const std::size_t space = load.rfind(' ');
    return space == std::string::npos ? std::string() : load.substr(space + 1);
}

// Whether the kernel may have handed out `pid` after `before`, up to `last`: the ids go up and start
// again from the bottom once they reach the top.
bool handedOutBetween(qint64 before, qint64 last, qint64 pid)
{
    return before <= last ? pid > before && pid <= last : pid > before || pid <= last;
}

}

// One pass over the process table for every application asked about: a poller watching a dozen
// players and browsers pays for the table once, not once per application. Reading two files of every
// process at every pass would cost milliseconds, so the names of a process already seen are taken from
// the last pass; every eighth pass looks at its command name, which catches a process that replaced
// its program under the same id. A pid reused within those few passes could keep its predecessor's names
// for that long; the kernel hands out ids in a cycle, so that takes wrapping around the whole range.
//
// While no process was created since the last pass, the table's folder holds no id that pass did not
// see, and listing it again is skipped: the kept processes get the same look at their command names,
// and the ones that ended are told by `ended` as before, dropped at the next full listing.
//
// A process with no program behind it (most of them kernel threads) never starts one; it is looked at
// again only where the kernel handed its id out since the last pass, as a new process would take it.
void ProcRunningApps::listTable() const
{
    const std::string root = m_procRoot.toStdString();
    const int rootFd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0)
        return;
    const unsigned pass = ++m_pass;
    const std::string lastCreated = lastCreatedID(rootFd);
    const bool unchanged = m_listedOnce && !lastCreated.empty() && lastCreated == m_lastCreated;
    const std::optional<qint64> before = m_listedOnce ? idNumber(m_lastCreated) : std::nullopt;
    const std::optional<qint64> last = idNumber(lastCreated);
    m_lastCreated = lastCreated;
    const uid_t user = ::getuid();
    char link[PATH_MAX];
    auto look = [&](qint64 pid, const std::string& folder, SeenProcess& process, bool isNew) {
        bool readAll = isNew;
        if (!isNew && process.programless && before && last) {
            readAll = handedOutBetween(*before, *last, pid);
        } else if (!isNew && (pid + pass) % 8 == 0) {
            // Starting another program renames the process, so an unchanged command name means an
            // unchanged program as far as names go.
            std::string command = readCommand(rootFd, folder);
            readAll = command != process.command;
        }
        if (readAll) {
            process.executable.clear();
            ssize_t length = ::readlinkat(rootFd, (folder + "/exe").c_str(), link, sizeof link - 1);
            // Another user's process answers that it may not be read, not that nothing is there.
            process.programless = length < 0 && errno == ENOENT;
            if (length > 0) {
                std::string target(link, static_cast<std::size_t>(length));
                static const std::string deleted = " (deleted)";
                if (target.size() > deleted.size()
                    && target.compare(target.size() - deleted.size(), deleted.size(), deleted) == 0)
                    target.resize(target.size() - deleted.size());
                auto slash = target.rfind('/');
                process.executable = slash == std::string::npos ? target : target.substr(slash + 1);
            }
            process.command = readCommand(rootFd, folder);
            process.ours = processUser(rootFd, folder.c_str()) == user;
        }
        process.lastPass = pass;
    };

    if (unchanged) {
        for (auto& [pid, process] : m_seen)
            look(pid, std::to_string(pid), process, false);
        ::close(rootFd);
        return;
    }

    DIR* dir = ::fdopendir(rootFd);
    if (!dir) {
        ::close(rootFd);
        return;
    }
    m_listedOnce = true;
    while (dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (*name < '1' || *name > '9')
            continue;
        const std::optional<qint64> pid = idNumber(name);
        if (!pid)
            continue;
        auto [seen, isNew] = m_seen.try_emplace(*pid);
        look(*pid, std::string(name), seen->second, isNew);
    }
    ::closedir(dir);
    std::erase_if(m_seen, [pass](const auto& entry) { return entry.second.lastPass != pass; });
}

void ProcRunningApps::keepFresh() const
{
    if (m_maxAge <= 0) {
        listTable();
        return;
    }
    const double now = m_clock();
    const double age = m_listedAt ? now - *m_listedAt : 0;
    // A clock that went back counts as a change.
    bool due = !m_listedAt || age >= m_maxAge || age < 0 || (m_changed && age >= std::min(m_maxAge, 0.25));
    if (!due)
        return;
    m_changed = false;
    m_listedAt = now;
    listTable();
}

// A process that ended but was not yet reaped keeps its entry; that is looked at once per listing, and
// only for the processes whose names matched.
bool ProcRunningApps::ended(qint64 pid, SeenProcess& process) const
{
    if (process.zombieChecked == m_pass)
        return process.zombie;
    process.zombieChecked = m_pass;
    const std::string folder = m_procRoot.toStdString() + "/" + std::to_string(pid);
    int processFolder = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    process.zombie = processFolder < 0 || isZombie(processFolder);
    if (processFolder >= 0)
        ::close(processFolder);
    return process.zombie;
}

QSet<QString> ProcRunningApps::runningAmong(const QStringList& bundleIDs) const
{
    // A table listed afresh on every call (no kept listing) has nothing to reuse.
    if (m_maxAge > 0) {
        std::lock_guard lock(m_seenMutex);
        keepFresh();
        if (m_answer && m_answer->pass == m_pass && m_answer->asked == bundleIDs)
            return m_answer->running;
    }
    std::unordered_map<std::string, QStringList> byExecutable;
    std::unordered_map<std::string, QStringList> byCommand;
    for (const QString& bundleID : bundleIDs) {
        const QStringList names = m_names ? m_names(bundleID) : QStringList();
        for (const QString& name : names) {
            byExecutable[name.toStdString()] << bundleID;
            byCommand[name.left(commandNameLength).toStdString()] << bundleID;
        }
    }
    QSet<QString> running;
    if (byExecutable.empty())
        return running;

    std::lock_guard lock(m_seenMutex);
    keepFresh();
    for (auto& [pid, process] : m_seen) {
        if (!process.ours)
            continue;
        QStringList found;
        if (auto hit = byExecutable.find(process.executable); hit != byExecutable.end())
            found << hit->second;
        if (auto hit = byCommand.find(process.command); hit != byCommand.end())
            found << hit->second;
        if (found.isEmpty() || ended(pid, process))
            continue;
        for (const QString& bundleID : std::as_const(found))
            running.insert(bundleID);
    }
    m_answer = Answer { m_pass, bundleIDs, running };
    return running;
}

void ProcRunningApps::noteChange() const
{
    std::lock_guard lock(m_seenMutex);
    m_changed = true;
}

unsigned ProcRunningApps::listings() const
{
    std::lock_guard lock(m_seenMutex);
    return m_pass;
}

void RunningApps::noteProcessesChanged()
{
    static_cast<const ProcRunningApps&>(system()).noteChange();
}
