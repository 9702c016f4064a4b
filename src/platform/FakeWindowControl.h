#pragma once

#include "platform/WindowControl.h"

#include <algorithm>
#include <mutex>

// For tests: the stacking list it was given; activate() records the window and moves it to the top.
class FakeWindowControl : public WindowControl {
public:
    FakeWindowControl() = default;
    explicit FakeWindowControl(std::optional<std::vector<StackedWindow>> windows)
        : m_windows(std::move(windows))
    {
    }

    std::optional<std::vector<StackedWindow>> stacking() const override
    {
        std::lock_guard lock(m_mutex);
        return m_windows;
    }

    bool activate(std::uint32_t window) const override
    {
        std::lock_guard lock(m_mutex);
        if (!m_windows)
            return false;
        auto it = std::find_if(m_windows->begin(), m_windows->end(), [&](auto& w) { return w.id == window; });
        if (it == m_windows->end())
            return false;
        StackedWindow moved = *it;
        m_windows->erase(it);
        m_windows->push_back(moved);
        m_activated.push_back(window);
        return true;
    }

    void setWindows(std::optional<std::vector<StackedWindow>> windows)
    {
        std::lock_guard lock(m_mutex);
        m_windows = std::move(windows);
    }
    std::vector<std::uint32_t> activated() const
    {
        std::lock_guard lock(m_mutex);
        return m_activated;
    }

private:
    mutable std::mutex m_mutex;
    mutable std::optional<std::vector<StackedWindow>> m_windows;
    mutable std::vector<std::uint32_t> m_activated;
};
