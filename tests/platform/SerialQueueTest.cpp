#include "platform/SerialQueue.h"

#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <pthread.h>
#include <thread>
#include <vector>

namespace {

// Queues a task that fulfils a promise, so everything queued before it has run when the future is ready.
void drain(SerialQueue& queue)
{
    std::promise<void> done;
    auto future = done.get_future();
    ASSERT_TRUE(queue.async([&] { done.set_value(); }));
    ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
}

}

TEST(SerialQueue, RunsTasksInOrderOneAtATimeOnItsNamedThread)
{
    SerialQueue queue("tarnlight.grok-log");
    std::vector<int> order;
    std::atomic<int> inside { 0 };
    std::atomic<bool> overlapped { false };
    std::string threadName;
    for (int i = 0; i < 50; ++i) {
        queue.async([&, i] {
            if (inside.fetch_add(1) != 0)
                overlapped = true;
            order.push_back(i);
            if (i == 0) {
                char name[16] = {};
                pthread_getname_np(pthread_self(), name, sizeof name);
                threadName = name;
            }
            inside.fetch_sub(1);
        });
    }
    drain(queue);
    std::vector<int> expected(50);
    for (int i = 0; i < 50; ++i)
        expected[i] = i;
    EXPECT_EQ(order, expected);
    EXPECT_FALSE(overlapped);
    // The kernel keeps the first 15 bytes of a thread name.
    EXPECT_EQ(threadName, "tarnlight.grok-");
    EXPECT_EQ(queue.name(), "tarnlight.grok-log");
}

TEST(SerialQueue, IsCurrentOnlyOnItsWorker)
{
    SerialQueue queue("q");
    std::atomic<bool> insideIsCurrent { false };
    queue.async([&] { insideIsCurrent = queue.isCurrent(); });
    drain(queue);
    EXPECT_TRUE(insideIsCurrent);
    EXPECT_FALSE(queue.isCurrent());
}

TEST(SerialQueue, StopDropsTasksNotStarted)
{
    auto queue = std::make_unique<SerialQueue>("q");
    std::promise<void> started;
    std::promise<void> release;
    auto releaseFuture = release.get_future();
    std::promise<void> stopped;
    std::atomic<bool> laterRan { false };
    SerialQueue* raw = queue.get();

    queue->async([&] {
        started.set_value();
        releaseFuture.wait();
        raw->stop(); // from its own task: must not deadlock
        stopped.set_value();
    });
    queue->async([&] { laterRan = true; });
    started.get_future().wait();
    release.set_value();
    stopped.get_future().wait();
    EXPECT_FALSE(queue->async([] {}));
    queue.reset(); // joins the worker
    EXPECT_FALSE(laterRan);
}

TEST(SerialQueue, AsyncAfterStopIsRefused)
{
    SerialQueue queue("q");
    queue.stop();
    std::atomic<bool> ran { false };
    EXPECT_FALSE(queue.async([&] { ran = true; }));
    queue.stop(); // a second stop is harmless
    EXPECT_FALSE(ran);
}

TEST(SerialQueue, DestructionWaitsForTheRunningTask)
{
    std::atomic<bool> finished { false };
    std::promise<void> started;
    {
        SerialQueue queue("q");
        queue.async([&] {
            started.set_value();
            // Long enough for the destructor to be waiting, short enough to keep the test fast.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            finished = true;
        });
        started.get_future().wait();
    }
    EXPECT_TRUE(finished);
}
