#include "platform/ChildProcess.h"

#include "support/TempDir.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

std::string script(const testsupport::TempDir& dir, const std::string& name, const std::string& body)
{
    std::string path = dir.file(name);
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0755);
    return path;
}

TEST(ChildProcess, CapturesBothStreamsAndTheStatus)
{
    testsupport::TempDir dir;
    std::string tool = script(dir, "tool", "printf 'out:%s|' \"$@\"; printf 'err\\377\\n' >&2; exit 7");
    auto result = ChildProcess::run(tool, { "a b", "-c", "$(x)" }, ChildProcess::Output::Capture);
    EXPECT_EQ(result.status, 7);
    EXPECT_EQ(result.output, "out:a b|out:-c|out:$(x)|") << "arguments arrive as given, no shell in between";
    EXPECT_EQ(result.errors, "err\xEF\xBF\xBD\n") << "invalid UTF-8 replaced";
}

TEST(ChildProcess, LargeOutputOnBothStreamsNeverBlocks)
{
    testsupport::TempDir dir;
    std::string tool
        = script(dir, "tool", "head -c 300000 /dev/zero | tr '\\0' e >&2; head -c 300000 /dev/zero | tr '\\0' o");
    auto result = ChildProcess::run(tool, {}, ChildProcess::Output::Capture);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output.size(), 300000u);
    EXPECT_EQ(result.errors.size(), 300000u);
}

TEST(ChildProcess, DiscardedOutputAndStandardInputFromNothing)
{
    testsupport::TempDir dir;
    std::string tool = script(dir, "tool", "echo noise; read line && exit 9; exit 4");
    EXPECT_EQ(ChildProcess::run(tool, {}), (ChildProcess::Result { 4, {}, {} }));
}

TEST(ChildProcess, NotStarted)
{
    testsupport::TempDir dir;
    auto missing = ChildProcess::run(dir.file("missing"), {});
    EXPECT_EQ(missing.status, -1);
    EXPECT_NE(missing.errors.find("No such file"), std::string::npos) << missing.errors;
    std::ofstream(dir.file("plain")) << "not a program";
    EXPECT_EQ(ChildProcess::run(dir.file("plain"), {}).status, -1);
}

TEST(ChildProcess, KilledBySignal)
{
    testsupport::TempDir dir;
    std::string tool = script(dir, "tool", "kill -TERM $$");
    EXPECT_EQ(ChildProcess::run(tool, {}).status, 128 + SIGTERM);
}

// A hung tool costs its time-out; what it started goes with it, so nothing keeps the pipes open.
TEST(ChildProcess, TimeOutKillsTheToolAndItsChildren)
{
    testsupport::TempDir dir;
    std::string marker = dir.file("survived");
    std::string tool = script(dir, "tool", "(sleep 1; touch '" + marker + "') & echo started; sleep 30");
    for (auto output : { ChildProcess::Output::Discard, ChildProcess::Output::Capture }) {
        auto result = ChildProcess::run(tool, {}, output, 200ms);
        EXPECT_EQ(result.status, -1);
        EXPECT_EQ(result.errors, "timeout");
    }
    std::this_thread::sleep_for(1500ms);
    EXPECT_FALSE(std::filesystem::exists(marker)) << "the tool's own child was ended too";
}

}
