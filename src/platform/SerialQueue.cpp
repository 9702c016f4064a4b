#include "platform/SerialQueue.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

void nameCurrentThread(const std::string& name)
{
    // The kernel keeps 15 bytes of a thread name; the head of ours is the informative part.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

void lowerCurrentThreadPriority(SerialQueue::Priority priority)
{
    int nice = 0;
    switch (priority) {
    case SerialQueue::Priority::Default:
        return;
    case SerialQueue::Priority::Utility:
        nice = 5;
        break;
    case SerialQueue::Priority::Background:
        nice = 10;
        break;
    }
    // On Linux a nice value belongs to a thread, so this leaves the rest of the process alone. Raising
    // it needs no privilege; failure only costs the hint.
    auto tid = static_cast<id_t>(syscall(SYS_gettid));
    int current = getpriority(PRIO_PROCESS, tid);
    if (current < nice)
        setpriority(PRIO_PROCESS, tid, nice);
}

}

SerialQueue::SerialQueue(std::string name, Priority priority)
    : m_name(std::move(name))
    , m_priority(priority)
{
    m_worker = std::thread([this] { run(); });
}

SerialQueue& SerialQueue::lasting(std::string name, Priority priority)
{
    return *new SerialQueue(std::move(name), priority);
}

SerialQueue::~SerialQueue()
{
    stop();
}

bool SerialQueue::async(std::function<void()> task)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return false;
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_one();
    return true;
}

bool SerialQueue::isCurrent() const
{
    return std::this_thread::get_id() == m_worker.get_id();
}

void SerialQueue::stop()
{
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        dropped.swap(m_tasks);
    }
    m_wake.notify_one();
    // A task that stops its own queue cannot join itself; the worker ends after that task returns.
    if (m_worker.joinable() && !isCurrent())
        m_worker.join();
    // The dropped tasks are destroyed here, outside the lock, in case their captures do work on release.
}

void SerialQueue::run()
{
    nameCurrentThread(m_name);
    lowerCurrentThreadPriority(m_priority);
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
            if (m_stopping)
                return;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
    }
}
