#include "app/SingleInstance.h"

#include "app/InstanceChannel.h"
#include "platform/ProcessInfo.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace SingleInstance;

namespace {

struct DecideCase {
    const char* name;
    Copy me;
    std::vector<Copy> others;
    Action expected;
};

void PrintTo(const DecideCase& c, std::ostream* os)
{
    *os << c.name;
}

const double t0 = 1'700'000'000.0;

}

class DecideTest : public testing::TestWithParam<DecideCase> { };

TEST_P(DecideTest, ChoosesYieldReplaceOrRun)
{
    EXPECT_EQ(decide(GetParam().me, GetParam().others), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Copies, DecideTest,
    testing::Values(DecideCase { "alone", { 1, 42, t0 }, {}, Action::run() },
        DecideCase { "olderBuildIsReplaced", { 1, 42, t0 }, { { 7, 41, t0 } }, Action::replace({ 7 }) },
        DecideCase { "newerBuildWins", { 1, 42, t0 }, { { 7, 43, t0 } }, Action::yield(7) },
        DecideCase { "sameBuildOwnHalfSecondNewer", { 1, 42, t0 + 0.5 }, { { 7, 42, t0 } }, Action::yield(7) },
        DecideCase { "sameBuildOwnExactlyOneSecondNewer", { 1, 42, t0 + 1.0 }, { { 7, 42, t0 } }, Action::yield(7) },
        DecideCase { "sameBuildOwnTwoSecondsNewer", { 1, 42, t0 + 2 }, { { 7, 42, t0 } }, Action::replace({ 7 }) },
        DecideCase { "sameBuildOwnOlder", { 1, 42, t0 - 100 }, { { 7, 42, t0 } }, Action::yield(7) },
        DecideCase { "sameBuildBothUnknown", { 1, 42, distantPast }, { { 7, 42, distantPast } }, Action::yield(7) },
        DecideCase { "changedExecutableIsBuildZero", { 1, 42, t0 }, { { 7, 0, distantPast } }, Action::replace({ 7 }) },
        DecideCase { "walkYieldsToSecond", { 1, 42, t0 }, { { 7, 41, t0 }, { 8, 50, t0 } }, Action::yield(8) },
        DecideCase {
            "replaceKeepsListOrder", { 1, 42, t0 }, { { 9, 1, t0 }, { 3, 2, t0 } }, Action::replace({ 9, 3 }) }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SingleInstance, ParseBuild)
{
    struct {
        std::optional<std::string> entry;
        std::int64_t build;
    } cases[] = {
        { "42", 42 },
        { "+42", 42 },
        { "-3", -3 },
        { "42a", 0 },
        { "", 0 },
        { "+", 0 },
        { std::nullopt, 0 },
        { " 42", 0 },
        { "9223372036854775807", INT64_MAX },
        { "9223372036854775808", 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseBuild(c.entry), c.build) << c.entry.value_or("<none>");
}

TEST(SingleInstance, LogLineNamesEveryCopyAndTheAction)
{
    EXPECT_EQ(logLine({ 501, 42, 0 }, {}, Action::run()),
        "tarnlight single-instance: me=Copy(pid: 501, build: 42, binaryDate: 1970-01-01 00:00:00 +0000) others=[] -> "
        "run");
    EXPECT_EQ(logLine({ 501, 42, 86400 }, { { 7, 43, distantPast } }, Action::yield(7)),
        "tarnlight single-instance: me=Copy(pid: 501, build: 42, binaryDate: 1970-01-02 00:00:00 +0000) "
        "others=[Copy(pid: 7, build: 43, binaryDate: 0000-12-30 00:00:00 +0000)] -> yield(pid: 7)");
    EXPECT_EQ(describe(Action::replace({ 1, 2 })), "replace(pids: [1, 2])");
}

TEST(SingleInstance, ExecutableChangedAfterLaunchCountsAsUnknown)
{
    testsupport::TempDir dir;
    dir.write("exe", "x");
    timespec times[2] = { { 2000, 0 }, { 2000, 0 } };
    ASSERT_EQ(utimensat(AT_FDCWD, dir.file("exe").c_str(), times, 0), 0);
    RunningCopy launchedBefore { 7, dir.file("exe"), 1000.0, false, nullptr };
    RunningCopy launchedAfter { 7, dir.file("exe"), 3000.0, false, nullptr };
    EXPECT_EQ(describeCopy(launchedBefore, 42, dir.file("exe"), 7), (Copy { 7, 0, distantPast }));
    EXPECT_EQ(describeCopy(launchedAfter, 42, dir.file("exe"), 7), (Copy { 7, 42, 2000.0 }));
    EXPECT_EQ(describeCopy(std::nullopt, 42, dir.file("missing"), 1), (Copy { 1, 42, distantPast }));
    // Regression: a copy started within a second of its file being written read as changed after launch
    // (its launch time comes from whole-second boot time), so a second copy replaced it instead of yielding.
    RunningCopy launchedJustAfter { 7, dir.file("exe"), 1999.2, false, nullptr };
    EXPECT_EQ(describeCopy(launchedJustAfter, 42, dir.file("exe"), 7), (Copy { 7, 42, 2000.0 }));
    RunningCopy launchedWellBefore { 7, dir.file("exe"), 1998.9, false, nullptr };
    EXPECT_EQ(describeCopy(launchedWellBefore, 42, dir.file("exe"), 7), (Copy { 7, 0, distantPast }));
}

namespace {

// A fake system: processes die when told to, and time moves only when the rule sleeps.
struct FakeSystem {
    double clock = 0;
    std::set<std::int32_t> alive;
    std::set<std::int32_t> ignoreTerminate;
    std::vector<std::string> log;
    bool answers = true; // whether a running copy takes the hand-over

    Operations operations()
    {
        Operations ops;
        ops.terminate = [this](std::int32_t pid) {
            log.push_back("term " + std::to_string(pid));
            if (!ignoreTerminate.count(pid))
                alive.erase(pid);
        };
        ops.forceTerminate = [this](std::int32_t pid) {
            log.push_back("kill " + std::to_string(pid));
            alive.erase(pid);
        };
        ops.isAlive = [this](std::int32_t pid) { return alive.count(pid) != 0; };
        ops.now = [this] { return clock; };
        ops.sleep = [this](double s) { clock += s; };
        ops.handOver = [this](const std::vector<std::string>& messages, double timeout) {
            for (const auto& m : messages)
                log.push_back("hand " + m + " within " + std::to_string(static_cast<int>(timeout * 1000)));
            return answers;
        };
        return ops;
    }
};

}

TEST(SingleInstanceAct, YieldHandsOverPerLaunchKind)
{
    struct {
        const char* name;
        Launch launch;
        std::vector<std::string> log;
    } cases[] = {
        { "manual", {}, { "hand reopen within 1500" } },
        { "loginItem", { true, {}, false }, {} },
        { "quiet", { false, {}, true }, {} },
        { "url", { false, { "tarnlight://notify?title=a" }, false },
            { "hand url tarnlight://notify?title=a within 1500" } },
        { "urlWhileQuiet", { false, { "tarnlight://x" }, true }, { "hand url tarnlight://x within 1500" } },
    };
    for (const auto& c : cases) {
        FakeSystem system;
        EXPECT_EQ(act(Action::yield(7), c.launch, system.operations()), Outcome::exitNow) << c.name;
        EXPECT_EQ(system.log, c.log) << c.name;
    }
}

// Regression: a hand-over nobody took ended the copy as if it had been delivered, so its links and the
// settings request it stood for were lost without a word.
TEST(SingleInstanceAct, AHandOverNobodyTookFailsTheLaunch)
{
    struct {
        const char* name;
        Launch launch;
        Outcome outcome;
    } cases[] = {
        { "manual", {}, Outcome::handOverFailed },
        { "url", { false, { "tarnlight://notify?title=a" }, false }, Outcome::handOverFailed },
        { "loginItem hands nothing over", { true, {}, false }, Outcome::exitNow },
        { "quiet hands nothing over", { false, {}, true }, Outcome::exitNow },
    };
    for (const auto& c : cases) {
        FakeSystem system;
        system.answers = false;
        EXPECT_EQ(act(Action::yield(7), c.launch, system.operations()), c.outcome) << c.name;
    }
}

TEST(SingleInstanceAct, AYieldingCopyThatClaimsTheChannelFirstStays)
{
    FakeSystem system;
    Operations ops = system.operations();
    ops.claimChannel = [] { return true; };
    EXPECT_EQ(act(Action::yield(7), {}, ops), Outcome::goOn);
    EXPECT_EQ(act(Action::yield(7), { false, { "tarnlight://notify?title=a" }, false }, ops), Outcome::goOn);
    EXPECT_TRUE(system.log.empty());
}

namespace {

// Runs `act` on a worker while the main thread serves the channel, as the running copy would.
Outcome actWhileServing(const Action& action, const Launch& launch, const Operations& ops)
{
    auto result = std::async(std::launch::async, [&] { return act(action, launch, ops); });
    while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return result.get();
}

}

// Regression: the real hand-over did nothing, so a yielding copy lost its links and its "reopen".
TEST(SingleInstanceAct, YieldHandsOverThroughTheRunningCopysChannel)
{
    testsupport::TempDir runtime;
    testsupport::EnvGuard runtimeDir("XDG_RUNTIME_DIR", runtime.path());
    InstanceChannel running(InstanceChannel::defaultSocketPath());
    ASSERT_TRUE(running.listen());
    QSignalSpy reopen(&running, &InstanceChannel::reopenRequested);
    QSignalSpy urls(&running, &InstanceChannel::urlReceived);

    EXPECT_EQ(actWhileServing(Action::yield(7), {}, Operations::real()), Outcome::exitNow);
    EXPECT_EQ(reopen.count(), 1);

    InstanceChannel mine(InstanceChannel::defaultSocketPath());
    Operations ops = Operations::real(&mine);
    // The program claims on the channel's own thread, the main one; here that thread is serving, so the
    // worker hands the claim back to it.
    ops.claimChannel = [claim = ops.claimChannel, &mine] {
        bool claimed = true;
        QMetaObject::invokeMethod(&mine, [&] { claimed = claim(); }, Qt::BlockingQueuedConnection);
        return claimed;
    };
    Launch links { false, { "tarnlight:notify?title=a", "tarnlight://notify?title=b" }, false };
    EXPECT_EQ(actWhileServing(Action::yield(7), links, ops), Outcome::exitNow);
    ASSERT_EQ(urls.count(), 2);
    EXPECT_EQ(urls.at(0).at(0).toString(), "tarnlight:notify?title=a");
    EXPECT_EQ(urls.at(1).at(0).toString(), "tarnlight://notify?title=b");
    EXPECT_EQ(reopen.count(), 1);
}

TEST(SingleInstanceAct, YieldToACopyThatHasNoChannelYetKeepsThisOne)
{
    testsupport::TempDir runtime;
    testsupport::EnvGuard runtimeDir("XDG_RUNTIME_DIR", runtime.path());
    InstanceChannel mine(InstanceChannel::defaultSocketPath());
    EXPECT_EQ(act(Action::yield(7), {}, Operations::real(&mine)), Outcome::goOn);
    // The other copy, arriving second, finds this one serving.
    InstanceChannel other(InstanceChannel::defaultSocketPath());
    EXPECT_FALSE(other.listen());
}

TEST(SingleInstanceAct, ReplaceForcesThoseStillAliveAfterThreeSeconds)
{
    FakeSystem system;
    system.alive = { 7, 8 };
    system.ignoreTerminate = { 8 };
    EXPECT_EQ(act(Action::replace({ 7, 8 }), {}, system.operations()), Outcome::goOn);
    EXPECT_EQ(system.log, (std::vector<std::string> { "term 7", "term 8", "kill 8" }));
    EXPECT_GE(system.clock, 3.0);
    EXPECT_LT(system.clock, 3.06);
}

TEST(SingleInstanceAct, ReplaceStopsWaitingOnceAllAreGone)
{
    FakeSystem system;
    system.alive = { 7 };
    EXPECT_EQ(act(Action::replace({ 7 }), {}, system.operations()), Outcome::goOn);
    EXPECT_EQ(system.log, (std::vector<std::string> { "term 7" }));
    EXPECT_EQ(system.clock, 0.0);
}

TEST(SingleInstanceAct, RealCopiesAreTerminatedOrForced)
{
    pid_t polite = fork();
    if (polite == 0) {
        pause();
        _exit(0);
    }
    // The stubborn child says when it ignores SIGTERM, so the signal is never sent before.
    int ignoring[2];
    ASSERT_EQ(pipe(ignoring), 0);
    pid_t stubborn = fork();
    if (stubborn == 0) {
        signal(SIGTERM, SIG_IGN);
        close(ignoring[0]);
        (void)write(ignoring[1], "i", 1);
        close(ignoring[1]);
        for (;;)
            pause();
    }
    close(ignoring[1]);
    ASSERT_GT(polite, 0);
    ASSERT_GT(stubborn, 0);
    char said = 0;
    ASSERT_EQ(read(ignoring[0], &said, 1), 1) << "the stubborn child never started";
    close(ignoring[0]);

    auto found = findRunningCopies(getpid(), *ProcessInfo::executablePath(getpid()));
    std::vector<std::int32_t> pids;
    for (const auto& c : found)
        pids.push_back(c.pid);
    EXPECT_NE(std::find(pids.begin(), pids.end(), polite), pids.end());
    EXPECT_NE(std::find(pids.begin(), pids.end(), stubborn), pids.end());

    Operations ops = Operations::real();
    ops.hold(found);
    EXPECT_EQ(act(Action::replace({ polite, stubborn }), {}, ops), Outcome::goOn);
    int status = 0;
    ASSERT_EQ(waitpid(polite, &status, 0), polite);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    ASSERT_EQ(waitpid(stubborn, &status, 0), stubborn);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

TEST(SingleInstance, LaunchKindFromArguments)
{
    testsupport::EnvGuard quiet("TARNLIGHT_QUIET", "1");
    struct {
        const char* name;
        std::vector<std::string> arguments;
        std::vector<std::string> urls;
    } cases[] = {
        { "schemeInAnyCase", { "TarnLight://notify?title=x", "http://x" }, { "TarnLight://notify?title=x" } },
        { "everyFormOfTheScheme", { "tarnlight:notify?title=a", "tarnlight:///notify?title=b", "tarnlight://" },
            { "tarnlight:notify?title=a", "tarnlight:///notify?title=b", "tarnlight://" } },
        { "schemeAlone", { "tarnlight:", "tarnlightx:notify" }, {} },
        { "atMostThree", { "tarnlight:1", "tarnlight:2", "tarnlight:3", "tarnlight:4", "tarnlight:5" },
            { "tarnlight:1", "tarnlight:2", "tarnlight:3" } },
        // Regression: a line break turned one link into two channel messages, the second a "reopen".
        { "controlCharactersRefused",
            { "tarnlight://notify?title=x\nreopen", "tarnlight://notify?title=\ty", "tarnlight:ok" },
            { "tarnlight:ok" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(launchFromArguments(c.arguments).urls, c.urls) << c.name;
    Launch l = launchFromArguments({ "--login-item" });
    EXPECT_TRUE(l.asLoginItem);
    EXPECT_TRUE(l.quiet);
    testsupport::EnvGuard loud("TARNLIGHT_QUIET", "yes");
    EXPECT_FALSE(launchFromArguments({}).quiet);
}

// Regression: an upgrade that keeps the old date (dpkg, "cp -p", "install -p") left the stale copy
// looking as new as the upgraded one, so the upgraded copy gave way to it.
TEST(SingleInstance, ACopyWhoseExecutableWasReplacedIsBuildZero)
{
    testsupport::TempDir dir;
    std::string exe = dir.file("tarnlight");
    std::filesystem::copy_file("/bin/sleep", exe);
    ::chmod(exe.c_str(), 0755);
    timespec installed[2] = { { 500, 0 }, { 500, 0 } };
    ASSERT_EQ(utimensat(AT_FDCWD, exe.c_str(), installed, 0), 0);
    pid_t child = fork();
    if (child == 0) {
        execl(exe.c_str(), exe.c_str(), "30", static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(child, 0);
    // The child shows as a copy once it has run the executable: up to thirty seconds on a busy machine.
    auto findChild = [&]() -> std::optional<RunningCopy> {
        for (int i = 0; i < 3000; ++i) {
            for (auto& copy : findRunningCopies(getpid(), exe)) {
                if (copy.pid == child)
                    return copy;
            }
            usleep(10 * 1000);
        }
        return std::nullopt;
    };
    auto before = findChild();
    ASSERT_TRUE(before);
    EXPECT_FALSE(before->executableReplaced);
    EXPECT_EQ(describeCopy(before, 42, exe, child).build, 42);

    // The upgrade: a new file renamed over the old one, keeping a date older than the copy's launch.
    dir.write("tarnlight.new", "new build");
    timespec old[2] = { { 1000, 0 }, { 1000, 0 } };
    ASSERT_EQ(utimensat(AT_FDCWD, dir.file("tarnlight.new").c_str(), old, 0), 0);
    ASSERT_EQ(::rename(dir.file("tarnlight.new").c_str(), exe.c_str()), 0);
    auto after = findChild();
    ASSERT_TRUE(after);
    EXPECT_TRUE(after->executableReplaced);
    Copy stale = describeCopy(after, 42, exe, child);
    EXPECT_EQ(stale, (Copy { child, 0, distantPast }));
    EXPECT_EQ(decide(describeCopy(std::nullopt, 42, exe, getpid()), { stale }), Action::replace({ child }));

    ::kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

TEST(SingleInstanceAct, SignalsReachOnlyHeldCopies)
{
    pid_t child = fork();
    if (child == 0) {
        pause();
        _exit(0);
    }
    ASSERT_GT(child, 0);
    Operations ops = Operations::real();
    // Not held: not signalled, and not counted as alive.
    ops.terminate(child);
    EXPECT_FALSE(ops.isAlive(child));
    usleep(50 * 1000);
    EXPECT_EQ(waitpid(child, nullptr, WNOHANG), 0);
    std::vector<RunningCopy> held;
    for (auto& copy : findRunningCopies(getpid(), *ProcessInfo::executablePath(getpid()))) {
        if (copy.pid == child)
            held.push_back(copy);
    }
    ASSERT_EQ(held.size(), 1u);
    ops.hold(held);
    EXPECT_TRUE(ops.isAlive(child));
    ops.terminate(child);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    // Reaped, and its pid free for another process: the handle still names the ended one.
    EXPECT_FALSE(ops.isAlive(child));
}

TEST(SingleInstance, EnforceAloneRuns)
{
    FakeSystem system;
    EXPECT_EQ(enforce({}, system.operations()), Outcome::goOn);
    EXPECT_TRUE(system.log.empty());
}
