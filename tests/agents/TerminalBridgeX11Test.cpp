#include "agents/AppActivator.h"
#include "agents/TerminalBridge.h"
#include "agents/TerminalList.h"
#include "agents/X11TerminalScripting.h"
#include "platform/FakeInstalledApps.h"
#include "platform/FakeRunningApps.h"
#include "platform/RunningApps.h"
#include "platform/X11WindowServer.h"
#include "records/AgentSession.h"
#include "support/TempDir.h"
#include "support/TmuxServer.h"
#include "support/X11Client.h"
#include "support/X11Desktop.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

using testsupport::X11Client;
using testsupport::X11Desktop;

// Real terminals on openbox on a private Xvfb; the bridge over that display and this user's processes.
class TerminalBridgeOnX11 : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        desktop = new X11Desktop();
        client = new X11Client(desktop->display());
    }
    static void TearDownTestSuite()
    {
        delete client;
        delete desktop;
    }

    void SetUp() override
    {
        ASSERT_TRUE(desktop->running()) << "Xvfb with openbox did not start";
        ASSERT_TRUE(client->connected());
    }

    std::unique_ptr<TerminalBridge> makeBridge(std::chrono::milliseconds toolTimeout = std::chrono::milliseconds(5000))
    {
        auto apps = std::make_shared<ProcRunningApps>();
        auto server = std::make_shared<X11WindowServer>(desktop->display(), 1.0);
        TerminalBridge::Services services;
        services.tools.timeout = toolTimeout;
        services.apps = apps;
        services.installed = std::make_shared<FakeInstalledApps>();
        services.windows = server;
        auto activator
            = std::make_shared<AppActivator>(services.apps, services.installed, services.windows, services.tools);
        services.scripting
            = std::make_shared<X11TerminalScripting>(activator, server, std::make_shared<TerminalList>(server, apps));
        auto bridge = std::make_unique<TerminalBridge>(services);
        bridge->setLog([this](const QString& line) { lines << line; });
        return bridge;
    }

    // An xterm running a shell command; its managed window once openbox manages it, and its shell's tty.
    struct Xterm {
        pid_t pid = -1;
        xcb_window_t window = XCB_WINDOW_NONE;
        std::string tty;
    };
    Xterm startXterm(const std::string& name, const std::string& command, bool iconic = false)
    {
        Xterm xterm;
        std::vector<std::string> argv { "xterm", "-T", name, "-geometry", "60x10+40+40" };
        if (iconic)
            argv.push_back("-iconic");
        argv.insert(argv.end(),
            { "-e", "sh", "-c",
                "tty > " + dir.file(name + ".tty") + "; echo $WINDOWID > " + dir.file(name + ".id") + "; " + command });
        xterm.pid = desktop->start(argv);
        auto read = [&](const std::string& file) {
            auto text = dir.read(file);
            return text && text->ends_with('\n') ? text->substr(0, text->size() - 1) : std::string();
        };
        EXPECT_TRUE(testsupport::waitUntil([&] { return !read(name + ".tty").empty() && !read(name + ".id").empty(); }))
            << name << " did not start";
        xterm.tty = read(name + ".tty");
        if (read(name + ".id").empty())
            return xterm;
        xcb_window_t inner = xcb_window_t(std::stoul(read(name + ".id")));
        testsupport::waitUntil([&] {
            for (xcb_window_t w = inner; w != XCB_WINDOW_NONE && w != client->root(); w = client->parent(w)) {
                if (client->items(w, "WM_STATE")) {
                    xterm.window = w;
                    return true;
                }
            }
            return false;
        });
        EXPECT_NE(xterm.window, XCB_WINDOW_NONE) << name << " was not managed";
        return xterm;
    }

    xcb_window_t activeWindow()
    {
        auto items = client->items(client->root(), "_NET_ACTIVE_WINDOW");
        return items && !items->empty() ? (*items)[0] : XCB_WINDOW_NONE;
    }

    QString jump(TerminalBridge& bridge, const AgentSession& session)
    {
        lines.clear();
        bridge.jump(&session, std::nullopt);
        EXPECT_TRUE(QTest::qWaitFor([&] { return lines.size() >= 2; }, 30000));
        return lines.isEmpty() ? QString() : lines.last();
    }

    static X11Desktop* desktop;
    static X11Client* client;
    testsupport::TempDir dir;
    QStringList lines;
};

X11Desktop* TerminalBridgeOnX11::desktop = nullptr;
X11Client* TerminalBridgeOnX11::client = nullptr;

TEST_F(TerminalBridgeOnX11, TtyJumpsActivateTheXtermHoldingIt)
{
    Xterm first = startXterm("first", "exec sleep 600");
    Xterm second = startXterm("second", "exec sleep 600");
    Xterm hidden = startXterm("hidden", "exec sleep 600", true);
    ASSERT_FALSE(HasFailure());
    auto bridge = makeBridge();

    for (const Xterm* target : { &first, &second, &hidden, &first }) {
        AgentSession session;
        session.tty = target->tty;
        EXPECT_EQ(jump(*bridge, session), QStringLiteral("jump result tab")) << target->tty;
        EXPECT_TRUE(testsupport::waitUntil([&] { return activeWindow() == target->window; })) << target->tty;
    }
    EXPECT_EQ(client->items(hidden.window, "WM_STATE").value_or(std::vector<std::uint32_t> { 0 })[0], 1u)
        << "the iconified xterm was restored";

    // The map pairs each xterm's window with its tty.
    bool refreshed = false;
    ASSERT_TRUE(bridge->refreshTerminalMap(true, [&] { refreshed = true; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshed; }, 30000));
    const auto& map = bridge->ttyWindow();
    for (const Xterm* xterm : { &first, &second, &hidden }) {
        auto it = map.find(xterm->tty);
        ASSERT_NE(it, map.end()) << xterm->tty;
        EXPECT_EQ(it->second, xterm->window);
    }

    // A tty that no terminal holds brings the terminal forward as a whole.
    AgentSession stray;
    stray.tty = "/dev/pts/999999";
    EXPECT_EQ(jump(*bridge, stray), QStringLiteral("jump result app"));
    for (const Xterm* xterm : { &first, &second, &hidden })
        desktop->stop(xterm->pid);
}

TEST_F(TerminalBridgeOnX11, TmuxPaneJumpActivatesTheXtermAttachedToIt)
{
    testsupport::TmuxServer tmux;
    if (!tmux.running())
        GTEST_SKIP() << "tmux is not installed";
    ASSERT_EQ(tmux.run({ "new-window", "-t", "main" }).exitCode, 0);
    Xterm attached = startXterm("attached", "exec tmux -S " + tmux.socket() + " attach -t main");
    Xterm other = startXterm("other", "exec sleep 600");
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !tmux.query({ "list-clients" }).empty(); }));
    auto bridge = makeBridge();

    AgentSession session;
    session.tty = tmux.query({ "display-message", "-p", "-t", "main:0", "#{pane_tty}" });
    session.host.tmuxPane = tmux.query({ "display-message", "-p", "-t", "main:0", "#{pane_id}" });
    session.host.tmuxSocket = tmux.socket();
    ASSERT_TRUE(testsupport::waitUntil([&] { return activeWindow() == other.window; }));
    EXPECT_EQ(jump(*bridge, session), QStringLiteral("jump result tab"));
    EXPECT_TRUE(testsupport::waitUntil([&] { return activeWindow() == attached.window; }));
    EXPECT_EQ(tmux.query({ "display-message", "-p", "#{window_index}" }), "0");
    desktop->stop(other.pid);
    desktop->stop(attached.pid);
}

// The map reaches tmux panes through the terminals of their clients: a session attached in one
// xterm maps every pane to that xterm; a session attached in two xterms, or in none, maps nowhere.
TEST_F(TerminalBridgeOnX11, TmuxPanesMapToTheOneXtermShowingThem)
{
    testsupport::TmuxServer tmux;
    if (!tmux.running())
        GTEST_SKIP() << "tmux is not installed";
    ASSERT_EQ(tmux.run({ "split-window", "-t", "main" }).exitCode, 0);
    ASSERT_EQ(tmux.run({ "new-session", "-d", "-s", "twice" }).exitCode, 0);
    ASSERT_EQ(tmux.run({ "new-session", "-d", "-s", "detached" }).exitCode, 0);
    Xterm attached = startXterm("attached", "exec tmux -S " + tmux.socket() + " attach -t main");
    Xterm left = startXterm("left", "exec tmux -S " + tmux.socket() + " attach -t twice");
    Xterm right = startXterm("right", "exec tmux -S " + tmux.socket() + " attach -t twice");
    Xterm plain = startXterm("plain", "exec sleep 600");
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(testsupport::waitUntil([&] {
        std::string clients = tmux.run({ "list-clients", "-F", "#{client_session}" }).output;
        return std::count(clients.begin(), clients.end(), '\n') == 3;
    }));
    auto paneTtys = [&](const std::string& session) {
        std::vector<std::string> ttys;
        std::string text = tmux.run({ "list-panes", "-s", "-t", session, "-F", "#{pane_tty}" }).output;
        for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            ttys.push_back(text.substr(start, end - start));
        return ttys;
    };
    auto bridge = makeBridge();
    bool refreshed = false;
    ASSERT_TRUE(bridge->refreshTerminalMap(true, [&] { refreshed = true; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshed; }, 30000));
    const auto& map = bridge->ttyWindow();

    const std::vector<std::string> mainPanes = paneTtys("main");
    ASSERT_EQ(mainPanes.size(), 2u);
    for (const std::string& pane : mainPanes) {
        auto it = map.find(pane);
        ASSERT_NE(it, map.end()) << pane;
        EXPECT_EQ(it->second, attached.window) << pane;
    }
    for (const std::string& session : { "twice", "detached" }) {
        for (const std::string& pane : paneTtys(session))
            EXPECT_FALSE(map.contains(pane)) << session << " " << pane;
    }
    ASSERT_TRUE(map.contains(plain.tty));
    EXPECT_EQ(map.at(plain.tty), plain.window);
    for (const Xterm* xterm : { &attached, &left, &right, &plain })
        desktop->stop(xterm->pid);
}

// kitty with remote control on Mesa's software GL; a jump focuses its window through "kitty @".
TEST_F(TerminalBridgeOnX11, KittyJumpMakesItsWindowActive)
{
    if (!testsupport::hasProgram("kitty"))
        GTEST_SKIP() << "kitty is not installed";
    std::string listen = "unix:" + dir.file("kitty");
    pid_t kitty = desktop->start({ "env", "LIBGL_ALWAYS_SOFTWARE=1", "kitty", "-o", "allow_remote_control=yes",
        "--listen-on", listen, "sh", "-c", "echo $KITTY_WINDOW_ID > " + dir.file("kitty.id") + "; exec sleep 600" });
    ASSERT_GT(kitty, 0);
    if (!testsupport::waitUntil([&] { return dir.read("kitty.id").value_or("").ends_with('\n'); }))
        GTEST_SKIP() << "kitty did not start on this display (no usable OpenGL)";
    Xterm other = startXterm("beside-kitty", "exec sleep 600");
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(testsupport::waitUntil([&] { return activeWindow() == other.window; }));

    // kitty's remote control starts a Python interpreter, which on a loaded test machine can take
    // longer than the program's time-out.
    auto bridge = makeBridge(std::chrono::milliseconds(60000));
    AgentSession session;
    std::string id = *dir.read("kitty.id");
    session.host.kittyWindow = id.substr(0, id.size() - 1);
    session.host.kittyListen = listen;
    EXPECT_EQ(jump(*bridge, session), QStringLiteral("jump result kitty 0"));
    EXPECT_TRUE(testsupport::waitUntil([&] {
        auto owner = client->items(activeWindow(), "_NET_WM_PID");
        return owner && owner->size() == 1 && pid_t((*owner)[0]) == kitty;
    })) << "kitty's window is active";
    desktop->stop(other.pid);
    desktop->stop(kitty);
}

}
