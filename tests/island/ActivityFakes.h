/*
 * Lets a test drive app activations and delayed tasks by hand: activate() passes an app to the
 * handler given to start(), and runDue() runs the tasks whose time the test's clock has reached.
 */
#pragma once

#include "island/ForegroundActivity.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>

// Activations the test makes happen.
class FakeActivations final : public ActivationSource {
public:
    std::optional<RunningApp> front;
    std::function<void(const RunningApp&)> handler;
    int starts = 0;
    int stops = 0;
    std::optional<RunningApp> frontmost() override { return front; }
    void start(std::function<void(const RunningApp&)> h) override
    {
        handler = std::move(h);
        ++starts;
    }
    void stop() override
    {
        handler = nullptr;
        ++stops;
    }
    void activate(const RunningApp& app)
    {
        if (handler)
            handler(app);
    }
};

// Tasks run when the test moves the clock past them.
class FakeScheduler final : public ActivityScheduler {
public:
    // Must point at the test's clock before schedule() or runDue(), which read through it.
    double* clock = nullptr;
    std::uint64_t next = 1;
    std::map<std::uint64_t, std::pair<double, std::function<void()>>> tasks;
    std::uint64_t schedule(double seconds, std::function<void()> task) override
    {
        tasks[next] = { *clock + seconds, std::move(task) };
        return next++;
    }
    void cancel(std::uint64_t id) override { tasks.erase(id); }
    void runDue()
    {
        // Tasks run in order of id, not of due time. Each is moved out and erased before it runs,
        // so its own id is already gone by then.
        for (auto it = tasks.begin(); it != tasks.end();) {
            if (it->second.first <= *clock) {
                auto task = std::move(it->second.second);
                it = tasks.erase(it);
                task();
            } else {
                ++it;
            }
        }
    }
};
