#include "agents/AppActivator.h"
#include "agents/TerminalBridge.h"
#include "agents/TerminalHosting.h"
#include "agents/TerminalList.h"
#include "agents/X11TerminalScripting.h"
#include "platform/FakeInstalledApps.h"
#include "platform/FakeRunningApps.h"
#include "platform/FakeWindowControl.h"
#include "platform/FakeWindowServer.h"
#include "platform/PtyHolders.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

namespace {

ServerWindow terminalWindow(std::int64_t number, std::int64_t owner)
{
    ServerWindow w;
    w.number = number;
    w.ownerPID = owner;
    w.layer = 0;
    w.bounds = WindowBounds { 0, 0, 400, 300 };
    w.onScreen = true;
    w.name = QStringLiteral("shell");
    return w;
}

// This process stands in for a terminal holding a tab's pty. With one window its tab maps to that window;
// with two (one server process behind several windows, as GNOME Terminal runs) no tab maps at all, so
// its sessions keep their own rows rather than join a window that may not be theirs.
TEST(X11TerminalScripting, ATabMapsOnlyWhenItsProcessHasOneWindow)
{
    int master = -1, slave = -1;
    char name[64] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    const std::string tty = name;
    ASSERT_TRUE(PtyHolders::ptsIndex(tty));

    struct Case {
        const char* what;
        std::vector<std::int64_t> windows;
        std::optional<std::uint32_t> mapped;
    };
    const Case cases[] = {
        { "one window", { 0x1400007 }, 0x1400007u },
        { "two windows of one process", { 0x1400007, 0x1600003 }, std::nullopt },
    };
    for (const Case& c : cases) {
        std::vector<ServerWindow> windows;
        for (std::int64_t number : c.windows)
            windows.push_back(terminalWindow(number, ::getpid()));
        auto server = std::make_shared<FakeWindowServer>(windows);
        auto apps = std::make_shared<FakeRunningApps>(QHash<QString, std::vector<qint64>> {
            { QString::fromLatin1(TerminalHosting::terminalBundle), { qint64(::getpid()) } } });
        TerminalTools tools;
        tools.root = "/nonexistent-tools"; // no tmux: only the plain tabs are listed
        auto activator = std::make_shared<AppActivator>(
            apps, std::make_shared<FakeInstalledApps>(), std::make_shared<FakeWindowControl>(), tools);
        X11TerminalScripting scripting(activator, server, std::make_shared<TerminalList>(server, apps));

        const auto answer = scripting.listTabs();
        ASSERT_EQ(answer.status, 0) << c.what;
        const auto map = TerminalBridge::parseTerminalMap(answer.output);
        auto it = map.find(tty);
        EXPECT_EQ(it == map.end() ? std::nullopt : std::optional<std::uint32_t>(it->second), c.mapped) << c.what;
    }
    ::close(master);
    ::close(slave);
}

}
