#include "platform/RunningApps.h"

#include "platform/FakeRunningApps.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <unistd.h>

using testsupport::TempDir;

namespace {

// A made-up /proc: each process a folder with its command name and, when given, an executable link.
class ProcTree {
public:
    void add(int pid, const std::string& comm, const std::string& exe = {})
    {
        std::string base = std::to_string(pid);
        dir.write(base + "/comm", comm + "\n");
        if (!exe.empty())
            EXPECT_EQ(::symlink(exe.c_str(), dir.file(base + "/exe").c_str()), 0);
    }
    QString root() const { return QString::fromStdString(dir.path()); }

    TempDir dir;
};

TEST(ProcRunningApps, FindsTheLowestProcessByCommandOrExecutableName)
{
    ProcTree proc;
    proc.add(900, "telegram-deskto"); // the kernel's 15-byte cut of the name
    proc.add(42, "bash", "/usr/bin/bash");
    proc.add(120, "AppRun", "/opt/Telegram/telegram-desktop");
    proc.dir.write("self/comm", "telegram-deskto\n");
    proc.dir.write("cpuinfo", "x");
    ProcRunningApps apps(proc.root());
    EXPECT_EQ(apps.firstProcessNamed({ QStringLiteral("telegram-desktop") }), 120);
    EXPECT_EQ(apps.firstProcessNamed({ QStringLiteral("bash") }), 42);
    EXPECT_EQ(apps.firstProcessNamed({ QStringLiteral("zsh") }), std::nullopt);
    EXPECT_EQ(apps.firstProcess(QStringLiteral("org.telegram.desktop")), 120);
}

TEST(ProcRunningApps, BundlesWithoutALinuxBuildNeverRun)
{
    ProcTree proc;
    proc.add(10, "Claude", "/opt/Claude/Claude");
    ProcRunningApps apps(proc.root());
    EXPECT_TRUE(RunningApps::processNames(QStringLiteral("com.anthropic.claudefordesktop")).isEmpty());
    EXPECT_FALSE(apps.isRunning(QStringLiteral("com.anthropic.claudefordesktop")));
    EXPECT_FALSE(apps.isRunning(QStringLiteral("")));
}

TEST(ProcRunningApps, AMissingProcFolderFindsNothing)
{
    TempDir dir;
    ProcRunningApps apps(QString::fromStdString(dir.file("missing")));
    EXPECT_EQ(apps.firstProcessNamed({ QStringLiteral("bash") }), std::nullopt);
}

TEST(ProcRunningApps, TheRealProcFindsThisTest)
{
    ProcRunningApps apps;
    char exe[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    QString name = QString::fromLocal8Bit(exe).section(QLatin1Char('/'), -1);
    auto pid = apps.firstProcessNamed({ name });
    ASSERT_TRUE(pid.has_value());
    EXPECT_LE(*pid, ::getpid());
}

}
