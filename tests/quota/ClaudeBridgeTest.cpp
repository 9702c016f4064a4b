#include "quota/ClaudeBridge.h"

#include "BuildPaths.h"
#include "foundation/L10nScope.h"
#include "quota/QuotaClient.h"
#include "records/JsonCodec.h"
#include "support/Samples.h"
#include "support/TempDir.h"
#include "support/Tools.h"
#include "widgets/WidgetHost.h"

#include <QCoreApplication>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

using testsupport::EnvGuard;
using testsupport::TempDir;

namespace {

const QString waiting = QStringLiteral("已接入，等 Claude Code 下一次回复后就有数据");
const QString noLimits = QStringLiteral("Claude Code 没给出额度（API Key 登录没有订阅额度）");
const QString ended = QStringLiteral("Claude Code 上次记录的额度周期已经结束，等它下次回复后更新");

QDateTime at(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(std::llround(seconds * 1000), Qt::UTC);
}

// A home of its own, with the data folder and Claude Code's settings inside it.
class ClaudeHome : public ::testing::Test {
protected:
    L10nScope language { AppLanguage::zhHans, QStringLiteral("CN") };
    TempDir dir;
    EnvGuard home { "HOME", dir.path() };
    EnvGuard root { "TARNLIGHT_DATA_ROOT", std::nullopt };
    EnvGuard xdg { "XDG_DATA_HOME", std::nullopt };
    EnvGuard config { "CLAUDE_CONFIG_DIR", std::nullopt };
    double wall = 1'738'000'000;
    bool claudeInstalled = true;
    int changes = 0;

    std::string dataFile() const { return dir.path() + "/.local/share/Brightmoor/providers/claude.json"; }
    void linkStatusLine() const
    {
        dir.write(".claude/settings.json", R"({"statusLine":{"type":"command","command":"tarnlight-statusline"}})");
    }

    std::unique_ptr<QuotaClient> client()
    {
        QuotaClient::Environment env;
        env.uptime = [] { return 100.0; };
        env.wallClock = [this] { return wall; };
        env.detection = [this] {
            std::map<ProviderID, ProviderInstall> found;
            if (claudeInstalled)
                found[ProviderID::claude] = ProviderInstall { true, QStringLiteral("/usr/bin/claude") };
            return found;
        };
        auto readers = std::make_shared<QuotaReaders>();
        readers->claude = std::make_shared<ClaudeReader>();
        env.readers = readers;
        auto c = std::make_unique<QuotaClient>(ProviderID::claude, env);
        c->setOnChange([this] { ++changes; });
        return c;
    }
};

struct ParseCase {
    const char* name;
    const char* file;
    std::optional<int> percent; // nothing: no snapshot
    double exact = 0;
    std::optional<int> minutes;
    std::optional<double> reset;
    std::vector<QuotaWindow> others;
    bool capturedKnown = true;
};

class ClaudeParse : public ::testing::TestWithParam<ParseCase> { };

TEST_P(ClaudeParse, Snapshot)
{
    L10nScope language { AppLanguage::zhHans, QStringLiteral("CN") };
    const ParseCase& c = GetParam();
    auto json = records::parseJson(c.file);
    ASSERT_TRUE(json);
    auto s = ClaudeBridge::parse(*json);
    ASSERT_EQ(s.has_value(), c.percent.has_value());
    if (!s)
        return;
    EXPECT_EQ(s->provider, ProviderID::claude);
    EXPECT_EQ(s->percent, *c.percent);
    EXPECT_DOUBLE_EQ(s->percentExact, c.exact);
    EXPECT_EQ(s->windowMinutes, c.minutes);
    EXPECT_EQ(s->resetDate, c.reset ? std::optional<QDateTime>(at(*c.reset)) : std::nullopt);
    EXPECT_EQ(s->others, c.others);
    EXPECT_EQ(s->source, QStringLiteral("Claude Code 状态栏数据（rate_limits）"));
    EXPECT_FALSE(s->planName.isEmpty());
    EXPECT_FALSE(s->subscriptionEnds);
    if (c.capturedKnown)
        EXPECT_EQ(s->asOf, at(1738000000.5));
    else
        EXPECT_LT(s->asOf.toMSecsSinceEpoch(), at(-1e11).toMSecsSinceEpoch());
}

INSTANTIATE_TEST_SUITE_P(Files, ClaudeParse,
    ::testing::Values(
        ParseCase { "BothWindows",
            R"({"captured_at":1738000000.5,"rate_limits":{"five_hour":{"used_percentage":23.5,"resets_at":1738425600},)"
            R"("seven_day":{"used_percentage":41.2,"resets_at":1738857600}}})",
            41, 41.2, 10080, 1738857600, { QuotaWindow { 23.5, 300, at(1738425600) } } },
        ParseCase { "FiveHourOnly", R"({"captured_at":1738000000.5,"rate_limits":{"five_hour":{"used_percentage":7}}})",
            7, 7, 300, std::nullopt, {} },
        // A percentage sent as text is no percentage: that window is absent.
        ParseCase { "PercentageAsText",
            R"({"captured_at":1738000000.5,"rate_limits":{"five_hour":{"used_percentage":9},)"
            R"("seven_day":{"used_percentage":"41.2"}}})",
            9, 9, 300, std::nullopt, {} },
        ParseCase { "OnlyTextPercentages", R"({"rate_limits":{"seven_day":{"used_percentage":"41"}}})", std::nullopt },
        ParseCase { "NoResetTime", R"({"captured_at":1738000000.5,"rate_limits":{"seven_day":{"used_percentage":50}}})",
            50, 50, 10080, std::nullopt, {} },
        ParseCase { "NoCaptureTime", R"({"rate_limits":{"seven_day":{"used_percentage":50,"resets_at":1738857600}}})",
            50, 50, 10080, 1738857600, {}, false },
        ParseCase { "FloatNoise",
            R"({"captured_at":1738000000.5,"rate_limits":{"seven_day":{"used_percentage":14.000000000000002}}})", 14,
            14.000000000000002, 10080, std::nullopt, {} },
        ParseCase { "OverHundred",
            R"({"captured_at":1738000000.5,"rate_limits":{"seven_day":{"used_percentage":105}}})", 105, 105, 10080,
            std::nullopt, {} },
        ParseCase { "NoRateLimits", R"({"captured_at":1738000000.5})", std::nullopt },
        ParseCase { "RateLimitsNotObject", R"({"rate_limits":[1,2]})", std::nullopt },
        ParseCase { "EmptyRateLimits", R"({"rate_limits":{}})", std::nullopt },
        // A number past any whole percentage is damage, not a reading.
        ParseCase { "HugePercentage", R"({"rate_limits":{"seven_day":{"used_percentage":1e300}}})", std::nullopt }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClaudeHome, RefreshWalksTheSteps)
{
    auto c = client();

    claudeInstalled = false;
    c->refresh();
    EXPECT_EQ(c->state(), QuotaState(QuotaState::Kind::notInstalled));

    claudeInstalled = true;
    c->refresh();
    EXPECT_EQ(c->state(), QuotaState(QuotaState::Kind::needsSetup));

    linkStatusLine();
    c->refresh();
    EXPECT_EQ(c->state(), QuotaState::failed(waiting));

    dir.write(".local/share/Brightmoor/providers/claude.json", R"({"captured_at":1738000000,"rate_limits":{}})");
    c->refresh();
    EXPECT_EQ(c->state(), QuotaState::failed(noLimits));

    dir.write(".local/share/Brightmoor/providers/claude.json",
        R"({"captured_at":1737999000,"rate_limits":{"seven_day":{"used_percentage":30,"resets_at":1738100000}}})");
    c->refresh();
    ASSERT_EQ(c->state(), QuotaState(QuotaState::Kind::ok));
    EXPECT_EQ(c->snapshot()->percent, 30);
    EXPECT_FALSE(c->stale());

    // The seven-day reset has passed: the old snapshot goes with it.
    wall = 1738100001;
    c->refresh();
    EXPECT_EQ(c->state(), QuotaState::failed(ended));
    EXPECT_FALSE(c->snapshot());
}

TEST_F(ClaudeHome, FileWithoutCaptureTimeIsStaleAtOnce)
{
    linkStatusLine();
    dir.write(
        ".local/share/Brightmoor/providers/claude.json", R"({"rate_limits":{"five_hour":{"used_percentage":3}}})");
    auto c = client();
    c->refresh();
    ASSERT_EQ(c->state(), QuotaState(QuotaState::Kind::ok));
    EXPECT_TRUE(c->stale());
}

TEST_F(ClaudeHome, UnreadableQuotaFilesWait)
{
    linkStatusLine();
    auto c = client();
    for (const std::string& bytes : { std::string("not json"), std::string("[1,2]"), std::string("\xff\xfe\x00\x01", 4),
             std::string(5 * 1024 * 1024, ' ') + "{}" }) {
        dir.write(".local/share/Brightmoor/providers/claude.json", bytes);
        c->refresh();
        EXPECT_EQ(c->state(), QuotaState::failed(waiting));
    }
    std::filesystem::remove(dataFile());
    ASSERT_EQ(::mkfifo(dataFile().c_str(), 0600), 0);
    c->refresh();
    EXPECT_EQ(c->state(), QuotaState::failed(waiting));
}

// The status-line program run on a published status record, then the application's read of its file.
TEST_F(ClaudeHome, StatusLineProgramFeedsTheReader)
{
    if (!testsupport::haveSamples("claude-statusline"))
        GTEST_SKIP() << "no samples";
    linkStatusLine();
    std::string sample = (testsupport::samplesDir() / "claude-statusline" / "statusline.docs-2026-03-20.json").string();
    auto run = testsupport::runToolWithInput({ TARNLIGHT_STATUSLINE_PROGRAM }, sample,
        { { "HOME", dir.path() }, { "TARNLIGHT_DATA_ROOT", "" }, { "XDG_DATA_HOME", "" } });
    ASSERT_EQ(run.exitCode, 0);
    ASSERT_TRUE(testsupport::readFile(dataFile()));

    // Before the sample's resets (five hours: 1738425600, seven days: 1738857600).
    wall = 1738400000;
    auto c = client();
    c->refresh();
    ASSERT_EQ(c->state(), QuotaState(QuotaState::Kind::ok));
    EXPECT_EQ(c->snapshot()->percent, 41);
    EXPECT_DOUBLE_EQ(c->snapshot()->percentExact, 41.2);
    EXPECT_EQ(c->snapshot()->windowMinutes, 10080);
    EXPECT_EQ(c->snapshot()->resetDate, at(1738857600));
    EXPECT_EQ(c->snapshot()->others, (std::vector<QuotaWindow> { QuotaWindow { 23.5, 300, at(1738425600) } }));

    // Today the sample's week is long over.
    wall = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    c->refresh();
    EXPECT_EQ(c->state(), QuotaState::failed(ended));

    // The program always writes under the home's data folder; a data root elsewhere never sees it.
    EnvGuard elsewhere("TARNLIGHT_DATA_ROOT", dir.path() + "/elsewhere");
    wall = 1738400000;
    c->refresh();
    EXPECT_EQ(c->state(), QuotaState::failed(waiting));
}

struct SettingsCase {
    const char* name;
    std::optional<std::string> settings; // nothing: no file
    bool installed;
    std::optional<QString> other;
};

class ClaudeSettings : public ClaudeHome, public ::testing::WithParamInterface<SettingsCase> { };

TEST_P(ClaudeSettings, InstalledAndOther)
{
    const SettingsCase& c = GetParam();
    if (c.settings)
        dir.write(".claude/settings.json", *c.settings);
    EXPECT_EQ(ClaudeBridge::installed(), c.installed);
    EXPECT_EQ(ClaudeBridge::otherStatusLine(), c.other);
}

INSTANTIATE_TEST_SUITE_P(Files, ClaudeSettings,
    ::testing::Values(SettingsCase { "Missing", std::nullopt, false, std::nullopt },
        SettingsCase { "Ours", R"({"statusLine":{"command":"tarnlight-statusline"}})", true, std::nullopt },
        SettingsCase { "OursThroughShell",
            R"({"statusLine":{"type":"command","command":"sh -c '/opt/t/libexec/tarnlight/tarnlight-statusline --x 1'"}})",
            true, std::nullopt },
        SettingsCase { "Another", R"({"statusLine":{"command":"~/bin/ccline --theme dark"}})", false,
            QStringLiteral("~/bin/ccline --theme dark") },
        SettingsCase { "NoCommand", R"({"statusLine":{"type":"command"}})", false, QString() },
        SettingsCase { "CommandNotText", R"({"statusLine":{"command":7}})", false, QString() },
        SettingsCase { "NoStatusLine", R"({"model":"opus"})", false, std::nullopt },
        SettingsCase { "StatusLineNotObject", R"({"statusLine":"tarnlight-statusline"})", false, std::nullopt },
        SettingsCase { "InvalidJson", R"({"statusLine":{"command":"tarnlight-statusline")", false, std::nullopt },
        SettingsCase { "NotObject", R"(["tarnlight-statusline"])", false, std::nullopt },
        SettingsCase { "Binary", std::string("\x00\xff{\"statusLine\"", 15), false, std::nullopt }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClaudeHome, ConfigFolderFollowsTheEnvironment)
{
    EXPECT_EQ(ClaudeBridge::configDir(), dir.path() + "/.claude");
    {
        EnvGuard empty("CLAUDE_CONFIG_DIR", "");
        EXPECT_EQ(ClaudeBridge::configDir(), dir.path() + "/.claude");
    }
    EnvGuard set("CLAUDE_CONFIG_DIR", dir.path() + "/cc");
    dir.write("cc/settings.json", R"({"statusLine":{"command":"tarnlight-statusline"}})");
    EXPECT_EQ(ClaudeBridge::configDir(), dir.path() + "/cc");
    EXPECT_TRUE(ClaudeBridge::installed());
}

// The bridge once read the account's home while the log watcher and the wizard read the agent home, so a
// moved agent home showed Claude Code's quota from one folder and its sessions from another.
TEST_F(ClaudeHome, ConfigFolderFollowsTheAgentHome)
{
    EnvGuard agentHome("TARNLIGHT_AGENT_HOME", dir.path() + "/agents");
    EXPECT_EQ(ClaudeBridge::configDir(), dir.path() + "/agents/.claude");
    EnvGuard set("CLAUDE_CONFIG_DIR", dir.path() + "/cc");
    EXPECT_EQ(ClaudeBridge::configDir(), dir.path() + "/cc");
}

TEST_F(ClaudeHome, HugeOrFifoSettingsReadAsAbsent)
{
    dir.write(".claude/settings.json",
        R"({"statusLine":{"command":"tarnlight-statusline"},"pad":")" + std::string(5 * 1024 * 1024, 'x') + "\"}");
    EXPECT_FALSE(ClaudeBridge::installed());
    EXPECT_EQ(ClaudeBridge::otherStatusLine(), std::nullopt);
    std::filesystem::remove(dir.file(".claude/settings.json"));
    ASSERT_EQ(::mkfifo(dir.file(".claude/settings.json").c_str(), 0600), 0);
    EXPECT_FALSE(ClaudeBridge::installed());
    EXPECT_EQ(ClaudeBridge::otherStatusLine(), std::nullopt);
}

TEST(ClaudeLauncher, ExactBytes)
{
    ClaudeBridge::LauncherEnvironment env;
    env.home = "/home/o'brien";
    env.loginShell = "/usr/bin/zsh";
    std::vector<std::string> asked;
    env.isExecutable = [&](const std::string& path) {
        asked.push_back(path);
        return path == "/home/o'brien/.claude/local/claude";
    };
    EXPECT_EQ(ClaudeBridge::launcherText(env),
        "#!/usr/bin/zsh -l\n"
        "# tarnlight: Claude Code reports its quota through the status line of a terminal session.\n"
        "cd ~\n"
        "'/home/o'\\''brien/.claude/local/claude'\n");
    EXPECT_EQ(
        asked, (std::vector<std::string> { "/home/o'brien/.local/bin/claude", "/home/o'brien/.claude/local/claude" }));

    asked.clear();
    env.isExecutable = [&](const std::string& path) {
        asked.push_back(path);
        return false;
    };
    env.loginShell = "";
    EXPECT_EQ(ClaudeBridge::launcherText(env),
        "#!/bin/sh -l\n"
        "# tarnlight: Claude Code reports its quota through the status line of a terminal session.\n"
        "cd ~\n"
        "claude\n");
    EXPECT_EQ(asked,
        (std::vector<std::string> { "/home/o'brien/.local/bin/claude", "/home/o'brien/.claude/local/claude",
            "/home/linuxbrew/.linuxbrew/bin/claude", "/usr/local/bin/claude" }));
}

class ClaudeTerminal : public ClaudeHome {
protected:
    QStringList lines;
    void SetUp() override
    {
        WidgetHost::setLog([this](const QString& line) { lines << line; });
    }
    void TearDown() override { WidgetHost::reset(); }

    ClaudeBridge::LauncherEnvironment env() const
    {
        ClaudeBridge::LauncherEnvironment e;
        e.home = dir.path();
        e.loginShell = "/bin/bash";
        e.isExecutable = [](const std::string&) { return false; };
        return e;
    }
};

TEST_F(ClaudeTerminal, OpensTheLauncherInTheDesktopTerminal)
{
    // A stand-in terminal that records its arguments, one per line.
    dir.write("bin/x-terminal-emulator",
        "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args.tmp\"\n"
        "mv \"$0.args.tmp\" \"$0.args\"\n");
    ::chmod(dir.file("bin/x-terminal-emulator").c_str(), 0755);
    EnvGuard path("PATH", dir.path() + "/bin:/usr/bin:/bin");

    ClaudeBridge::openInTerminal(env());
    std::string script = dir.path() + "/.local/share/Brightmoor/run/open-claude.command";
    struct stat info { };
    ASSERT_EQ(::stat(script.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    EXPECT_EQ(testsupport::readFile(script), ClaudeBridge::launcherText(env()));
    EXPECT_EQ(lines, QStringList { QStringLiteral("claude terminal open ok") });

    std::optional<std::string> args;
    // The stand-in terminal runs on its own: up to thirty seconds on a busy machine.
    for (int i = 0; i < 3000 && !(args = testsupport::readFile(dir.file("bin/x-terminal-emulator.args"))); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(args, "-e\n" + script + "\n");
}

TEST_F(ClaudeTerminal, WithoutTerminalTheFailureIsLogged)
{
    EnvGuard path("PATH", dir.path() + "/nothing");
    ClaudeBridge::openInTerminal(env());
    EXPECT_TRUE(testsupport::readFile(dir.path() + "/.local/share/Brightmoor/run/open-claude.command"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("claude terminal open failed: "))) << lines[0].toStdString();
}

TEST_F(ClaudeTerminal, UnwritableLauncherIsLogged)
{
    // The data folder is a file: no "run" folder can be made in it.
    dir.write("root", "x");
    EnvGuard root2("TARNLIGHT_DATA_ROOT", dir.file("root"));
    ClaudeBridge::openInTerminal(env());
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("claude terminal: could not write launcher (")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(")")));
}

}
