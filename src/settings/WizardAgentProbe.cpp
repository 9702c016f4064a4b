#include "settings/WizardAgentProbe.h"

#include "hook/HookConfig.h"
#include "platform/InstalledApps.h"
#include "quota/ProviderDetector.h"
#include "records/AgentFolders.h"
#include "records/ExecutableFile.h"
#include "records/OpenFolder.h"
#include "records/RegularFile.h"
#include "settings/SettingsModel.h"

#include <sys/stat.h>

namespace {

// A file or a folder, links followed. A path that cannot be reached counts as absent.
bool exists(const std::string& path)
{
    struct stat st { };
    return ::stat(path.c_str(), &st) == 0;
}

// An agent's folder is a folder it can read: a FIFO, a link to a device or a folder closed to us in its
// place is no trace of the agent, and the wizard must not switch it on for one.
bool isAgentFolder(const std::string& path)
{
    return isOpenFolder(path);
}

bool anyRegistered(const QStringList& bundleIDs, const InstalledApps* apps)
{
    if (!apps)
        return false;
    for (const QString& bundleID : bundleIDs) {
        if (apps->hasApplication(bundleID))
            return true;
    }
    return false;
}

// The hook's command with the quotes a quoted path carries stripped from both ends.
std::string unquoted(const std::string& command)
{
    std::size_t begin = command.find_first_not_of("'\"");
    if (begin == std::string::npos)
        return {};
    std::size_t end = command.find_last_not_of("'\"");
    return command.substr(begin, end - begin + 1);
}

WizardAgentState grokState(const std::string& home, const WizardAgentProbe::Sources& sources)
{
    if (!isAgentFolder(home + "/.grok"))
        return WizardAgentState::missing;
    if (std::optional<std::string> bytes = readWholeFile(WizardAgentProbe::grokHookFile())) {
        std::map<std::string, std::string> events = hookEvents(*bytes);
        if (!events.empty() && isExecutableFile(unquoted(events.begin()->second)))
            return WizardAgentState::connected;
    }
    std::string script = sources.scriptPath ? sources.scriptPath(AgentIDs::installScript(AgentID::grok)->toStdString())
                                            : std::string();
    return !script.empty() && exists(script) ? WizardAgentState::oneClick : WizardAgentState::soon;
}

WizardAgentState claudeState(const std::string& home, const WizardAgentProbe::Sources& sources)
{
    if (isAgentFolder(WizardAgentProbe::claudeDir()))
        return WizardAgentState::automatic;
    for (const char* relative :
        { "/.local/bin/claude", "/.claude/local/claude", "/.npm-global/bin/claude", "/.bun/bin/claude" }) {
        if (isExecutableFile(home + relative))
            return WizardAgentState::automatic;
    }
    for (const std::string& command : sources.claudeCommands) {
        if (isExecutableFile(command))
            return WizardAgentState::automatic;
    }
    return anyRegistered(AgentIDs::appBundles(AgentID::claude), sources.apps) ? WizardAgentState::automatic
                                                                              : WizardAgentState::missing;
}

WizardAgentState watchedState(AgentID agent, const std::string& home, const WizardAgentProbe::Sources& sources)
{
    for (const QString& folder : AgentIDs::dataFolders(agent)) {
        if (isAgentFolder(home + "/" + folder.toStdString()))
            return WizardAgentState::automatic;
    }
    return anyRegistered(AgentIDs::appBundles(agent), sources.apps) ? WizardAgentState::automatic
                                                                    : WizardAgentState::missing;
}

}

WizardAgentProbe::Sources WizardAgentProbe::Sources::standard()
{
    Sources sources;
    sources.apps = &InstalledApps::system();
    sources.scriptPath = [](const std::string& name) { return SettingsModel::bundledScript(name); };
    // Every folder the quota side searches for the command (Linuxbrew's prefix standing where Homebrew's
    // would on a Mac), so the wizard, the agent switches and AI Tools find Claude Code alike.
    for (const QString& folder : ProviderDetector::shared().searchDirs())
        sources.claudeCommands.push_back(folder.toStdString() + "/claude");
    return sources;
}

std::string WizardAgentProbe::home()
{
    return AgentFolders::agentHome();
}

std::string WizardAgentProbe::claudeDir()
{
    return AgentFolders::claudeConfigDir();
}

std::string WizardAgentProbe::grokHookFile()
{
    return home() + "/.grok/hooks/brightmoor.json";
}

WizardAgentState WizardAgentProbe::state(AgentID agent)
{
    return state(agent, Sources::standard());
}

WizardAgentState WizardAgentProbe::state(AgentID agent, const Sources& sources)
{
    const std::string agentHome = home();
    switch (agent) {
    case AgentID::grok:
        return grokState(agentHome, sources);
    case AgentID::claude:
        return claudeState(agentHome, sources);
    case AgentID::codex:
    case AgentID::deepseek:
    case AgentID::hermes:
    case AgentID::workbuddy:
        return watchedState(agent, agentHome, sources);
    }
    return WizardAgentState::missing;
}

const char* toString(WizardAgentState state)
{
    switch (state) {
    case WizardAgentState::connected:
        return "connected";
    case WizardAgentState::oneClick:
        return "oneClick";
    case WizardAgentState::soon:
        return "soon";
    case WizardAgentState::automatic:
        return "automatic";
    case WizardAgentState::missing:
        return "missing";
    }
    return "missing";
}
