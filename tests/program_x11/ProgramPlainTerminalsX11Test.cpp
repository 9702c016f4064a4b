// Sessions in plain terminals: xterms on the desktop, some showing tmux, with agent sessions recorded as
// the hook records them. A session straight in an xterm joins that xterm's row; one in a tmux pane has a
// row of its own, however many panes one xterm shows. The detail page's "Go to terminal" raises the xterm
// the session runs in, and for a pane selects that pane.

#include "agents/SessionRows.h"
#include "hook/TerminalHost.h"
#include "island/IslandLayout.h"
#include "island/IslandController.h"
#include "island/IslandServices.h"
#include "island/SessionAreaPort.h"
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
#include <sstream>
#include <unistd.h>

namespace {

using testsupport::startChild;
using testsupport::ToolRun;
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

    // Opens the page of the row `row` and presses its "Go to terminal"; whether the page opened.
    bool goToTerminal(ProgramFixture& program, std::uint32_t row)
    {
        IslandController& c = program.island();
        const SessionAreaPort& area = c.inspect().sessions();
        if (!program.openIsland())
            return false;
        auto rowPoint = [&]() -> std::optional<PointF> {
            if (!c.layout().result().terminals)
                return std::nullopt;
            for (const BarPlace& bar : c.layout().result().terminals->bars)
                if (bar.id == row && bar.visible)
                    return program.terminalsPoint(bar.hit);
            return std::nullopt;
        };
        if (!ProgramFixture::turnUntil([&] { return rowPoint().has_value(); }))
            return false;
        program.click(*rowPoint());
        if (!ProgramFixture::turnUntil([&] {
                return area.detailRow() == row && c.layout().result().terminals && c.layout().result().terminals->detail
                    && c.layout().result().terminals->detail->bottomRect && area.detailProgress(c.now()) > 0.999;
            }))
            return false;
        program.click(*program.terminalsPoint(*c.layout().result().terminals->detail->bottomRect));
        return true;
    }

    xcb_window_t activeWindow()
    {
        auto items = client.items(client.root(), "_NET_ACTIVE_WINDOW");
        return items && !items->empty() ? (*items)[0] : XCB_WINDOW_NONE;
    }
};

// Two xterms, the second showing tmux, one session each: the plain xterm's row holds its session, the
// tmux pane's session has a row of its own and the xterm showing tmux a row without one. Then the page of
// the session in `goTo` ("plain" or "tmux") opens and its "Go to terminal" raises that xterm while the
// other one is active.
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
    const SessionAreaPort& area = program.island().inspect().sessions();

    // One session in the plain xterm's shell, one in the tmux pane the other xterm shows.
    const AgentSession inPlain = writeSession("a1-plain-xterm", plain.shell, plain.tty, "Sort the imports");
    const pid_t paneShell = pid_t(std::stol(tmux.query({ "display-message", "-p", "-t", "main", "#{pane_pid}" })));
    const AgentSession inTmux = writeSession(
        "b2-tmux-pane", paneShell, tmux.query({ "display-message", "-p", "-t", "main", "#{pane_tty}" }), "Fix the build");
    ASSERT_TRUE(inTmux.host.tmuxPane.has_value()) << "the pane's shell runs inside tmux";

    // The rows settle on the two xterm windows and the pane's own row; only the plain xterm's row holds a
    // session of the two windows.
    auto rowOf = [&](std::uint32_t window) -> const std::vector<AgentSession>* {
        auto it = area.rowSessions().find(window);
        return it == area.rowSessions().end() ? nullptr : &it->second;
    };
    const std::uint32_t paneRow = SessionRows::syntheticID(inTmux.id);
    auto listed = [&](std::uint32_t row) {
        return std::any_of(
            area.terminals().begin(), area.terminals().end(), [&](const TerminalWindow& w) { return w.id == row; });
    };
    const bool settled = ProgramFixture::turnUntil(
        [&] {
            return area.terminals().size() == 3 && listed(attached.window) && rowOf(plain.window) && rowOf(paneRow)
                && area.rowSessions().size() == 2;
        },
        30000);
    std::string rows;
    for (const TerminalWindow& row : area.terminals())
        rows += std::to_string(row.id) + " " + row.title.toStdString() + "; ";
    ASSERT_TRUE(settled) << "rows: " << rows << "xterms " << plain.window << " and " << attached.window;
    ASSERT_EQ(rowOf(plain.window)->size(), 1u);
    EXPECT_EQ(rowOf(plain.window)->front().id, inPlain.id);
    ASSERT_EQ(rowOf(paneRow)->size(), 1u);
    EXPECT_EQ(rowOf(paneRow)->front().id, inTmux.id);
    EXPECT_FALSE(rowOf(attached.window)) << "the pane's session joined the xterm showing tmux";

    // The session's row opens its page; "Go to terminal" raises the xterm it runs in.
    const Xterm& target = goTo == "tmux" ? attached : plain;
    const Xterm& other = goTo == "tmux" ? plain : attached;
    client.requestActivation(other.window);
    client.sync();
    ASSERT_TRUE(testsupport::waitUntil([&] { return activeWindow() == other.window; }));
    ASSERT_TRUE(goToTerminal(program, goTo == "tmux" ? paneRow : plain.window)) << "the row's page did not open";
    EXPECT_TRUE(ProgramFixture::turnUntil([&] { return activeWindow() == target.window; }, 30000))
        << "Go to terminal did not raise " << target.tty;
}

TEST_F(ProgramPlainTerminalsX11, AnXtermAndATmuxPaneGiveARowEachAndGoToTerminalRaisesThePlainOne)
{
    rowsAndGoTo("plain");
}

TEST_F(ProgramPlainTerminalsX11, AnXtermAndATmuxPaneGiveARowEachAndGoToTerminalRaisesTheOneShowingTmux)
{
    rowsAndGoTo("tmux");
}

// Two agents started one from the other's shell in one plain xterm: both run on its tty, so both are in
// that xterm's row and no row of their own.
TEST_F(ProgramPlainTerminalsX11, TwoShellsInOnePlainXtermShareItsRow)
{
    ASSERT_TRUE(client.connected());
    Xterm xterm = startXterm("shared", "sh -c 'echo $$ > " + dir.file("inner.pid") + "; exec sleep 600'");
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !firstLine(dir.read("inner.pid")).empty(); }));
    const pid_t inner = pid_t(std::stol(firstLine(dir.read("inner.pid"))));

    ProgramFixture program;
    const SessionAreaPort& area = program.island().inspect().sessions();
    writeSession("c3-outer-shell", xterm.shell, xterm.tty, "Write the changelog");
    writeSession("d4-inner-shell", inner, xterm.tty, "Review the changelog");

    auto held = [&] {
        auto it = area.rowSessions().find(xterm.window);
        return it == area.rowSessions().end() ? std::size_t(0) : it->second.size();
    };
    std::string rows;
    const bool settled = ProgramFixture::turnUntil([&] { return held() == 2 && area.terminals().size() == 1; });
    for (const TerminalWindow& row : area.terminals())
        rows += std::to_string(row.id) + " " + row.title.toStdString() + "; ";
    ASSERT_TRUE(settled) << "rows: " << rows << "xterm " << xterm.window;
    EXPECT_EQ(area.rowSessions().size(), 1u);
    EXPECT_EQ(area.rowSessions().at(xterm.window)[0].id, "c3-outer-shell");
    EXPECT_EQ(area.rowSessions().at(xterm.window)[1].id, "d4-inner-shell");
}

// Three agents in three panes of one tmux window, which one xterm shows (as the seven agents of a user's
// day in one terminal): three rows of their own, each with its session, and each row's "Go to terminal"
// selects its pane and raises the xterm. The row is the pane to jump to, by its index.
class ProgramTmuxPanesX11 : public ProgramPlainTerminalsX11, public ::testing::WithParamInterface<int> { };

TEST_P(ProgramTmuxPanesX11, ThreePanesInOneXtermGiveThreeRowsAndEachJumpsToItsPane)
{
    ASSERT_TRUE(client.connected());
    testsupport::TmuxServer tmux;
    if (!tmux.running())
        GTEST_SKIP() << "tmux is not installed";
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(tmux.run({ "split-window", "-t", "main" }).exitCode, 0);
    Xterm attached = startXterm("panes", "exec tmux -S " + tmux.socket() + " attach -t main");
    // A window of no terminal, to be active before the jump; it adds no row.
    const xcb_window_t other = client.createWindow(300, 300, 200, 100);
    client.map(other);
    client.sync();
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !tmux.query({ "list-clients" }).empty(); }));

    struct Pane {
        std::string id;
        AgentSession session;
    };
    std::vector<Pane> panes;
    const ToolRun listing = tmux.run({ "list-panes", "-t", "main", "-F", "#{pane_id} #{pane_pid} #{pane_tty}" });
    ASSERT_EQ(listing.exitCode, 0);

    ProgramFixture program;
    const SessionAreaPort& area = program.island().inspect().sessions();
    std::istringstream lines(listing.output);
    for (std::string id, pid, tty; lines >> id >> pid >> tty;) {
        const std::string name = "e" + std::to_string(panes.size()) + "-pane";
        panes.push_back({ id, writeSession(name, pid_t(std::stol(pid)), tty, "Task in pane " + id) });
        ASSERT_EQ(panes.back().session.host.tmuxPane, id);
    }
    ASSERT_EQ(panes.size(), 3u);

    auto rowOf = [&](const AgentSession& session) -> const std::vector<AgentSession>* {
        auto it = area.rowSessions().find(SessionRows::syntheticID(session.id));
        return it == area.rowSessions().end() ? nullptr : &it->second;
    };
    // The terminal map lists the panes under the xterm that shows them, which is how a jump finds it; the
    // rows are asked for once it does.
    const auto& ttyWindow = program.island().services().bridge->ttyWindow();
    ASSERT_TRUE(ProgramFixture::turnUntil([&] {
        return std::all_of(panes.begin(), panes.end(), [&](const Pane& p) {
            auto it = ttyWindow.find(p.session.tty);
            return it != ttyWindow.end() && it->second == attached.window;
        });
    })) << "the terminal map does not list the panes under the xterm";
    const bool settled = ProgramFixture::turnUntil([&] {
        return std::all_of(panes.begin(), panes.end(), [&](const Pane& p) { return rowOf(p.session); })
            && area.rowSessions().size() == 3 && area.terminals().size() == 4;
    });
    std::string rows;
    for (const TerminalWindow& row : area.terminals())
        rows += std::to_string(row.id) + " " + row.title.toStdString() + "; ";
    ASSERT_TRUE(settled) << "rows: " << rows;
    for (const Pane& pane : panes) {
        ASSERT_EQ(rowOf(pane.session)->size(), 1u);
        EXPECT_EQ(rowOf(pane.session)->front().id, pane.session.id);
    }
    EXPECT_FALSE(area.rowSessions().contains(attached.window)) << "the panes' sessions joined the xterm's row";

    // Another pane is selected and another xterm active when the row's page says "Go to terminal".
    const Pane& target = panes[std::size_t(GetParam())];
    const Pane& away = panes[std::size_t((GetParam() + 1) % 3)];
    ASSERT_EQ(tmux.run({ "select-pane", "-t", away.id }).exitCode, 0);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        client.requestActivation(other);
        client.sync();
        return activeWindow() == other;
    }));
    ASSERT_TRUE(goToTerminal(program, SessionRows::syntheticID(target.session.id))) << "the row's page did not open";
    EXPECT_TRUE(ProgramFixture::turnUntil(
        [&] { return tmux.query({ "display-message", "-p", "-t", "main", "#{pane_id}" }) == target.id; }))
        << "Go to terminal did not select " << target.id;
    EXPECT_TRUE(ProgramFixture::turnUntil([&] { return activeWindow() == attached.window; }))
        << "Go to terminal did not raise the xterm showing the panes";
}

INSTANTIATE_TEST_SUITE_P(Panes, ProgramTmuxPanesX11, ::testing::Values(0, 1, 2));

}
