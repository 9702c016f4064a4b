// Sessions in plain terminals: two xterms on the desktop, one of them showing a tmux session, each with
// an agent session recorded as the hook records it. The island shows one row per xterm, each holding its
// own session, and the detail page's "Go to terminal" raises the xterm the session runs in.

#include "hook/TerminalHost.h"
#include "island/IslandController.h"
#include "island/IslandState.h"
#include "program/ProgramFixture.h"
#include "records/AgentSession.h"
#include "records/JsonFile.h"
#include "records/SessionPaths.h"
#include "support/TempDir.h"
#include "support/TmuxServer.h"
#include "support/Tools.h"
#include "support/X11Client.h"

#include <QDateTime>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <unistd.h>

namespace {

using testsupport::startChild;
using testsupport::X11Client;

std::string firstLine(const std::optional<std::string>& text)
{
    if (!text || text->find('\n') == std::string::npos)
        return {};
    return text->substr(0, text->find('\n'));
}

// The environment a process runs with, as the hook reads its own.
Environment environmentOf(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    Environment env;
    for (std::size_t start = 0, end; start < all.size(); start = end + 1) {
        end = all.find('\0', start);
        if (end == std::string::npos)
            end = all.size();
        std::string entry = all.substr(start, end - start);
        if (auto equals = entry.find('='); equals != std::string::npos)
            env[entry.substr(0, equals)] = entry.substr(equals + 1);
    }
    return env;
}

// A running Claude Code session in the shell `pid` on `tty`, with the host the hook reads from that
// shell's environment, written where the hook writes it.
AgentSession writeSession(const std::string& id, pid_t pid, const std::string& tty, const std::string& prompt)
{
    AgentSession session;
    session.id = id;
    session.agent = "claude";
    session.pid = pid;
    session.tty = tty;
    session.host = hostFromEnvironment(environmentOf(pid));
    session.cwd = ProgramFixture::home();
    session.state = SessionState::running;
    session.prompt = prompt;
    session.updated = double(QDateTime::currentMSecsSinceEpoch()) / 1000;
    writeJSON(session, SessionPaths::file(SessionPaths::sessions(), session.id));
    return session;
}

class ProgramPlainTerminalsX11 : public ::testing::Test {
protected:
    X11Client client { std::getenv("DISPLAY") };
    testsupport::TempDir dir;
    std::vector<pid_t> children;

    void TearDown() override
    {
        for (pid_t pid : children)
            testsupport::stopChild(pid);
    }

    struct Xterm {
        xcb_window_t window = XCB_WINDOW_NONE;
        // The shell the xterm started (a tmux client in one of them) and its tty.
        pid_t shell = -1;
        std::string tty;
    };

    // An xterm whose shell runs `command` after noting its pid, tty and window. The terminal inherits
    // no terminal variables of the test's own, as one started from a desktop's menu.
    Xterm startXterm(const std::string& name, const std::string& command)
    {
        Xterm xterm;
        children.push_back(startChild({ "env", "-u", "TERM_PROGRAM", "-u", "TMUX", "-u", "TMUX_PANE", "-u",
            "KITTY_WINDOW_ID", "-u", "WEZTERM_PANE", "-u", "ITERM_SESSION_ID", "-u", "__CFBundleIdentifier", "xterm",
            "-T", name, "-geometry", "60x10+40+40", "-e", "sh", "-c",
            "echo $$ > " + dir.file(name + ".pid") + "; tty > " + dir.file(name + ".tty") + "; echo $WINDOWID > "
                + dir.file(name + ".id") + "; " + command }));
        EXPECT_TRUE(testsupport::waitUntil([&] { return !firstLine(dir.read(name + ".id")).empty(); }))
            << name << " did not start";
        const std::string id = firstLine(dir.read(name + ".id"));
        if (id.empty())
            return xterm;
        xterm.shell = pid_t(std::stol(firstLine(dir.read(name + ".pid"))));
        xterm.tty = firstLine(dir.read(name + ".tty"));
        const xcb_window_t inner = xcb_window_t(std::stoul(id));
        testsupport::waitUntil([&] {
            for (xcb_window_t w = inner; w != XCB_WINDOW_NONE && w != client.root(); w = client.parent(w)) {
                if (client.items(w, "WM_STATE")) {
                    xterm.window = w;
                    return true;
                }
            }
            return false;
        });
        EXPECT_NE(xterm.window, XCB_WINDOW_NONE) << name << " was not managed";
        return xterm;
    }

    void rowsAndGoTo(const std::string& goTo);

    xcb_window_t activeWindow()
    {
        auto items = client.items(client.root(), "_NET_ACTIVE_WINDOW");
        return items && !items->empty() ? (*items)[0] : XCB_WINDOW_NONE;
    }
};

// Two xterms, the second showing tmux, one session each: two rows, each holding its session. Then
// the page of the session in `goTo` ("plain" or "tmux") opens and its "Go to terminal" raises that xterm
// while the other one is active.
void ProgramPlainTerminalsX11::rowsAndGoTo(const std::string& goTo)
{
    ASSERT_TRUE(client.connected());
    testsupport::TmuxServer tmux;
    if (!tmux.running())
        GTEST_SKIP() << "tmux is not installed";
    Xterm plain = startXterm("plain", "exec sleep 600");
    Xterm attached = startXterm("attached", "exec tmux -S " + tmux.socket() + " attach -t main");
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !tmux.query({ "list-clients" }).empty(); }));

    ProgramFixture program;
    IslandController& c = program.island();
    IslandState& s = c.state();

    // One session in the plain xterm's shell, one in the tmux pane the other xterm shows.
    const AgentSession inPlain = writeSession("a1-plain-xterm", plain.shell, plain.tty, "Sort the imports");
    const pid_t paneShell = pid_t(std::stol(tmux.query({ "display-message", "-p", "-t", "main", "#{pane_pid}" })));
    const AgentSession inTmux = writeSession(
        "b2-tmux-pane", paneShell, tmux.query({ "display-message", "-p", "-t", "main", "#{pane_tty}" }), "Fix the build");
    ASSERT_TRUE(inTmux.host.tmuxPane.has_value()) << "the pane's shell runs inside tmux";

    // The rows settle on the two xterm windows, each holding its one session.
    auto rowOf = [&](std::uint32_t window) -> const std::vector<AgentSession>* {
        auto it = s.rowSessions.find(window);
        return it == s.rowSessions.end() ? nullptr : &it->second;
    };
    const bool settled = ProgramFixture::turnUntil(
        [&] {
            return s.terminals.size() == 2 && rowOf(plain.window) && rowOf(attached.window)
                && s.rowSessions.size() == 2;
        },
        30000);
    std::string rows;
    for (const TerminalWindow& row : s.terminals)
        rows += std::to_string(row.id) + " " + row.title.toStdString() + "; ";
    ASSERT_TRUE(settled) << "rows: " << rows << "xterms " << plain.window << " and " << attached.window;
    ASSERT_EQ(rowOf(plain.window)->size(), 1u);
    EXPECT_EQ(rowOf(plain.window)->front().id, inPlain.id);
    ASSERT_EQ(rowOf(attached.window)->size(), 1u);
    EXPECT_EQ(rowOf(attached.window)->front().id, inTmux.id);

    // The session's row opens its page; "Go to terminal" raises the xterm it runs in.
    const Xterm& target = goTo == "tmux" ? attached : plain;
    const Xterm& other = goTo == "tmux" ? plain : attached;
    client.requestActivation(other.window);
    client.sync();
    ASSERT_TRUE(testsupport::waitUntil([&] { return activeWindow() == other.window; }));
    ASSERT_TRUE(program.openIsland());
    auto rowPoint = [&]() -> std::optional<PointF> {
        if (!s.layout.terminals)
            return std::nullopt;
        for (const BarPlace& bar : s.layout.terminals->bars)
            if (bar.id == target.window && bar.visible)
                return program.terminalsPoint(bar.hit);
        return std::nullopt;
    };
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return rowPoint().has_value(); })) << "the row is not laid out";
    program.click(*rowPoint());
    ASSERT_TRUE(ProgramFixture::turnUntil([&] {
        return s.detailID == target.window && s.layout.terminals && s.layout.terminals->detail
            && s.layout.terminals->detail->bottomRect && s.detailT.value(c.now()) > 0.999;
    })) << "the row's page did not open";
    program.click(*program.terminalsPoint(*s.layout.terminals->detail->bottomRect));
    EXPECT_TRUE(ProgramFixture::turnUntil([&] { return activeWindow() == target.window; }, 30000))
        << "Go to terminal did not raise " << target.tty;
}

TEST_F(ProgramPlainTerminalsX11, TwoXtermsGiveTwoRowsAndGoToTerminalRaisesThePlainOne)
{
    rowsAndGoTo("plain");
}

TEST_F(ProgramPlainTerminalsX11, TwoXtermsGiveTwoRowsAndGoToTerminalRaisesTheOneShowingTmux)
{
    rowsAndGoTo("tmux");
}

}
