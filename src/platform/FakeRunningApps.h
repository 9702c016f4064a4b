#pragma once

#include "platform/RunningApps.h"

#include <QHash>

// For tests: exactly the processes it was given are running.
class FakeRunningApps : public RunningApps {
public:
    FakeRunningApps() = default;
    explicit FakeRunningApps(QHash<QString, std::vector<qint64>> processes)
        : m_processes(std::move(processes))
    {
    }

    std::vector<qint64> processIDs(const QString& bundleID) const override { return m_processes.value(bundleID); }
    void launch(const QString& bundleID, qint64 pid) { m_processes[bundleID].push_back(pid); }
    void quit(const QString& bundleID) { m_processes.remove(bundleID); }

private:
    QHash<QString, std::vector<qint64>> m_processes;
};
