#include "platform/RunningApps.h"

#include <QFile>
#include <QHash>
#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Linux builds of the desktop apps the system looks up by bundle identifier. The agents' desktop apps
// publish no Linux builds, so they have no row and are never found running.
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
    static const ProcRunningApps apps;
    return apps;
}

ProcRunningApps::ProcRunningApps(QString procRoot, NameTable names)
    : m_procRoot(std::move(procRoot))
    , m_names(std::move(names))
{
}

std::vector<qint64> ProcRunningApps::processIDs(const QString& bundleID) const
{
    QStringList names = m_names ? m_names(bundleID) : QStringList();
    if (names.isEmpty())
        return {}; // no Linux build: no need to read the process table
    std::vector<qint64> pids;
    const uid_t user = ::getuid();
    DIR* table = ::opendir(QFile::encodeName(m_procRoot).constData());
    if (!table)
        return {};
    const int tableFd = ::dirfd(table);
    while (const dirent* entry = ::readdir(table)) {
        const char* name = entry->d_name;
        qint64 pid = 0;
        bool isNumber = *name != '\0';
        for (const char* c = name; *c && isNumber; ++c) {
            isNumber = *c >= '0' && *c <= '9' && pid < (qint64(1) << 40);
            pid = pid * 10 + (*c - '0');
        }
        if (!isNumber || pid <= 0)
            continue;
        int folder = ::openat(tableFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0)
            continue;
        struct stat info;
        // Another user's copy of the app is not running for this user.
        if (::fstat(folder, &info) == 0 && info.st_uid == user && matches(folder, names))
            pids.push_back(pid);
        ::close(folder);
    }
    ::closedir(table);
    std::sort(pids.begin(), pids.end());
    return pids;
}
