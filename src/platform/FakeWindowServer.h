#pragma once

#include "platform/WindowServer.h"

#include <atomic>
#include <mutex>

// For tests: the list it was given (nothing for an unavailable server), counting the reads.
class FakeWindowServer : public WindowServer {
public:
    FakeWindowServer() = default;
    explicit FakeWindowServer(std::optional<std::vector<ServerWindow>> windows)
        : m_windows(std::move(windows))
    {
    }

    std::optional<std::vector<ServerWindow>> windows() const override
    {
        ++m_reads;
        std::lock_guard lock(m_mutex);
        return m_windows;
    }

    std::optional<ActiveWindow> activeWindow() const override
    {
        std::lock_guard lock(m_mutex);
        return m_active;
    }

    bool activate(std::int64_t number) const override
    {
        std::lock_guard lock(m_mutex);
        m_activations.push_back(number);
        return m_windows.has_value();
    }

    void setWindows(std::optional<std::vector<ServerWindow>> windows)
    {
        std::lock_guard lock(m_mutex);
        m_windows = std::move(windows);
    }
    void setActiveWindow(std::optional<ActiveWindow> active)
    {
        std::lock_guard lock(m_mutex);
        m_active = active;
    }
    std::vector<std::int64_t> activations() const
    {
        std::lock_guard lock(m_mutex);
        return m_activations;
    }
    int reads() const { return m_reads; }

private:
    mutable std::mutex m_mutex;
    mutable std::atomic<int> m_reads { 0 };
    std::optional<std::vector<ServerWindow>> m_windows;
    std::optional<ActiveWindow> m_active;
    mutable std::vector<std::int64_t> m_activations;
};
