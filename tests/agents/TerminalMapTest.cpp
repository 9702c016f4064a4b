#include "FakeTerminalScripting.h"
#include "agents/TerminalBridge.h"
#include "platform/FakeInstalledApps.h"
#include "platform/FakeRunningApps.h"
#include "platform/FakeWindowControl.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

using Map = TerminalBridge::TtyWindowMap;

class TerminalMap : public ::testing::Test {
protected:
    void SetUp() override
    {
        apps = std::make_shared<FakeRunningApps>(
            QHash<QString, std::vector<qint64>> { { QStringLiteral("com.apple.Terminal"), { 100 } } });
        scripting = std::make_shared<FakeTerminalScripting>();
        TerminalBridge::Services services;
        services.scripting = scripting;
        services.apps = apps;
        services.installed = std::make_shared<FakeInstalledApps>();
        services.windows = std::make_shared<FakeWindowControl>();
        services.uptime = [this] { return now; };
        bridge = std::make_unique<TerminalBridge>(services);
        bridge->setLog([this](const QString& line) { lines << line; });
    }

    // Asks for a refresh; when one started, waits for its answer. Whether it started.
    bool refresh(bool force)
    {
        bool started = bridge->refreshTerminalMap(force, [this] { ++done; });
        if (started)
            EXPECT_TRUE(QTest::qWaitFor([this] { return !bridge->mapping(); }, 10000));
        return started;
    }

    double now = 1000;
    int done = 0;
    QStringList lines;
    std::shared_ptr<FakeRunningApps> apps;
    std::shared_ptr<FakeTerminalScripting> scripting;
    std::unique_ptr<TerminalBridge> bridge;
};

TEST_F(TerminalMap, GatesOnFlightRunningAndTime)
{
    scripting->listAnswer = { 0, "7\t/dev/pts/1\n", {} };
    ASSERT_TRUE(bridge->refreshTerminalMap(false, [this] { ++done; }));
    EXPECT_TRUE(bridge->mapping());
    EXPECT_FALSE(bridge->refreshTerminalMap(true, [] {})) << "one refresh in flight at a time, even forced";
    ASSERT_TRUE(QTest::qWaitFor([this] { return !bridge->mapping(); }, 10000));
    EXPECT_EQ(done, 1);
    EXPECT_EQ(bridge->lastMap(), 1000);

    now = 1029.9;
    EXPECT_FALSE(refresh(false)) << "unforced within 30 s";
    EXPECT_TRUE(refresh(true));
    EXPECT_EQ(bridge->lastMap(), 1029.9);
    now = 1060;
    EXPECT_TRUE(refresh(false));

    apps->quit(QStringLiteral("com.apple.Terminal"));
    now = 2000;
    EXPECT_FALSE(refresh(true)) << "the terminal is not running";
    EXPECT_EQ(bridge->ttyWindow(), (Map { { "/dev/pts/1", 7 } })) << "the map keeps its last contents";
    EXPECT_EQ(scripting->calls().size(), 3u);
}

TEST_F(TerminalMap, RefusalBacksOffSixtySecondsEvenForced)
{
    scripting->listAnswer = { 1, {}, "execution error: Not authorized to send Apple events to Terminal. (-1743)" };
    ASSERT_TRUE(refresh(true));
    EXPECT_TRUE(bridge->automationDenied());
    EXPECT_EQ(bridge->deniedAt(), 1000);
    EXPECT_EQ(done, 0) << "no completion after a failed read";
    EXPECT_EQ(lines.last(),
        QStringLiteral(
            "terminal-map failed 1 execution error: Not authorized to send Apple events to Terminal. (-1743)"));

    now = 1059.9;
    EXPECT_FALSE(refresh(true));
    now = 1060;
    scripting->listAnswer = { 0, "3\t/dev/pts/2\n", {} };
    EXPECT_TRUE(refresh(true));
    EXPECT_FALSE(bridge->automationDenied()) << "a successful read clears the refusal";
    EXPECT_EQ(done, 1);
}

struct FailureCase {
    const char* name;
    const char* errors;
    bool denied;
};

void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class TerminalMapFailure : public TerminalMap, public ::testing::WithParamInterface<FailureCase> { };

TEST_P(TerminalMapFailure, OnlyARefusalSetsDenied)
{
    const FailureCase& c = GetParam();
    scripting->listAnswer = { 0, "4\t/dev/pts/0\n", {} };
    ASSERT_TRUE(refresh(true));
    scripting->listAnswer = { 2, {}, c.errors };
    ASSERT_TRUE(refresh(true));
    EXPECT_EQ(bridge->automationDenied(), c.denied);
    EXPECT_EQ(bridge->ttyWindow(), (Map { { "/dev/pts/0", 4 } })) << "a failure keeps the map";
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(lines.last().startsWith(QLatin1String("terminal-map failed 2 ")));
}

INSTANTIATE_TEST_SUITE_P(Errors, TerminalMapFailure,
    ::testing::Values(FailureCase { "ErrorNumber", "osascript: error (-1743)", true },
        FailureCase { "NotAllowedAnyCase", "The action is NOT ALLOWED.", true },
        FailureCase { "OtherNumber", "error (-1728) can't get window", false },
        FailureCase { "NumberWithoutItsSign", "error 1743", false }, FailureCase { "Timeout", "timeout", false }));

TEST_F(TerminalMap, LogsOnlyChangesSortedAsWritten)
{
    scripting->listAnswer = { 0, "5\t/dev/pts/1\n3\t/dev/pts/10\n", {} };
    ASSERT_TRUE(refresh(true));
    EXPECT_EQ(lines, QStringList { QStringLiteral("terminal-map /dev/pts/10=3 /dev/pts/1=5") });

    ASSERT_TRUE(refresh(true));
    EXPECT_EQ(lines.size(), 1) << "the same map logs nothing";
    EXPECT_EQ(done, 2) << "but completes";

    scripting->listAnswer = { 0, "", {} };
    ASSERT_TRUE(refresh(true));
    EXPECT_EQ(lines.last(), QStringLiteral("terminal-map "));
    EXPECT_TRUE(bridge->ttyWindow().empty());
    ASSERT_TRUE(refresh(true));
    EXPECT_EQ(lines.size(), 2) << "empty stays empty";
}

TEST_F(TerminalMap, AnswerAfterTheBridgeWentIsDropped)
{
    scripting->listAnswer = { 0, "5\t/dev/pts/1\n", {} };
    ASSERT_TRUE(bridge->refreshTerminalMap(true, [this] { ++done; }));
    bridge.reset();
    QTest::qWait(50);
    EXPECT_EQ(done, 0);
    EXPECT_TRUE(lines.isEmpty());
}

struct ParseCase {
    const char* name;
    const char* output;
    Map map;
};

void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << c.name;
}

class TerminalMapParse : public ::testing::TestWithParam<ParseCase> { };

TEST_P(TerminalMapParse, ReadsTheList)
{
    EXPECT_EQ(TerminalBridge::parseTerminalMap(GetParam().output), GetParam().map);
}

INSTANTIATE_TEST_SUITE_P(Lines, TerminalMapParse,
    ::testing::Values(ParseCase { "Empty", "", {} },
        ParseCase { "OneLine", "12\t/dev/pts/3\n", { { "/dev/pts/3", 12 } } },
        ParseCase { "PlusSign", "+12\t/dev/pts/3\n", { { "/dev/pts/3", 12 } } },
        ParseCase { "BlanksAroundPieces", "  12 \t /dev/pts/3  \n", { { "/dev/pts/3", 12 } } },
        ParseCase { "DoubledTabsAndEmptyLines", "\n\n12\t\t/dev/pts/3\n\n", { { "/dev/pts/3", 12 } } },
        ParseCase { "NoTrailingLineFeed", "1\t/dev/pts/0", { { "/dev/pts/0", 1 } } },
        ParseCase { "NoTty", "12\t\n", {} }, ParseCase { "OnlyBlanksForTty", "12\t   \n", {} },
        ParseCase { "NotANumber", "x12\t/dev/pts/3\n4\t/dev/pts/4\n", { { "/dev/pts/4", 4 } } },
        ParseCase { "Negative", "-1\t/dev/pts/3\n", {} }, ParseCase { "TwoSigns", "++1\t/dev/pts/3\n", {} },
        ParseCase { "LargestId", "4294967295\t/dev/pts/3\n", { { "/dev/pts/3", 4294967295u } } },
        ParseCase { "AboveLargestId", "4294967296\t/dev/pts/3\n", {} },
        ParseCase { "ThreePieces", "1\t/dev/pts/3\textra\n", {} },
        ParseCase { "LastDuplicateWins", "1\t/dev/pts/3\n2\t/dev/pts/3\n", { { "/dev/pts/3", 2 } } }));

}
