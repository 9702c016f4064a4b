/*
 * Checks that work handed to runOnMain is queued for the main thread, in order, and tied to the
 * life of its context object. The tests run on the main thread themselves, so nothing queued runs
 * until they process events.
 */
#include "platform/MainThread.h"

#include "platform/SerialQueue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Gives up after 30 seconds and returns the condition's last answer, so a lost piece of work fails
// the test instead of hanging it.
bool spinUntil(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// Work runs in the order it was queued, so once this flag is set, everything queued earlier has
// had its turn.
void flushMainQueue()
{
    bool flushed = false;
    runOnMain(nullptr, [&] { flushed = true; });
    ASSERT_TRUE(spinUntil([&] { return flushed; }));
}

}

TEST(RunOnMain, WorkFromAQueueRunsOnTheMainThread)
{
    SerialQueue queue("q");
    std::atomic<bool> ran { false };
    std::atomic<bool> onMain { false };
    QObject context;
    queue.async([&] {
        runOnMain(&context, [&] {
            onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
            ran = true;
        });
    });
    ASSERT_TRUE(spinUntil([&] { return ran.load(); }));
    EXPECT_TRUE(onMain);
}

TEST(RunOnMain, NeverRunsInlineAndKeepsOrder)
{
    std::vector<int> order;
    EXPECT_TRUE(runOnMain(nullptr, [&] { order.push_back(1); }));
    EXPECT_TRUE(runOnMain(nullptr, [&] { order.push_back(2); }));
    // Still empty although the caller is on the main thread already.
    EXPECT_TRUE(order.empty());
    flushMainQueue();
    EXPECT_EQ(order, (std::vector<int> { 1, 2 }));
}

TEST(RunOnMain, WorkForADestroyedContextIsDropped)
{
    bool ran = false;
    auto context = std::make_unique<QObject>();
    runOnMain(context.get(), [&] { ran = true; });
    context.reset();
    flushMainQueue();
    EXPECT_FALSE(ran);
}

TEST(RunOnMain, EmptyWorkIsRefused)
{
    EXPECT_FALSE(runOnMain(nullptr, {}));
}
