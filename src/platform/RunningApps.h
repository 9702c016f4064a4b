#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

// Which desktop applications are running, asked by the bundle identifiers the system knows apps by. A
// small table turns each bundle identifier into the process names of its Linux builds; an identifier
// without a Linux build never runs. Safe to ask from any thread.
class RunningApps {
public:
    virtual ~RunningApps() = default;

    // The process id of the first running instance of `bundleID` (the lowest id), or nothing.
    virtual std::optional<std::int32_t> firstProcess(const QString& bundleID) const = 0;

    bool isRunning(const QString& bundleID) const { return firstProcess(bundleID).has_value(); }

    // The executable names that stand for `bundleID`; empty for an identifier without a Linux build.
    static QStringList processNames(const QString& bundleID);

    // The running processes of this machine.
    static const RunningApps& system();
};

// Looks through /proc at every call: a process counts when its command name or the file name of its
// executable is one of the bundle's process names.
class ProcRunningApps : public RunningApps {
public:
    explicit ProcRunningApps(QString procRoot = QStringLiteral("/proc"));

    std::optional<std::int32_t> firstProcess(const QString& bundleID) const override;

    // The same search with the names given, for tests of the /proc walk.
    std::optional<std::int32_t> firstProcessNamed(const QStringList& names) const;

private:
    QString m_procRoot;
};
