// The first-run wizard's agent probe and model as the running program builds them: the launch decision
// over the user defaults, the probe over a temporary agent home with the build tree's own scripts, and
// a one-click Grok connection through the real install script and tarnlight-agent-config.
#include "app/AppDelegate.h"
#include "foundation/L10n.h"
#include "hook/HookConfig.h"
#include "platform/UserDefaults.h"
#include "program/ProgramFixture.h"
#include "records/ExecutableFile.h"
#include "settings/OnboardWizardModel.h"
#include "settings/WizardAgentProbe.h"
#include "support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

using testsupport::EnvGuard;
using testsupport::TempDir;

namespace {

void writeDefaults(const std::string& json)
{
    std::filesystem::create_directories(ProgramFixture::configFolder());
    std::ofstream(ProgramFixture::configFolder() + "/defaults.json") << json;
}

std::string readAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A wizard model as the wizard window will hold it: the program's own services, and the delegate's
// current primary island.
std::unique_ptr<OnboardWizardModel> programModel(ProgramFixture& program)
{
    auto model = std::make_unique<OnboardWizardModel>();
    AppDelegate* delegate = &program.delegate();
    model->island = OnboardWizardModel::primaryIsland([delegate] { return delegate->island(); });
    return model;
}

}

TEST(ProgramWizard, LaunchLeavesAFreshAccountNotDone)
{
    ProgramFixture program;
    EXPECT_FALSE(program.defaults().boolean("tarnlight.wizard.done").value_or(false));
}

TEST(ProgramWizard, ProbeOnATemporaryAgentHome)
{
    TempDir agents;
    EnvGuard agentHome("TARNLIGHT_AGENT_HOME", agents.path());
    std::filesystem::create_directories(agents.file(".grok"));
    std::filesystem::create_directories(agents.file(".codex"));
    std::filesystem::create_directories(agents.file(".hermes-bonsai"));
    ProgramFixture program;
    L10n::set(AppLanguage::en);

    std::unique_ptr<OnboardWizardModel> model = programModel(program);
    model->refreshAgents();
    // The build tree ships the install script where the running program looks for it.
    EXPECT_EQ(model->agents().at(AgentID::grok), WizardAgentState::oneClick);
    EXPECT_EQ(model->agents().at(AgentID::codex), WizardAgentState::automatic);
    EXPECT_EQ(model->agents().at(AgentID::hermes), WizardAgentState::automatic);
    EXPECT_EQ(model->agents().at(AgentID::workbuddy), WizardAgentState::missing);

    // Switches written through the wizard are the ones the program's defaults hold.
    model->setAgent(AgentID::codex, false);
    EXPECT_EQ(program.defaults().strings("tarnlight.agents.off"), (std::vector<std::string> { "codex" }));

    // The test notice goes out on the primary island, which logs it.
    model->sendTestNotice();
    EXPECT_EQ(model->agentNote().text(), QStringLiteral("Look at the notch — it should have lit up."));
    EXPECT_TRUE(ProgramFixture::turnUntil([] { return ProgramFixture::logHas("wizard test notice"); }));
    EXPECT_TRUE(ProgramFixture::logHas("wizard agent codex on=0"));
}

// One click: the build tree's real "install-grok.sh" under the agent home, with the data folder left to
// its default (under that home), ends with Grok connected to the hook copied there.
TEST(ProgramWizard, ConnectGrokEndToEnd)
{
    TempDir agents;
    EnvGuard agentHome("TARNLIGHT_AGENT_HOME", agents.path());
    std::filesystem::create_directories(agents.file(".grok"));
    ProgramFixture program;
    L10n::set(AppLanguage::en);
    EnvGuard dataHome("XDG_DATA_HOME", std::nullopt);
    EnvGuard dataRoot("TARNLIGHT_DATA_ROOT", std::nullopt);

    std::unique_ptr<OnboardWizardModel> model = programModel(program);
    model->refreshAgents();
    ASSERT_EQ(model->agents().at(AgentID::grok), WizardAgentState::oneClick);

    model->connect(AgentID::grok);
    EXPECT_EQ(model->installing(), AgentID::grok);
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return !model->installing(); }, 60000)) << "the script never ended";

    EXPECT_EQ(model->agentNote().text(),
        QStringLiteral("Installed. Restart open Grok sessions, or type /hooks in them and press r."));
    EXPECT_EQ(model->agents().at(AgentID::grok), WizardAgentState::connected);
    EXPECT_TRUE(ProgramFixture::logHas("wizard connect grok status=0"));

    std::map<std::string, std::string> events = hookEvents(readAll(agents.file(".grok/hooks/brightmoor.json")));
    ASSERT_FALSE(events.empty());
    std::string command = events.begin()->second;
    EXPECT_EQ(command, agents.path() + "/.local/share/Brightmoor/bin/brightmoor-hook");
    EXPECT_TRUE(isExecutableFile(command));
}

// Regression: a FIFO, a link to /dev/zero or a closed folder in an agent's place passed for its folder,
// and the wizard listed the agent as there and switched it on.
TEST(ProgramWizard, ThingsThatAreNoFolderAreNoAgent)
{
    TempDir agents;
    EnvGuard agentHome("TARNLIGHT_AGENT_HOME", agents.path());
    EnvGuard claudeConfig("CLAUDE_CONFIG_DIR", std::nullopt);
    ProgramFixture program;
    std::unique_ptr<OnboardWizardModel> model = programModel(program);
    model->refreshAgents();
    // Claude Code may also be found by a command of this machine's; only its folder is this row's.
    const WizardAgentState claudeWithoutFolder = model->agents().at(AgentID::claude);

    ASSERT_EQ(::mkfifo(agents.file(".grok").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", agents.file(".codex"));
    std::filesystem::create_directories(agents.file(".hermes"));
    ::chmod(agents.file(".hermes").c_str(), 0);
    agents.write(".dsh", "");
    std::filesystem::create_directories(agents.file(".claude"));
    ::chmod(agents.file(".claude").c_str(), 0);
    std::filesystem::create_symlink(agents.file("gone"), agents.file(".workbuddy"));
    model->refreshAgents();
    EXPECT_EQ(model->agents().at(AgentID::grok), WizardAgentState::missing);
    EXPECT_EQ(model->agents().at(AgentID::codex), WizardAgentState::missing);
    EXPECT_EQ(model->agents().at(AgentID::hermes), WizardAgentState::missing);
    EXPECT_EQ(model->agents().at(AgentID::deepseek), WizardAgentState::missing);
    EXPECT_EQ(model->agents().at(AgentID::workbuddy), WizardAgentState::missing);
    EXPECT_EQ(model->agents().at(AgentID::claude), claudeWithoutFolder);

    // Opened, the same folders are the agents' again.
    ::chmod(agents.file(".hermes").c_str(), 0700);
    ::chmod(agents.file(".claude").c_str(), 0700);
    model->refreshAgents();
    EXPECT_EQ(model->agents().at(AgentID::hermes), WizardAgentState::automatic);
    EXPECT_EQ(model->agents().at(AgentID::claude), WizardAgentState::automatic);
}
