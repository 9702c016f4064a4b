#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

// Which desktop applications are running, asked by the bundle identifiers the system knows apps by. A
// small table turns each bundle identifier into the executable names its Linux builds run under.
class RunningApps {
public:
    virtual ~RunningApps() = default;

    // The process ids of the user's running instances of the application, lowest first; empty when
    // none runs.
    virtual std::vector<qint64> processIDs(const QString& bundleID) const = 0;

    bool isRunning(const QString& bundleID) const { return !processIDs(bundleID).empty(); }

    // Which of `bundleIDs` have a running instance. Pollers that watch many applications at once ask
    // this, so a reader of the process table can answer from one pass.
    virtual QSet<QString> runningAmong(const QStringList& bundleIDs) const;

    // The executable names ("telegram-desktop") that stand for `bundleID`; empty for an identifier
    // without a known Linux build.
    static QStringList processNames(const QString& bundleID);

    // The running applications of this machine.
    static const RunningApps& system();
};

// Reads the process table under /proc. A process counts when it belongs to this user, has not ended,
// and its executable's file name or its command name is one of the application's names. processIDs()
// reads everything afresh at every call; runningAmong() lists the table afresh but reads a known
// process's names again only when its command name changed, looked at every eighth call (and a
// matching process's state at every call).
class ProcRunningApps : public RunningApps {
public:
    using NameTable = std::function<QStringList(const QString& bundleID)>;

    explicit ProcRunningApps(QString procRoot = QStringLiteral("/proc"), NameTable names = &RunningApps::processNames);

    std::vector<qint64> processIDs(const QString& bundleID) const override;
    QSet<QString> runningAmong(const QStringList& bundleIDs) const override;

private:
    // What one process was found to be the last time it was looked at.
    struct SeenProcess {
        std::string executable; // file name
        std::string command;
        bool ours = false; // this user's
        unsigned lastPass = 0;
    };

    QString m_procRoot;
    NameTable m_names;
    // runningAmong() keeps what it read of each process between calls, so a poller pays per process
    // only for new ones.
    mutable std::mutex m_seenMutex;
    mutable std::unordered_map<qint64, SeenProcess> m_seen;
    mutable unsigned m_pass = 0;
};
