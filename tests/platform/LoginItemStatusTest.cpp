/*
 * Checks when a cached login status is read again. A fake query counts its calls and can be held
 * open, and the time comes from a local variable, so the tests choose both the age of the last
 * read and the moment a read ends.
 */
#include "platform/LoginItemStatus.h"

#include <QCoreApplication>
#include <QTest>
#include <atomic>
#include <future>
#include <gtest/gtest.h>

using DesktopEntries::LoginStatus;

namespace {

struct FakeQuery {
    std::atomic<int> calls = 0;
    std::atomic<bool> hold = false;
    LoginStatus answer = LoginStatus::enabled;

    LoginItemStatus::Query query()
    {
        // The query keeps a pointer to the fake, so the fake is declared before the status that
        // calls it from a worker.
        return [this] {
            ++calls;
            while (hold)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return answer;
        };
    }
};

// The read runs on a worker and reports on the main thread: generous, as a busy machine may take a while.
void settle(LoginItemStatus& status)
{
    (void)QTest::qWaitFor([&] { return !status.isReading(); }, 30000);
}

}

TEST(LoginItemStatus, ReadsAtMostEveryTenSeconds)
{
    FakeQuery fake;
    double now = 100;
    LoginItemStatus status(fake.query(), [&] { return now; });
    EXPECT_EQ(status.value(), LoginStatus::notRegistered);
    status.refresh();
    settle(status);
    EXPECT_EQ(status.value(), LoginStatus::enabled);
    // Three seconds after the first read the value is still fresh; at exactly ten it is read
    // again.
    now = 103;
    status.refresh();
    settle(status);
    EXPECT_EQ(fake.calls.load(), 1);
    now = 110;
    status.refresh();
    settle(status);
    EXPECT_EQ(fake.calls.load(), 2);
}

TEST(LoginItemStatus, ForcedCallDuringAReadStartsAnotherWhenItEnds)
{
    FakeQuery fake;
    fake.hold = true;
    double now = 100;
    LoginItemStatus status(fake.query(), [&] { return now; });
    status.refresh();
    // Waits until the worker is inside the query, so that the forced call surely falls within a
    // read.
    while (fake.calls == 0)
        std::this_thread::yield();
    status.refresh(true);
    EXPECT_EQ(fake.calls.load(), 1);
    fake.hold = false;
    settle(status);
    (void)QTest::qWaitFor([&] { return fake.calls >= 2; }, 30000);
    settle(status);
    EXPECT_EQ(fake.calls.load(), 2);
}
