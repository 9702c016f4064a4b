#include "platform/PtyHolders.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

namespace {

TEST(PtyHolders, OnlyPlainPtsPathsHaveAnIndex)
{
    struct Case {
        const char* tty;
        std::optional<int> index;
    };
    const Case cases[] = {
        { "/dev/pts/0", 0 },
        { "/dev/pts/17", 17 },
        { "/dev/pts/", std::nullopt },
        { "/dev/pts/01", std::nullopt },
        { "/dev/pts/+1", std::nullopt },
        { "/dev/pts/-1", std::nullopt },
        { "/dev/pts/1\"", std::nullopt },
        { "/dev/pts/1\n", std::nullopt },
        { "/dev/pts/1 ", std::nullopt },
        { "/dev/pts/../pts/1", std::nullopt },
        { "/dev/ttys003", std::nullopt },
        { "-/dev/pts/1", std::nullopt },
        { "/dev/pts/9999999999", std::nullopt },
        { "", std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(PtyHolders::ptsIndex(c.tty), c.index) << c.tty;
}

TEST(PtyHolders, FindsThisProcessAsTheHolderOfItsPty)
{
    int master = -1, slave = -1;
    char name[64] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    auto index = PtyHolders::ptsIndex(name);
    ASSERT_TRUE(index) << name;

    auto held = PtyHolders::masterIndexes(::getpid());
    EXPECT_NE(std::find(held.begin(), held.end(), *index), held.end());
    // Lower pids may hold other masters; none holds this new one.
    EXPECT_EQ(PtyHolders::holder(*index), std::optional<std::int32_t>(::getpid()));

    ::close(master);
    ::close(slave);
    // Another process (a test running beside this one) may already have been handed the freed index.
    EXPECT_NE(PtyHolders::holder(*index), std::optional<std::int32_t>(::getpid())) << "closed: we no longer hold it";
}

}
