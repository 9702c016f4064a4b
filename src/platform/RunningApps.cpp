#include "platform/RunningApps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace {

// Linux builds of the desktop apps the system looks up by bundle identifier. The agents' desktop apps
// and most music players publish no Linux builds, so they have no row and are never found running.
// Browsers stand for their family: Chromium for Chrome, Firefox ESR for Firefox.
const QHash<QString, QStringList>& processTable()
{
    static const QHash<QString, QStringList> table = {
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

QString executableName(const QString& processFolder)
{
    QString target = QFile::symLinkTarget(processFolder + QStringLiteral("/exe"));
    if (target.isEmpty())
        return {};
    // An executable replaced by an update while running still counts as that application.
    static const QString deleted = QStringLiteral(" (deleted)");
    if (target.endsWith(deleted))
        target.chop(deleted.size());
    return QFileInfo(target).fileName();
}

QString commandName(const QString& processFolder)
{
    QFile file(processFolder + QStringLiteral("/comm"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.read(256)).trimmed();
}

// A zombie has ended; only its exit status is left for the parent to collect.
bool isZombie(const QString& processFolder)
{
    QFile file(processFolder + QStringLiteral("/stat"));
    if (!file.open(QIODevice::ReadOnly))
        return true; // gone while we looked
    QByteArray stat = file.read(4096);
    qsizetype close = stat.lastIndexOf(')'); // the command name in parentheses may hold anything
    return close < 0 || stat.mid(close + 1).trimmed().startsWith('Z');
}

// By the executable's file name, or by the command name, which for a script is the script's name
// while the executable is its interpreter.
bool matches(const QString& processFolder, const QStringList& names)
{
    QString exe = executableName(processFolder);
    QString comm = commandName(processFolder);
    bool named = std::any_of(names.begin(), names.end(), [&](const QString& name) {
        return (!exe.isEmpty() && name == exe) || (!comm.isEmpty() && name.left(commandNameLength) == comm);
    });
    return named && !isZombie(processFolder);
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
    const uint user = ::getuid();
    const QStringList entries = QDir(m_procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isNumber = false;
        qint64 pid = entry.toLongLong(&isNumber);
        if (!isNumber || pid <= 0)
            continue;
        QString folder = m_procRoot + u'/' + entry;
        // Another user's copy of the app is not running for this user.
        if (QFileInfo(folder).ownerId() != user)
            continue;
        if (matches(folder, names))
            pids.push_back(pid);
    }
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

// Reads a small file under an open folder; empty when it cannot be read.
std::string readSmall(int folder, const std::string& path, std::size_t limit)
{
    int fd = ::openat(folder, path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::string text(limit, '\0');
    ssize_t n = ::read(fd, text.data(), limit);
    ::close(fd);
    text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return text;
}

std::string readCommand(int procFolder, const std::string& pidFolder)
{
    std::string command = readSmall(procFolder, pidFolder + "/comm", 64);
    while (!command.empty() && (command.back() == '\n' || command.back() == ' '))
        command.pop_back();
    return command;
}

}

// One pass over the process table for every application asked about: a poller watching a dozen
// players and browsers pays for the table once, not once per application. Reading two files of every
// process each second would cost milliseconds, so the names of a process already seen are taken from
// the last pass; every eighth pass looks at its command name, which catches a process that replaced
// its program under the same id. A pid reused within those few seconds could keep its predecessor's names
// for that long; the kernel hands out ids in a cycle, so that takes wrapping around the whole range.
QSet<QString> ProcRunningApps::runningAmong(const QStringList& bundleIDs) const
{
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

    const std::string root = m_procRoot.toStdString();
    DIR* dir = ::opendir(root.c_str());
    if (!dir)
        return running;
    const int rootFd = ::dirfd(dir);
    const uid_t user = ::getuid();
    std::lock_guard lock(m_seenMutex);
    const unsigned pass = ++m_pass;
    char link[PATH_MAX];
    while (dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (*name < '1' || *name > '9')
            continue;
        qint64 pid = 0;
        bool numeric = true;
        for (const char* c = name; *c && numeric; ++c) {
            numeric = *c >= '0' && *c <= '9';
            pid = pid * 10 + (*c - '0');
        }
        if (!numeric)
            continue;
        const std::string folder(name);

        auto [seen, isNew] = m_seen.try_emplace(pid);
        SeenProcess& process = seen->second;
        bool readAll = isNew;
        if (!isNew && (pid + pass) % 8 == 0) {
            // Starting another program renames the process, so an unchanged command name means an
            // unchanged program as far as names go.
            std::string command = readCommand(rootFd, folder);
            readAll = command != process.command;
        }
        if (readAll) {
            process.executable.clear();
            ssize_t length = ::readlinkat(rootFd, (folder + "/exe").c_str(), link, sizeof link - 1);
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
            struct stat info { };
            process.ours = ::fstatat(rootFd, folder.c_str(), &info, 0) == 0 && info.st_uid == user;
        }
        process.lastPass = pass;
        if (!process.ours)
            continue;

        QStringList found;
        if (auto hit = byExecutable.find(process.executable); hit != byExecutable.end())
            found << hit->second;
        if (auto hit = byCommand.find(process.command); hit != byCommand.end())
            found << hit->second;
        if (found.isEmpty())
            continue;
        // A process that ended but was not yet reaped keeps its entry; that is looked at every time.
        if (isZombie(m_procRoot + u'/' + QString::fromLatin1(name)))
            continue;
        for (const QString& bundleID : std::as_const(found))
            running.insert(bundleID);
    }
    ::closedir(dir);
    std::erase_if(m_seen, [pass](const auto& entry) { return entry.second.lastPass != pass; });
    return running;
}
