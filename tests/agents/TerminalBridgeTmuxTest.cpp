#include "FakeTerminalScripting.h"
#include "agents/TerminalBridge.h"
#include "platform/FakeInstalledApps.h"
#include "platform/FakeRunningApps.h"
#include "platform/FakeWindowControl.h"
#include "records/AgentSession.h"
#include "support/TmuxServer.h"

#include <QTest>
#include <gtest/gtest.h>
#include <sstream>

namespace {

// A real tmux server with two windows, the second split: a jump to each pane makes it the current
// pane of the current window.
TEST(TerminalBridgeTmux, EachPaneJumpSelectsItsWindowAndPane)
{
    testsupport::TmuxServer tmux;
    if (!tmux.running())
        GTEST_SKIP() << "tmux is not installed";
    ASSERT_EQ(tmux.run({ "new-window", "-t", "main" }).exitCode, 0);
    ASSERT_EQ(tmux.run({ "split-window", "-t", "main:1" }).exitCode, 0);
    std::vector<std::string> panes;
    std::istringstream listed(
        tmux.run({ "list-panes", "-s", "-t", "main", "-F", "#{window_index} #{pane_id}" }).output);
    for (std::string line; std::getline(listed, line);)
        panes.push_back(line);
    ASSERT_EQ(panes.size(), 3u);

    TerminalBridge::Services services;
    services.scripting = std::make_shared<FakeTerminalScripting>();
    services.apps = std::make_shared<FakeRunningApps>();
    services.installed = std::make_shared<FakeInstalledApps>();
    services.windows = std::make_shared<FakeWindowControl>();
    TerminalBridge bridge(services);
    QStringList lines;
    bridge.setLog([&](const QString& line) { lines << line; });

    // Starting from the last pane, so every jump moves.
    for (const std::string& target : { panes[0], panes[1], panes[2], panes[0] }) {
        AgentSession session;
        session.host.tmuxPane = target.substr(target.find(' ') + 1);
        session.host.tmuxSocket = tmux.socket();
        lines.clear();
        bridge.jump(&session, std::nullopt);
        ASSERT_TRUE(QTest::qWaitFor([&] { return lines.size() == 2; }, 20000));
        EXPECT_EQ(lines.last(), QStringLiteral("jump result not-running")) << "no terminal shows the session";
        EXPECT_EQ(tmux.query({ "display-message", "-p", "#{window_index} #{pane_id}" }), target);
    }
}

}
