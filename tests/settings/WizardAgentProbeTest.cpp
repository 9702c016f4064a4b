#include "settings/WizardAgentProbe.h"

#include "platform/FakeInstalledApps.h"
#include "support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

using testsupport::EnvGuard;
using testsupport::TempDir;

namespace {

// An account home, an agent home beside it, a bundle folder for the install script and a folder
// standing for the machine-wide Claude Code commands, with a registry that knows only what a case
// installs.
// Public: the cases' lay-out functions reach into it.
class ProbeHome : public ::testing::Test {
public:
    WizardAgentProbe::Sources sources() const
    {
        WizardAgentProbe::Sources s;
        s.apps = &apps;
        s.scriptPath = [this](const std::string& name) { return bundle.file(name); };
        s.claudeCommands = { machine.file("linuxbrew/bin/claude"), machine.file("local/bin/claude") };
        return s;
    }
    WizardAgentState state(AgentID agent) const { return WizardAgentProbe::state(agent, sources()); }

    static void folder(const std::string& path) { std::filesystem::create_directories(path); }
    static void executable(const TempDir& dir, const std::string& relative)
    {
        dir.write(relative, "#!/bin/sh\nexit 0\n");
        ::chmod(dir.file(relative).c_str(), 0755);
    }
    void shipScript() const { bundle.write("install-grok.sh", "exit 0\n"); }
    // Grok's hook file with one event whose command is `command`.
    void grokHook(const std::string& command) const
    {
        agents.write(".grok/hooks/brightmoor.json",
            R"({"hooks":{"SessionStart":[{"hooks":[{"type":"command","command":)" + command + "}]}]}}");
    }

    TempDir account;
    TempDir agents;
    TempDir bundle;
    TempDir machine;
    EnvGuard home { "HOME", account.path() };
    EnvGuard agentHome { "TARNLIGHT_AGENT_HOME", agents.path() };
    EnvGuard claudeConfig { "CLAUDE_CONFIG_DIR", std::nullopt };
    FakeInstalledApps apps;
};

}

TEST_F(ProbeHome, NothingAnywhereLeavesEveryAgentMissing)
{
    shipScript();
    for (AgentID agent : AgentIDs::allCases)
        EXPECT_EQ(state(agent), WizardAgentState::missing) << AgentIDs::rawValue(agent).toStdString();
}

TEST_F(ProbeHome, AgentHomeDecidesWhereTheHomeTestsLook)
{
    shipScript();
    folder(account.file(".grok"));
    folder(account.file(".claude"));
    folder(account.file(".codex"));
    folder(agents.file(".dsh"));

    // Set to a folder: only that folder's traces count.
    EXPECT_EQ(WizardAgentProbe::home(), agents.path());
    EXPECT_EQ(WizardAgentProbe::claudeDir(), agents.path() + "/.claude");
    EXPECT_EQ(state(AgentID::grok), WizardAgentState::missing);
    EXPECT_EQ(state(AgentID::claude), WizardAgentState::missing);
    EXPECT_EQ(state(AgentID::codex), WizardAgentState::missing);
    EXPECT_EQ(state(AgentID::deepseek), WizardAgentState::automatic);

    // ...while the machine-wide commands and the registry are still asked.
    executable(machine, "local/bin/claude");
    apps.install(QStringLiteral("com.openai.chat"));
    EXPECT_EQ(state(AgentID::claude), WizardAgentState::automatic);
    EXPECT_EQ(state(AgentID::codex), WizardAgentState::automatic);

    // Empty: as if unset, the account's home.
    EnvGuard empty("TARNLIGHT_AGENT_HOME", "");
    EXPECT_EQ(WizardAgentProbe::home(), account.path());
    EXPECT_EQ(state(AgentID::grok), WizardAgentState::oneClick);
    EXPECT_EQ(state(AgentID::deepseek), WizardAgentState::missing);
}

TEST_F(ProbeHome, ClaudeCode)
{
    struct Case {
        const char* name;
        std::function<void(ProbeHome&)> lay;
        WizardAgentState expected;
    };
    const std::vector<Case> cases = {
        { "config folder", [](ProbeHome& t) { folder(t.agents.file(".claude")); }, WizardAgentState::automatic },
        { "config folder moved away, command in home",
            [](ProbeHome& t) {
                setenv("CLAUDE_CONFIG_DIR", t.agents.file("nowhere").c_str(), 1);
                executable(t.agents, ".local/bin/claude");
            },
            WizardAgentState::automatic },
        { "config folder moved away, desktop app",
            [](ProbeHome& t) {
                setenv("CLAUDE_CONFIG_DIR", t.agents.file("nowhere").c_str(), 1);
                t.apps.install(QStringLiteral("com.anthropic.claudefordesktop"));
            },
            WizardAgentState::automatic },
        { "moved config folder that exists",
            [](ProbeHome& t) {
                setenv("CLAUDE_CONFIG_DIR", t.agents.file("cc").c_str(), 1);
                folder(t.agents.file("cc"));
            },
            WizardAgentState::automatic },
        { "bun command", [](ProbeHome& t) { executable(t.agents, ".bun/bin/claude"); }, WizardAgentState::automatic },
        { "linuxbrew command", [](ProbeHome& t) { executable(t.machine, "linuxbrew/bin/claude"); },
            WizardAgentState::automatic },
        { "command without execute bit", [](ProbeHome& t) { t.agents.write(".npm-global/bin/claude", "x"); },
            WizardAgentState::missing },
        { "a folder named claude among the candidates",
            [](ProbeHome& t) { folder(t.agents.file(".local/bin/claude")); }, WizardAgentState::missing },
        { "local install folder without the command", [](ProbeHome& t) { folder(t.agents.file(".claude-local")); },
            WizardAgentState::missing },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeHome& self = *this;
        std::filesystem::remove_all(agents.path());
        folder(agents.path());
        std::filesystem::remove_all(machine.path());
        folder(machine.path());
        apps = FakeInstalledApps();
        unsetenv("CLAUDE_CONFIG_DIR");
        c.lay(self);
        EXPECT_EQ(state(AgentID::claude), c.expected) << toString(state(AgentID::claude));
    }
}

TEST_F(ProbeHome, GrokCommandLineTool)
{
    executable(agents, "bin/brightmoor-hook");
    const std::string hook = agents.file("bin/brightmoor-hook");
    struct Case {
        const char* name;
        bool script;
        std::function<void(ProbeHome&)> lay;
        WizardAgentState expected;
    };
    const std::vector<Case> cases = {
        { "no .grok", true, [](ProbeHome&) {}, WizardAgentState::missing },
        { ".grok alone, script ships", true, [](ProbeHome& t) { folder(t.agents.file(".grok")); },
            WizardAgentState::oneClick },
        { ".grok alone, no script", false, [](ProbeHome& t) { folder(t.agents.file(".grok")); },
            WizardAgentState::soon },
        { "double-quoted executable hook", true, [&](ProbeHome& t) { t.grokHook(R"("\")" + hook + R"(\"")"); },
            WizardAgentState::connected },
        { "single-quoted executable hook", false, [&](ProbeHome& t) { t.grokHook("\"'" + hook + "'\""); },
            WizardAgentState::connected },
        { "hook of a deleted program", true,
            [](ProbeHome& t) { t.grokHook("\"" + t.agents.file("gone/brightmoor-hook") + "\""); },
            WizardAgentState::oneClick },
        { "hook of another program", true, [](ProbeHome& t) { t.grokHook(R"("/bin/sh")"); },
            WizardAgentState::oneClick },
        { "malformed hook file", true,
            [](ProbeHome& t) { t.agents.write(".grok/hooks/brightmoor.json", "{\"hooks\": [brightmoor-hook"); },
            WizardAgentState::oneClick },
        { "hook file is a folder", false, [](ProbeHome& t) { folder(t.agents.file(".grok/hooks/brightmoor.json")); },
            WizardAgentState::soon },
        { "hook file is a FIFO", true,
            [](ProbeHome& t) {
                folder(t.agents.file(".grok/hooks"));
                ::mkfifo(t.agents.file(".grok/hooks/brightmoor.json").c_str(), 0644);
            },
            WizardAgentState::oneClick },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(agents.file(".grok"));
        std::filesystem::remove_all(bundle.path());
        folder(bundle.path());
        if (c.script)
            shipScript();
        c.lay(*this);
        EXPECT_EQ(state(AgentID::grok), c.expected) << toString(state(AgentID::grok));
    }
}

TEST_F(ProbeHome, LogWatchedAgents)
{
    struct Case {
        const char* name;
        AgentID agent;
        const char* folder;
        const char* bundleID;
    };
    const std::vector<Case> cases = {
        { "codex folder", AgentID::codex, ".codex", nullptr },
        { "codex second app", AgentID::codex, nullptr, "com.openai.chat" },
        { "deepseek folder", AgentID::deepseek, ".dsh", nullptr },
        { "deepseek app", AgentID::deepseek, nullptr, "com.deepseek.dsh" },
        { "hermes bonsai alone", AgentID::hermes, ".hermes-bonsai", nullptr },
        { "hermes app", AgentID::hermes, nullptr, "com.nousresearch.hermes" },
        { "codebuddy folder", AgentID::workbuddy, ".codebuddy", nullptr },
        { "codebuddy app", AgentID::workbuddy, nullptr, "com.tencent.codebuddy" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(agents.path());
        folder(agents.path());
        apps = FakeInstalledApps();
        EXPECT_EQ(state(c.agent), WizardAgentState::missing);
        if (c.folder)
            folder(agents.file(c.folder));
        if (c.bundleID)
            apps.install(QString::fromLatin1(c.bundleID));
        EXPECT_EQ(state(c.agent), WizardAgentState::automatic) << toString(state(c.agent));
        // Another agent's traces never count.
        for (AgentID other : AgentIDs::allCases) {
            if (other != c.agent && other != AgentID::grok) {
                EXPECT_EQ(state(other), WizardAgentState::missing) << AgentIDs::rawValue(other).toStdString();
            }
        }
    }
}

// Regression: a FIFO, a link to /dev/zero or a closed folder in an agent's place passed for its folder,
// and the wizard switched the agent on. An agent's folder is a folder it can read; a link to one counts.
TEST_F(ProbeHome, OnlyAReadableFolderIsAnAgentsFolder)
{
    enum class Put {
        fifo,
        linkToZero,
        closedFolder,
        plainFile,
        danglingLink,
        linkToFolder,
    };
    struct Case {
        const char* name;
        Put put;
        bool agentsFolder;
    };
    const Case cases[] = {
        { "FIFO", Put::fifo, false },
        { "link to /dev/zero", Put::linkToZero, false },
        { "closed folder", Put::closedFolder, false },
        { "plain file", Put::plainFile, false },
        { "dangling link", Put::danglingLink, false },
        { "link to a folder", Put::linkToFolder, true },
    };
    const std::pair<AgentID, const char*> places[] = {
        { AgentID::grok, ".grok" },
        { AgentID::claude, ".claude" },
        { AgentID::codex, ".codex" },
        { AgentID::deepseek, ".dsh" },
        { AgentID::hermes, ".hermes-bonsai" },
        { AgentID::workbuddy, ".workbuddy" },
    };
    shipScript();
    for (const Case& c : cases) {
        for (const auto& [agent, name] : places) {
            SCOPED_TRACE(std::string(c.name) + " at " + name);
            std::filesystem::remove_all(agents.path());
            folder(agents.path());
            const std::string path = agents.file(name);
            switch (c.put) {
            case Put::fifo:
                ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
                break;
            case Put::linkToZero:
                std::filesystem::create_symlink("/dev/zero", path);
                break;
            case Put::closedFolder:
                folder(path);
                ::chmod(path.c_str(), 0);
                break;
            case Put::plainFile:
                agents.write(name, "");
                break;
            case Put::danglingLink:
                std::filesystem::create_symlink(agents.file("gone"), path);
                break;
            case Put::linkToFolder:
                folder(agents.file("elsewhere"));
                std::filesystem::create_symlink(agents.file("elsewhere"), path);
                break;
            }
            const WizardAgentState found
                = agent == AgentID::grok ? WizardAgentState::oneClick : WizardAgentState::automatic;
            EXPECT_EQ(state(agent), c.agentsFolder ? found : WizardAgentState::missing) << toString(state(agent));
            // Opened again only where this row closed it: a chmod through a link would reach its target.
            if (c.put == Put::closedFolder)
                ::chmod(path.c_str(), 0700);
        }
    }
}

TEST(AgentIDTables, InstallScriptsAndDataFolders)
{
    EXPECT_EQ(AgentIDs::installScript(AgentID::grok), QStringLiteral("install-grok.sh"));
    for (AgentID agent : AgentIDs::allCases) {
        if (agent != AgentID::grok) {
            EXPECT_EQ(AgentIDs::installScript(agent), std::nullopt);
        }
    }
    EXPECT_EQ(AgentIDs::dataFolders(AgentID::hermes), (QStringList { ".hermes", ".hermes-bonsai" }));
    EXPECT_EQ(AgentIDs::dataFolders(AgentID::workbuddy), (QStringList { ".workbuddy", ".codebuddy" }));
    EXPECT_TRUE(AgentIDs::dataFolders(AgentID::grok).isEmpty());
    EXPECT_TRUE(AgentIDs::dataFolders(AgentID::claude).isEmpty());
}
