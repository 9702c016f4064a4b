#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>
#include <optional>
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

    // The running applications of this machine: one listing of the process table at most every two
    // seconds, shared by every asker, and none while nobody asks.
    static const RunningApps& system();
    // Something that often comes with a program starting or ending happened (a hook event, a window
    // mapped): the next question to system() lists the table again without waiting out its age.
    static void noteProcessesChanged();
};

// Reads the process table under /proc. A process counts when it belongs to this user, has not ended,
// and its executable's file name or its command name is one of the application's names.
//
// With no `maxAge`, processIDs() reads everything afresh at every call; runningAmong() lists the table
// afresh but reads a known process's names again only when its command name changed, looked at every
// eighth call (and a matching process's state at every call).
//
// With a `maxAge` (seconds on `clock`), both answer from one listing kept that long: a listing reads the
// names of new processes only, and of a known one every eighth listing; a matching process's state is
// read once per listing. noteChange() lets the next question list again at once, though never sooner
// than a quarter of a second after the last listing.
//
// While the kernel's last handed-out id (the last field of the table's "loadavg") stays, no process was
// created: a listing then looks again at the processes it keeps without reading the table's folder.
class ProcRunningApps : public RunningApps {
public:
    using NameTable = std::function<QStringList(const QString& bundleID)>;

    explicit ProcRunningApps(QString procRoot = QStringLiteral("/proc"), NameTable names = &RunningApps::processNames,
        double maxAge = 0, std::function<double()> clock = {});

    std::vector<qint64> processIDs(const QString& bundleID) const override;
    QSet<QString> runningAmong(const QStringList& bundleIDs) const override;

    void noteChange() const;
    // How many times the table was listed, for tests and benchmarks.
    unsigned listings() const;

private:
    // Lists the table into m_seen; the caller holds m_seenMutex.
    void listTable() const;
    // Lists again when the kept listing is too old or a change was noted; the caller holds m_seenMutex.
    void keepFresh() const;
    // Whether a process of the kept listing has ended, read once per listing.
    // What one process was found to be the last time it was looked at.
    struct SeenProcess {
        std::string executable; // file name
        std::string command;
        bool ours = false; // this user's
        // No program behind it (a kernel thread, or one that exited): it never runs one, and its id
        // comes to another process only once the kernel hands that id out again.
        bool programless = false;
        unsigned lastPass = 0;
        unsigned zombieChecked = 0; // the pass whose state `zombie` holds
        bool zombie = false;
    };
    bool ended(qint64 pid, SeenProcess& process) const;

    QString m_procRoot;
    NameTable m_names;
    // runningAmong() keeps what it read of each process between calls, so a poller pays per process
    // only for new ones.
    mutable std::mutex m_seenMutex;
    mutable std::unordered_map<qint64, SeenProcess> m_seen;
    mutable unsigned m_pass = 0;
    // The last id the kernel handed out when the table was last read, and whether it was read at all.
    mutable std::string m_lastCreated;
    mutable bool m_listedOnce = false;
    double m_maxAge = 0;
    std::function<double()> m_clock;
    mutable std::optional<double> m_listedAt;
    mutable bool m_changed = false;
    // The last answer and the listing it came from: the same question within one listing has the same
    // answer, and the frame loop asks several times a second.
    struct Answer {
        unsigned pass = 0;
        QStringList asked;
        QSet<QString> running;
    };
    mutable std::optional<Answer> m_answer;
    // processIDs()'s answers from the listing numbered m_pidAnswersPass.
    mutable std::unordered_map<QString, std::vector<qint64>> m_pidAnswers;
    mutable unsigned m_pidAnswersPass = 0;
};
