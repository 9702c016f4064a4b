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
        return [this] {
            ++calls;
            while (hold)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return answer;
        };
    }
};

void settle(LoginItemStatus& status)
{
    for (int i = 0; i < 2000 && status.isReading(); ++i)
        QTest::qWait(1);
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
    while (fake.calls == 0)
        std::this_thread::yield();
    status.refresh(true);
    EXPECT_EQ(fake.calls.load(), 1);
    fake.hold = false;
    settle(status);
    for (int i = 0; i < 2000 && fake.calls < 2; ++i)
        QTest::qWait(1);
    settle(status);
    EXPECT_EQ(fake.calls.load(), 2);
}
