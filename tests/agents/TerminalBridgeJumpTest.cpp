#include "FakeTerminalScripting.h"
#include "agents/TerminalBridge.h"
#include "agents/TerminalHost.h"
#include "platform/FakeInstalledApps.h"
#include "platform/FakeRunningApps.h"
#include "platform/FakeWindowControl.h"
#include "records/AgentSession.h"
#include "support/TempDir.h"

#include <QTest>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using Argv = std::vector<std::string>;

// Windows of the running applications, bottom to top; each application's process owns one.
constexpr std::uint32_t terminalWindow = 11, kittyWindow = 21, weztermWindow = 31, codeWindow = 41, itermWindow = 51;

// Stand-in tools under a temporary root: each appends its argv (NUL-separated, one record per run) to
// a log and then runs its body.
class JumpFixture : public ::testing::Test {
public:
    void SetUp() override
    {
        apps = std::make_shared<FakeRunningApps>(QHash<QString, std::vector<qint64>> {
            { QStringLiteral("com.apple.Terminal"), { 100 } },
            { QStringLiteral("net.kovidgoyal.kitty"), { 200 } },
            { QStringLiteral("com.github.wez.wezterm"), { 300 } },
            { QStringLiteral("com.microsoft.VSCode"), { 400 } },
        });
        installed = std::make_shared<FakeInstalledApps>(
            QSet<QString> { QStringLiteral("net.kovidgoyal.kitty"), QStringLiteral("com.example.Other") });
        windows = std::make_shared<FakeWindowControl>(std::vector<StackedWindow> { { terminalWindow, 100 },
            { kittyWindow, 200 }, { weztermWindow, 300 }, { codeWindow, 400 }, { itermWindow, 500 } });
        scripting = std::make_shared<FakeTerminalScripting>();
        for (const char* name : { "tmux", "wezterm", "kitty", "code", "gio" })
            tool(name);
        folder = dir.file("work");
        std::filesystem::create_directories(folder);
    }

    void makeBridge(std::chrono::milliseconds timeout = std::chrono::milliseconds(5000))
    {
        TerminalBridge::Services services;
        services.scripting = scripting;
        services.apps = apps;
        services.installed = installed;
        services.windows = windows;
        services.tools.root = dir.file("root");
        services.tools.timeout = timeout;
        services.uptime = [] { return 1000.0; };
        bridge = std::make_unique<TerminalBridge>(services);
        bridge->setLog([this](const QString& line) { lines << line; });
    }

    void tool(const std::string& name, const std::string& body = "exit 0", const std::string& folder = "/usr/bin/")
    {
        std::string path = dir.file("root") + folder + name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << "#!/bin/sh\n{ printf '%s\\0' \"$0\" \"$@\"; printf '\\001'; } >> '" << dir.file("argv")
                            << "'\n"
                            << body << "\n";
        ::chmod(path.c_str(), 0755);
    }
    void removeTool(const std::string& name) { std::filesystem::remove(dir.file("root") + "/usr/bin/" + name); }

    // The tools' argv in the order they ran, paths relative to the root.
    std::vector<Argv> runs() const
    {
        std::vector<Argv> out;
        std::string text = dir.read("argv").value_or("");
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\1', start);
            Argv argv;
            std::string record = text.substr(start, end - start);
            for (std::size_t at = 0; at < record.size();) {
                std::size_t nul = record.find('\0', at);
                argv.push_back(record.substr(at, nul - at));
                at = nul + 1;
            }
            if (!argv.empty() && argv[0].starts_with(dir.file("root")))
                argv[0] = argv[0].substr(dir.file("root").size());
            out.push_back(argv);
            start = end + 1;
        }
        return out;
    }

    // Jumps and waits for the result line; the lines logged from this jump on.
    QStringList jump(const AgentSession* session, std::optional<std::uint32_t> window)
    {
        qsizetype first = lines.size();
        bridge->jump(session, window);
        auto finished = [&] {
            for (qsizetype i = first; i < lines.size(); ++i) {
                if (lines[i].startsWith(QLatin1String("jump result ")))
                    return true;
            }
            return false;
        };
        EXPECT_TRUE(QTest::qWaitFor(finished, 20000));
        return lines.mid(first);
    }

    testsupport::TempDir dir;
    std::string folder;
    std::shared_ptr<FakeRunningApps> apps;
    std::shared_ptr<FakeInstalledApps> installed;
    std::shared_ptr<FakeWindowControl> windows;
    std::shared_ptr<FakeTerminalScripting> scripting;
    std::unique_ptr<TerminalBridge> bridge;
    QStringList lines;
};

struct JumpCase {
    const char* name;
    std::function<void(AgentSession&)> session;
    std::optional<std::uint32_t> window;
    // Changes to the fixture's tools and applications before the jump.
    std::function<void(JumpFixture&)> setup;
    std::vector<Argv> runs;
    std::vector<std::string> scripted;
    const char* result;
    std::vector<QString> skipped;
    std::vector<std::uint32_t> activated;
};

void PrintTo(const JumpCase& c, std::ostream* os)
{
    *os << c.name;
}

class TerminalJumps : public JumpFixture, public ::testing::WithParamInterface<JumpCase> { };

const std::string tty = "/dev/pts/4";

TEST_P(TerminalJumps, RunsTheStepsOfItsHost)
{
    const JumpCase& c = GetParam();
    if (c.setup)
        c.setup(*this);
    makeBridge();
    AgentSession session;
    session.tty = tty;
    if (c.session)
        c.session(session);
    // "@folder" stands for the fixture's existing work folder.
    if (session.cwd == "@folder")
        session.cwd = folder;

    QStringList logged = jump(&session, c.window);
    ASSERT_FALSE(logged.isEmpty());
    QString bundle = QString::fromStdString(TerminalHost::bundle(session.host).value_or("com.apple.Terminal"));
    EXPECT_EQ(logged.first(),
        QStringLiteral("jump bundle=") + bundle + QStringLiteral(" tty=") + QString::fromStdString(session.tty)
            + QStringLiteral(" window=") + (c.window ? QString::number(*c.window) : QStringLiteral("-")));
    QStringList expectedLines { logged.first() };
    for (const QString& line : c.skipped)
        expectedLines << line;
    expectedLines << QStringLiteral("jump result ") + QString::fromUtf8(c.result);
    EXPECT_EQ(logged, expectedLines);

    std::vector<Argv> expectedRuns = c.runs;
    for (Argv& argv : expectedRuns) {
        for (std::string& argument : argv) {
            if (argument == "@folder")
                argument = folder;
        }
    }
    EXPECT_EQ(runs(), expectedRuns);
    EXPECT_EQ(scripting->calls(), c.scripted);
    EXPECT_EQ(windows->activated(), c.activated);
}

AgentSession* withHost(AgentSession& s, std::function<void(HostInfo&)> fill)
{
    fill(s.host);
    return &s;
}

INSTANTIATE_TEST_SUITE_P(Hosts, TerminalJumps,
    ::testing::Values(
        JumpCase { "TmuxWithSocketThenTerminalTab",
            [](AgentSession& s) {
                s.host.tmuxPane = "%3";
                s.host.tmuxSocket = "/tmp/tmux-1000/default";
            },
            std::nullopt, nullptr,
            { { "/usr/bin/tmux", "-S", "/tmp/tmux-1000/default", "select-window", "-t", "%3" },
                { "/usr/bin/tmux", "-S", "/tmp/tmux-1000/default", "select-pane", "-t", "%3" } },
            { "tab /dev/pts/4 %3 /tmp/tmux-1000/default" }, "tab", {}, {} },
        JumpCase { "TmuxWithoutSocket", [](AgentSession& s) { s.host.tmuxPane = "%0"; }, std::nullopt, nullptr,
            { { "/usr/bin/tmux", "select-window", "-t", "%0" }, { "/usr/bin/tmux", "select-pane", "-t", "%0" } },
            { "tab /dev/pts/4 %0 -" }, "tab", {}, {} },
        JumpCase { "TmuxFoundInLocalBin", [](AgentSession& s) { s.host.tmuxPane = "%0"; }, std::nullopt,
            [](JumpFixture& f) {
                f.removeTool("tmux");
                f.tool("tmux", "exit 1", "/usr/local/bin/");
            },
            { { "/usr/local/bin/tmux", "select-window", "-t", "%0" },
                { "/usr/local/bin/tmux", "select-pane", "-t", "%0" } },
            { "tab /dev/pts/4 %0 -" }, "tab", {}, {} },
        JumpCase { "TmuxMissingStillJumps", [](AgentSession& s) { s.host.tmuxPane = "%0"; }, std::nullopt,
            [](JumpFixture& f) { f.removeTool("tmux"); }, {}, { "tab /dev/pts/4 %0 -" }, "tab", {}, {} },
        JumpCase { "TmuxPaneNotAPaneId", [](AgentSession& s) { s.host.tmuxPane = "-t;%1"; }, std::nullopt, nullptr,
            {}, { "tab /dev/pts/4" }, "tab", { QStringLiteral("jump skip tmux: pane is not % and digits") }, {} },
        JumpCase { "TmuxSocketRelative",
            [](AgentSession& s) {
                s.host.tmuxPane = "%2";
                s.host.tmuxSocket = "-Lsock";
            },
            std::nullopt, nullptr, {}, { "tab /dev/pts/4" }, "tab",
            { QStringLiteral("jump skip tmux: socket is not an absolute path") }, {} },
        JumpCase { "TmuxInsideWezTerm",
            [](AgentSession& s) {
                s.host.tmuxPane = "%5";
                s.host.weztermPane = "7";
            },
            std::nullopt, nullptr,
            { { "/usr/bin/tmux", "select-window", "-t", "%5" }, { "/usr/bin/tmux", "select-pane", "-t", "%5" },
                { "/usr/bin/wezterm", "cli", "activate-pane", "--pane-id", "7" } },
            {}, "wezterm 0", {}, { weztermWindow } },
        JumpCase { "WezTermStatusInResult", [](AgentSession& s) { s.host.weztermPane = "12"; }, std::nullopt,
            [](JumpFixture& f) { f.tool("wezterm", "exit 3"); },
            { { "/usr/bin/wezterm", "cli", "activate-pane", "--pane-id", "12" } }, {}, "wezterm 3", {},
            { weztermWindow } },
        JumpCase { "AFolderIsNoTool", [](AgentSession& s) { s.host.weztermPane = "12"; }, std::nullopt,
            [](JumpFixture& f) {
                f.removeTool("wezterm");
                std::filesystem::create_directories(f.dir.file("root/usr/bin/wezterm"));
                f.tool("wezterm", "exit 0", "/usr/local/bin/");
            },
            { { "/usr/local/bin/wezterm", "cli", "activate-pane", "--pane-id", "12" } }, {}, "wezterm 0", {},
            { weztermWindow } },
        JumpCase { "WezTermWithoutTool", [](AgentSession& s) { s.host.weztermPane = "12"; }, std::nullopt,
            [](JumpFixture& f) { f.removeTool("wezterm"); }, {}, {}, "wezterm no-pane", {}, { weztermWindow } },
        JumpCase { "WezTermWithoutPane", [](AgentSession& s) { s.host.termProgram = "WezTerm"; }, std::nullopt,
            nullptr, {}, {}, "wezterm no-pane", {}, { weztermWindow } },
        JumpCase { "WezTermPaneAnOption", [](AgentSession& s) { s.host.weztermPane = "--help"; }, std::nullopt,
            nullptr, {}, {}, "wezterm no-pane", { QStringLiteral("jump skip wezterm: pane is not a number") },
            { weztermWindow } },
        JumpCase { "KittyFocusesItsWindow",
            [](AgentSession& s) {
                s.host.kittyWindow = "5";
                s.host.kittyListen = "unix:/tmp/kitty-1";
            },
            std::nullopt, nullptr,
            { { "/usr/bin/kitty", "@", "--to", "unix:/tmp/kitty-1", "focus-window", "--match", "id:5" } }, {},
            "kitty 0", {}, { kittyWindow } },
        JumpCase { "KittenBeforeKitty",
            [](AgentSession& s) {
                s.host.kittyWindow = "5";
                s.host.kittyListen = "unix:@kitty";
            },
            std::nullopt, [](JumpFixture& f) { f.tool("kitten"); },
            { { "/usr/bin/kitten", "@", "--to", "unix:@kitty", "focus-window", "--match", "id:5" } }, {}, "kitty 0",
            {}, { kittyWindow } },
        JumpCase { "KittyWithoutListen", [](AgentSession& s) { s.host.kittyWindow = "5"; }, std::nullopt, nullptr, {},
            {}, "kitty activate-only", {}, { kittyWindow } },
        JumpCase { "KittyWithoutTool",
            [](AgentSession& s) {
                s.host.kittyWindow = "5";
                s.host.kittyListen = "unix:/tmp/k";
            },
            std::nullopt, [](JumpFixture& f) { f.removeTool("kitty"); }, {}, {}, "kitty activate-only", {},
            { kittyWindow } },
        JumpCase { "KittyMatchIsAQuery",
            [](AgentSession& s) {
                s.host.kittyWindow = "5 or title:x";
                s.host.kittyListen = "unix:/tmp/k";
            },
            std::nullopt, nullptr, {}, {}, "kitty activate-only",
            { QStringLiteral("jump skip kitty: window is not a number") }, { kittyWindow } },
        JumpCase { "KittyListenNotUnix",
            [](AgentSession& s) {
                s.host.kittyWindow = "5";
                s.host.kittyListen = "tcp:10.0.0.1:9999";
            },
            std::nullopt, nullptr, {}, {}, "kitty activate-only",
            { QStringLiteral("jump skip kitty: listen address is not unix:") }, { kittyWindow } },
        JumpCase { "KittyNotRunningIsLaunched",
            [](AgentSession& s) { s.host.kittyWindow = "5"; }, std::nullopt,
            [](JumpFixture& f) { f.apps->quit(QStringLiteral("net.kovidgoyal.kitty")); },
            { { "/usr/bin/gio", "launch", "/fake/applications/net.kovidgoyal.kitty.desktop" } }, {},
            "kitty activate-only", {}, {} },
        JumpCase { "EditorOpensTheFolder",
            [](AgentSession& s) {
                s.host.termProgram = "vscode";
                s.cwd = "@folder";
            },
            std::nullopt, nullptr, { { "/usr/bin/code", "@folder" } }, {}, "editor 0", {}, {} },
        JumpCase { "EditorWithoutFolder", [](AgentSession& s) { s.host.termProgram = "vscode"; }, std::nullopt,
            nullptr, {}, {}, "activate", {}, { codeWindow } },
        JumpCase { "EditorFolderMissing",
            [](AgentSession& s) {
                s.host.termProgram = "vscode";
                s.cwd = "/nonexistent/place";
            },
            std::nullopt, nullptr, {}, {}, "activate",
            { QStringLiteral("jump skip editor: folder is not an existing absolute folder") }, { codeWindow } },
        JumpCase { "EditorFolderAnOption",
            [](AgentSession& s) {
                s.host.termProgram = "vscode";
                s.cwd = "--disable-extensions";
            },
            std::nullopt, nullptr, {}, {}, "activate",
            { QStringLiteral("jump skip editor: folder is not an existing absolute folder") }, { codeWindow } },
        JumpCase { "EditorWithoutCommand",
            [](AgentSession& s) {
                s.host.termProgram = "vscode";
                s.cwd = "@folder";
            },
            std::nullopt, [](JumpFixture& f) { f.removeTool("code"); }, {}, {}, "activate", {}, { codeWindow } },
        JumpCase { "TerminalTabEvenWithWindow", nullptr, 9, nullptr, {}, { "tab /dev/pts/4" }, "tab", {}, {} },
        JumpCase { "TerminalWindowWithoutTty", [](AgentSession& s) { s.tty.clear(); }, 9, nullptr, {},
            { "window 9" }, "window", {}, {} },
        JumpCase { "TerminalNeitherActivates", [](AgentSession& s) { s.tty.clear(); }, std::nullopt, nullptr, {}, {},
            "activate", {}, { terminalWindow } },
        JumpCase { "TerminalNotRunning", nullptr, 9,
            [](JumpFixture& f) { f.apps->quit(QStringLiteral("com.apple.Terminal")); }, {}, {}, "not-running", {},
            {} },
        JumpCase { "TerminalRefusedFallsBackToActivation", nullptr, std::nullopt,
            [](JumpFixture& f) {
                f.scripting->tabAnswer
                    = { 1, {}, "\n  execution error: Not authorized to send Apple events to Terminal. (-1743)\nmore" };
            },
            {}, { "tab /dev/pts/4" },
            "applescript-failed execution error: Not authorized to send Apple events to Terminal. (-1743)", {},
            { terminalWindow } },
        JumpCase { "ITermNotRunning", [](AgentSession& s) { s.host.termProgram = "iTerm.app"; }, std::nullopt,
            nullptr, {}, {}, "not-running", {}, {} },
        JumpCase { "ITermSessionByTty", [](AgentSession& s) { s.host.termProgram = "iTerm.app"; }, std::nullopt,
            [](JumpFixture& f) { f.apps->launch(QStringLiteral("com.googlecode.iterm2"), 500); }, {},
            { "iterm /dev/pts/4" }, "session", {}, {} },
        JumpCase { "UnknownBundleNotRunningIsNotLaunched",
            [](AgentSession& s) { s.host.bundle = "com.example.Other"; }, std::nullopt, nullptr, {}, {}, "activate",
            {}, {} }));

TEST_F(JumpFixture, NoSessionMeansThePlainTerminal)
{
    makeBridge();
    QStringList logged = jump(nullptr, std::nullopt);
    EXPECT_EQ(logged,
        QStringList({ QStringLiteral("jump bundle=com.apple.Terminal tty= window=-"),
            QStringLiteral("jump result activate") }));
    EXPECT_EQ(windows->activated(), std::vector<std::uint32_t> { terminalWindow });

    apps->quit(QStringLiteral("com.apple.Terminal"));
    logged = jump(nullptr, std::nullopt);
    EXPECT_EQ(logged.last(), QStringLiteral("jump result not-running"));
    EXPECT_EQ(windows->activated().size(), 1u) << "nothing is brought forward";
}

TEST_F(JumpFixture, AToolPastItsTimeOutCostsOneJump)
{
    tool("wezterm", "sleep 30");
    makeBridge(std::chrono::milliseconds(300));
    AgentSession session;
    session.host.weztermPane = "1";
    EXPECT_EQ(jump(&session, std::nullopt).last(), QStringLiteral("jump result wezterm -1"));
    EXPECT_EQ(windows->activated(), std::vector<std::uint32_t> { weztermWindow }) << "WezTerm still comes forward";

    session.host = {};
    session.tty = "/dev/pts/9";
    EXPECT_EQ(jump(&session, std::nullopt).last(), QStringLiteral("jump result tab"));
}

TEST_F(JumpFixture, OutsideTextReachesToolsAsSingleArguments)
{
    // A folder whose name holds a quote, a newline and a dollar reaches the editor as one argument.
    std::string odd = dir.file("it's \"odd\"\n$(touch pwned)");
    std::filesystem::create_directories(odd);
    makeBridge();
    AgentSession session;
    session.host.termProgram = "vscode";
    session.cwd = odd;
    EXPECT_EQ(jump(&session, std::nullopt).last(), QStringLiteral("jump result editor 0"));
    EXPECT_EQ(runs(), (std::vector<Argv> { { "/usr/bin/code", odd } }));
    EXPECT_FALSE(std::filesystem::exists("pwned"));

    // A tty with quotes and a newline goes to the terminal's lookup as it is, and to no tool.
    session = {};
    session.tty = "/dev/pts/1\" then\n";
    jump(&session, std::nullopt);
    EXPECT_EQ(scripting->calls().back(), "tab " + session.tty);
    EXPECT_EQ(runs().size(), 1u);
}

TEST_F(JumpFixture, AnAnswerAfterTheBridgeWentIsDropped)
{
    tool("wezterm", "sleep 0.3");
    makeBridge();
    AgentSession session;
    session.host.weztermPane = "1";
    bridge->jump(&session, std::nullopt);
    bridge.reset(); // waits for the running step
    QTest::qWait(50);
    EXPECT_EQ(lines, QStringList { QStringLiteral("jump bundle=com.github.wez.wezterm tty= window=-") });
}

}
