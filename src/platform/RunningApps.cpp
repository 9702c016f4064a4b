#include "platform/RunningApps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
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
