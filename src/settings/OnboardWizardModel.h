#pragma once

#include "foundation/AgentID.h"
#include "settings/AgentInstallers.h"
#include "settings/OnboardStep.h"
#include "settings/Published.h"
#include "settings/WizardAgentProbe.h"
#include "settings/WizardNote.h"

#include <QObject>
#include <functional>
#include <map>
#include <optional>

class IslandController;
class SettingsModel;
class NotificationCenter;
class UserDefaults;

// The primary island as the wizard uses it: its input log and a sample notice.
class WizardIsland {
public:
    virtual ~WizardIsland() = default;
    virtual void logInput(const QString& line) = 0;
    // Slides the sample notice of tone waiting out of the notch at once.
    virtual void showTestNotice() = 0;
};

// Claude Code's hooks and status line as the settings install them. The wizard connects Claude Code
// through the very roads of Settings › AI & Terminal, so both screens show one run and one outcome.
class WizardClaudeSetup {
public:
    virtual ~WizardClaudeSetup() = default;
    // Read afresh on every call.
    virtual bool hooksInstalled() = 0;
    // The status line in Claude Code's settings: none, ours, or another program's (an empty command too).
    enum class StatusLine { none, ours, other };
    virtual StatusLine statusLine() = 0;
    // Starts one install road; `done` runs on the main thread when its script ends.
    virtual void install(AgentIntegration integration, std::function<void(const CaptureResult&)> done) = 0;
};

// The first-run wizard's state and every action of its pages. One instance, owned by whatever shows the
// wizard window. Fields are published as the settings model's are: assigning an equal value announces
// nothing. Main thread only; only the install script runs elsewhere.
class OnboardWizardModel : public QObject {
    Q_OBJECT
public:
    using AgentStates = std::map<AgentID, WizardAgentState>;
    using AgentSwitches = std::map<AgentID, bool>;

    struct Services {
        UserDefaults* defaults = nullptr;
        NotificationCenter* center = nullptr;
        // The screen-recording permission: asked, and requested.
        std::function<bool()> screenAllowed;
        std::function<void()> requestScreen;
        // Opens a system settings address. Unset on this desktop, which has no such pages: the pages then
        // show no button that would open one.
        std::function<void(const QString& url)> openUrl;
        std::function<WizardAgentState(AgentID)> probe;
        // The path of a script that ships with the application, by name.
        std::function<std::string(const std::string& name)> scriptPath;
        // Runs a program and waits for it (blocking) ...
        std::function<CaptureResult(const QString& program, const QStringList& arguments)> run;
        // ... on a worker, never on the main thread.
        std::function<void(std::function<void()> job)> runOffMain;

        static Services standard();
    };

    explicit OnboardWizardModel(Services services = Services::standard(), QObject* parent = nullptr);
    ~OnboardWizardModel() override;

    // Called when the last step is confirmed; the window sets it to close itself.
    std::function<void()> onFinish;
    // The primary island, or none before it exists.
    std::function<WizardIsland*()> island;
    // The settings' Claude Code roads; none leaves Claude Code as the probe sees it, with nothing to connect.
    std::function<WizardClaudeSetup*()> claudeSetup;

    // The island provider the program gives: the delegate's current primary island, seen as a WizardIsland.
    static std::function<WizardIsland*()> primaryIsland(std::function<IslandController*()> provider);
    // The Claude Code roads the program gives: those of its settings model, made when first asked.
    static std::function<WizardClaudeSetup*()> settingsRoads(std::function<SettingsModel*()> provider);

    OnboardStep step() const { return m_step.get(); }
    void setStep(OnboardStep step) { m_step.assign(step); }
    bool screenAllowed() const { return m_screenAllowed.get(); }
    void setScreenAllowed(bool allowed) { m_screenAllowed.assign(allowed); }
    int revision() const { return m_revision.get(); }
    void bumpRevision() { m_revision.assign(m_revision.get() + 1); }
    const AgentStates& agents() const { return m_agents.get(); }
    std::optional<AgentID> installing() const { return m_installing.get(); }
    const WizardNote& agentNote() const { return m_agentNote.get(); }
    void setAgentNote(WizardNote note) { m_agentNote.assign(std::move(note)); }
    const AgentSwitches& agentOn() const { return m_agentOn.get(); }

    // Probes every agent and reads the switches; publishes only what changed.
    void refreshAgents();
    // One agent row's switch; switching on an agent that can be connected with one click connects it.
    void setAgent(AgentID agent, bool on);
    // Connects the agent, one at a time: Grok through its install script, Claude Code through the
    // settings' hook road and then, where no status line is set, their status-line road.
    void connect(AgentID agent);
    // One step on, or finishes on the last one.
    void next();
    void sendTestNotice();
    void openScreenSettings();
    // Whether a system settings page can be opened at all; without, the pages offer no such button.
    bool opensSettingsPages() const { return bool(m_services.openUrl); }
    void openSettingsPage(const QString& url);

    static inline const char* doneKey = "tarnlight.wizard.done";
    static inline const char* screenKey = "tarnlight.wizard.screen";
    static inline const char* screenSettingsUrl
        = "x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture";

signals:
    void stepChanged();
    void screenAllowedChanged();
    void revisionChanged();
    void agentsChanged();
    void installingChanged();
    void agentNoteChanged();
    void agentOnChanged();

private:
    template <typename T> using Field = Published<OnboardWizardModel, T>;

    void finishConnect(AgentID agent, const CaptureResult& result, WizardNote success);
    void connectClaude();
    void claudeHooksDone(const CaptureResult& result);
    void claudeStatusLineDone(const CaptureResult& result);
    WizardClaudeSetup* claude() const;
    void checkScreen();
    void log(const QString& line);

    Services m_services;
    Field<OnboardStep> m_step { this, &OnboardWizardModel::stepChanged };
    Field<bool> m_screenAllowed { this, &OnboardWizardModel::screenAllowedChanged };
    Field<int> m_revision { this, &OnboardWizardModel::revisionChanged };
    Field<AgentStates> m_agents { this, &OnboardWizardModel::agentsChanged };
    Field<std::optional<AgentID>> m_installing { this, &OnboardWizardModel::installingChanged };
    Field<WizardNote> m_agentNote { this, &OnboardWizardModel::agentNoteChanged };
    Field<AgentSwitches> m_agentOn { this, &OnboardWizardModel::agentOnChanged };
};
