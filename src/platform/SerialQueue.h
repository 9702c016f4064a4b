#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// A named serial queue: one worker thread runs the tasks handed to it one at a time, in the order they
// were handed over. Work that must not block the main thread goes here; results come back through
// runOnMain() (MainThread.h).
//
// Stopping drops the tasks that have not started, lets the running one finish and joins the worker.
// The destructor stops, so an owner that declares the queue among its members should stop it first
// thing in its own destructor when the tasks touch other members.
class SerialQueue {
public:
    enum class Priority {
        Default,
        Utility, // long-running background reads the user is not waiting on
        Background,
    };

    explicit SerialQueue(std::string name, Priority priority = Priority::Default);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    // A queue that lives as long as the process and is never stopped, for blocking jobs (scripts, tools,
    // decoders) with no owner to outlive: exit never waits for a job still running. Such jobs belong on a
    // queue, never on Qt's global pool, whose one thread the raster engine's fills wait for.
    static SerialQueue& lasting(std::string name, Priority priority = Priority::Utility);

    const std::string& name() const { return m_name; }

    // Queues `task`; returns false (and drops it) once the queue is stopped.
    bool async(std::function<void()> task);

    // True on the worker thread of this queue.
    bool isCurrent() const;

    void stop();

private:
    void run();

    std::string m_name;
    Priority m_priority;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    bool m_stopping = false;
    std::thread m_worker;
};
