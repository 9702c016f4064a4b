#pragma once

#include "platform/RunningApps.h"

#include <QHash>
#include <mutex>

// For tests: exactly the bundle identifiers it was given run, each with its process id. May be changed
// while another thread asks.
class FakeRunningApps : public RunningApps {
public:
    std::optional<std::int32_t> firstProcess(const QString& bundleID) const override
    {
        std::lock_guard lock(m_mutex);
        auto it = m_running.constFind(bundleID);
        if (it == m_running.constEnd())
            return std::nullopt;
        return it.value();
    }

    void launch(const QString& bundleID, std::int32_t pid)
    {
        std::lock_guard lock(m_mutex);
        m_running.insert(bundleID, pid);
    }
    void quit(const QString& bundleID)
    {
        std::lock_guard lock(m_mutex);
        m_running.remove(bundleID);
    }

private:
    mutable std::mutex m_mutex;
    QHash<QString, std::int32_t> m_running;
};
