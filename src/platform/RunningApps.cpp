#include "platform/RunningApps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <vector>

QStringList RunningApps::processNames(const QString& bundleID)
{
    // Only applications with a Linux build of their own belong here. The agents' desktop applications
    // (Claude, Codex, DeepSeek, Hermes, WorkBuddy, CodeBuddy) have none, so their sessions and rows
    // that need a running desktop application simply do not appear.
    static const QHash<QString, QStringList> table = {
        { QStringLiteral("org.telegram.desktop"), { QStringLiteral("telegram-desktop") } },
    };
    return table.value(bundleID);
}

const RunningApps& RunningApps::system()
{
    static const ProcRunningApps apps;
    return apps;
}

ProcRunningApps::ProcRunningApps(QString procRoot)
    : m_procRoot(std::move(procRoot))
{
}

std::optional<std::int32_t> ProcRunningApps::firstProcess(const QString& bundleID) const
{
    QStringList names = processNames(bundleID);
    if (names.isEmpty())
        return std::nullopt;
    return firstProcessNamed(names);
}

namespace {

// The kernel cuts command names to 15 bytes.
constexpr int commLength = 15;

bool matches(const QString& comm, const QString& exeName, const QStringList& names)
{
    for (const QString& name : names) {
        if (!exeName.isEmpty() && exeName == name)
            return true;
        if (!comm.isEmpty() && comm == name.left(commLength))
            return true;
    }
    return false;
}

}

std::optional<std::int32_t> ProcRunningApps::firstProcessNamed(const QStringList& names) const
{
    QDir proc(m_procRoot);
    std::vector<std::int32_t> pids;
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        int pid = entry.toInt(&ok);
        if (ok && pid > 0)
            pids.push_back(pid);
    }
    std::sort(pids.begin(), pids.end());
    for (std::int32_t pid : pids) {
        QString base = m_procRoot + QLatin1Char('/') + QString::number(pid);
        QString comm;
        QFile commFile(base + QStringLiteral("/comm"));
        if (commFile.open(QIODevice::ReadOnly))
            comm = QString::fromUtf8(commFile.read(64)).trimmed();
        // Another user's executable link is unreadable; the command name still tells.
        QString exeName = QFileInfo(QFile::symLinkTarget(base + QStringLiteral("/exe"))).fileName();
        exeName.remove(QStringLiteral(" (deleted)"));
        if (matches(comm, exeName, names))
            return pid;
    }
    return std::nullopt;
}
