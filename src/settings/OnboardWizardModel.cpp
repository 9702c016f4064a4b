/*
 * Drives the first-run wizard: it walks through the steps, keeps the published state the pages are
 * drawn from, and connects agents by running install scripts. Two adapters in front let the model
 * reach the island and the settings model through small interfaces, looking up the real object
 * again on each request. An install sets `m_installing`, runs its script and comes back through a
 * "done" method, which clears that field, leaves a note and probes the agents again. Claude Code
 * may take two runs in a row, hooks and then status line, under one `m_installing`.
 */
#include "settings/OnboardWizardModel.h"

#include "island/IslandController.h"
#include "island/IslandNotices.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/ScreenCapture.h"
#include "platform/SerialQueue.h"
#include "platform/UserDefaults.h"
#include "records/TextLines.h"
#include "sessions/AgentSwitch.h"
#include "sessions/Notice.h"
#include "settings/SettingsModel.h"

#include <QFileInfo>
#include <QPointer>

namespace {

// The primary island behind the delegate's provider, asked afresh on every use.
class PrimaryIsland final : public WizardIsland {
public:
    explicit PrimaryIsland(std::function<IslandController*()> provider)
        : m_provider(std::move(provider))
    {
    }

    // Has to run before the two methods below, since they use only the pointer it stores.
    // `primaryIsland` calls it each time the island is asked for, so a replaced controller is
    // picked up and a missing one gives null.
    IslandController* current() { return m_controller = m_provider ? m_provider() : nullptr; }

    void logInput(const QString& line) override
    {
        if (m_controller)
            m_controller->logInput(line);
    }
    void showTestNotice() override
    {
        if (m_controller)
            m_controller->notices().demoNotice(*m_controller, NoticeTone::waiting);
    }

private:
    std::function<IslandController*()> m_provider;
    IslandController* m_controller = nullptr;
};

// The settings model's own Claude Code roads, asked afresh on every use: runs and outcomes show on
// Settings › AI & Terminal as when started there.
class SettingsRoads final : public WizardClaudeSetup {
public:
    explicit SettingsRoads(std::function<SettingsModel*()> provider)
        : m_provider(std::move(provider))
    {
    }

    // The methods below work on the pointer stored here, so each use starts with this lookup,
    // which `settingsRoads` makes.
    SettingsModel* current() { return m_model = m_provider ? m_provider() : nullptr; }

    bool hooksInstalled() override
    {
        if (!m_model)
            return false;
        m_model->refreshClaude();
        return m_model->claudeHook() == HookStatus::installed();
    }
    StatusLine statusLine() override
    {
        // Without settings the answer is `other`, the one value that stops the wizard from
        // installing a line over something it could not read.
        if (!m_model)
            return StatusLine::other;
        m_model->refreshClaude();
        if (m_model->claudeBridge())
            return StatusLine::ours;
        return m_model->claudeOther() ? StatusLine::other : StatusLine::none;
    }
    void install(AgentIntegration integration, std::function<void(const CaptureResult&)> done) override
    {
        if (!m_model)
            return;
        // The listener is connected before a script is started below, so even a run that ends at
        // once is heard. Its handle lives on the heap because the lambda must hold it before
        // `connect` has returned it.
        AgentInstallers* installers = &m_model->installers();
        // One answer per start: the connection goes when this road's run ends.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(installers, &AgentInstallers::finished, installers,
            [connection, integration, done](AgentIntegration finished, bool install, const CaptureResult& result) {
                // The signal reports other integrations and removals too; those pass by and the
                // listener keeps waiting for its own install.
                if (finished != integration || !install)
                    return;
                // Disconnected before `done` is called, because `done` may start the next install:
                // the hooks' callback goes straight on to the status line.
                QObject::disconnect(*connection);
                done(result);
            });
        if (integration == AgentIntegration::claudeHooks)
            m_model->runClaudeHookScript(true);
        else if (integration == AgentIntegration::statusLine)
            m_model->runBridgeScript(true);
        else
            m_model->runHookScript(true);
    }

private:
    std::function<SettingsModel*()> m_provider;
    SettingsModel* m_model = nullptr;
};

}

OnboardWizardModel::Services OnboardWizardModel::Services::standard()
{
    Services services;
    services.defaults = &UserDefaults::standard();
    services.center = &NotificationCenter::defaultCenter();
    services.screenAllowed = [] { return ScreenCapture::allowed(); };
    services.requestScreen = [] { ScreenCapture::request(); };
    // System settings addresses belong to another desktop: `openUrl` stays unset, so no page offers them.
    services.probe = [](AgentID agent) { return WizardAgentProbe::state(agent); };
    services.scriptPath = [](const std::string& name) { return SettingsModel::bundledScript(name); };
    services.run = [](const QString& program, const QStringList& arguments) { return runCapture(program, arguments); };
    // The queue is made with the first job and shared by every model that uses these services, so
    // their installs run one after another.
    services.runOffMain = [](std::function<void()> job) {
        // The user waits on this one, so it does not queue behind the background refreshes.
        static SerialQueue& queue = SerialQueue::lasting("tarnlight.wizard.install", SerialQueue::Priority::Default);
        queue.async(std::move(job));
    };
    return services;
}

// Nothing is probed here. The agent rows fill with `refreshAgents`, the permission with
// `checkScreen` or `setScreenAllowed`.
OnboardWizardModel::OnboardWizardModel(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
}

OnboardWizardModel::~OnboardWizardModel() = default;

// The returned function owns the adapter, so a pointer it hands out is good only while a copy of
// that function lives. Ask again for each use rather than keeping the pointer.
std::function<WizardIsland*()> OnboardWizardModel::primaryIsland(std::function<IslandController*()> provider)
{
    auto island = std::make_shared<PrimaryIsland>(std::move(provider));
    return [island]() -> WizardIsland* { return island->current() ? island.get() : nullptr; };
}

std::function<WizardClaudeSetup*()> OnboardWizardModel::settingsRoads(std::function<SettingsModel*()> provider)
{
    auto roads = std::make_shared<SettingsRoads>(std::move(provider));
    return [roads]() -> WizardClaudeSetup* { return roads->current() ? roads.get() : nullptr; };
}

WizardClaudeSetup* OnboardWizardModel::claude() const
{
    return claudeSetup ? claudeSetup() : nullptr;
}

void OnboardWizardModel::refreshAgents()
{
    AgentStates states;
    for (AgentID agent : AgentIDs::allCases)
        states[agent] = m_services.probe(agent);
    // A Claude Code that is there is connected once the settings read its hooks as installed, and can be
    // connected with one click as long as its hook script ships.
    WizardAgentState& claudeState = states[AgentID::claude];
    // Only a probe result of `automatic` is refined. With the hooks not yet installed and the
    // script on disk, for example, `automatic` becomes `oneClick`; without the script it becomes
    // `soon`. With no settings to ask it stays `automatic`, and the row offers no button.
    if (WizardClaudeSetup* setup = claudeState == WizardAgentState::automatic ? claude() : nullptr) {
        if (setup->hooksInstalled())
            claudeState = WizardAgentState::connected;
        else
            claudeState = QFileInfo::exists(QString::fromStdString(
                              m_services.scriptPath(AgentInstallers::scriptName(AgentIntegration::claudeHooks, true))))
                ? WizardAgentState::oneClick
                : WizardAgentState::soon;
    }
    // The map is completed first and assigned once, so no listener sees Claude Code in its
    // unrefined state.
    m_agents.assign(std::move(states));

    AgentSwitches switches;
    for (AgentID agent : AgentIDs::allCases)
        switches[agent] = AgentSwitch::isOn(agent, *m_services.defaults);
    m_agentOn.assign(std::move(switches));
}

void OnboardWizardModel::setAgent(AgentID agent, bool on)
{
    AgentSwitch::set(agent, on, *m_services.defaults, *m_services.center);
    AgentSwitches switches = m_agentOn.get();
    switches[agent] = on;
    m_agentOn.assign(std::move(switches));
    log(QStringLiteral("wizard agent %1 on=%2").arg(AgentIDs::rawValue(agent)).arg(on ? 1 : 0));

    // Judged by the states of the last `refreshAgents`, not by a new probe. Switching off never
    // starts a script here.
    auto state = agents().find(agent);
    if (on && state != agents().end() && state->second == WizardAgentState::oneClick)
        connect(agent);
}

// Hides `QObject::connect` inside this class, so a signal connection made here would need the
// qualified name.
void OnboardWizardModel::connect(AgentID agent)
{
    // One installation at a time.
    if (m_installing.get())
        return;
    if (agent == AgentID::claude) {
        connectClaude();
        return;
    }
    std::optional<QString> scriptName = AgentIDs::installScript(agent);
    if (!scriptName)
        return;
    const QString script = QString::fromStdString(m_services.scriptPath(scriptName->toStdString()));
    // Checked before `m_installing` is set, so a missing script leaves only a note and no install
    // that nothing would end.
    if (!QFileInfo::exists(script)) {
        m_agentNote.assign(WizardNote::missingScript(script));
        return;
    }
    m_installing.assign(agent);
    m_agentNote.assign(WizardNote());

    // The script sees the agent home as its home, so a moved agent home gets the hook too; the rest of
    // the environment is inherited.
    const QStringList arguments = { QStringLiteral("HOME=") + QString::fromStdString(WizardAgentProbe::home()),
        QStringLiteral("/bin/bash"), script };
    QPointer<OnboardWizardModel> self(this);
    // Copied so that the worker calls its own function object and does not reach into
    // `m_services`, which goes with the model if the wizard is destroyed during the run.
    auto run = m_services.run;
    m_services.runOffMain([self, run, arguments, agent] {
        CaptureResult result = run(QStringLiteral("/usr/bin/env"), arguments);
        runOnMain(self.data(), [self, agent, result] {
            if (self)
                self->finishConnect(agent, result, WizardNote::of(WizardNote::Kind::grokConnected));
        });
    });
}

void OnboardWizardModel::connectClaude()
{
    WizardClaudeSetup* setup = claude();
    if (!setup)
        return;
    const QString script = QString::fromStdString(
        m_services.scriptPath(AgentInstallers::scriptName(AgentIntegration::claudeHooks, true)));
    if (!QFileInfo::exists(script)) {
        m_agentNote.assign(WizardNote::missingScript(script));
        return;
    }
    m_installing.assign(AgentID::claude);
    m_agentNote.assign(WizardNote());
    QPointer<OnboardWizardModel> self(this);
    setup->install(AgentIntegration::claudeHooks, [self](const CaptureResult& result) {
        if (self)
            self->claudeHooksDone(result);
    });
}

void OnboardWizardModel::claudeHooksDone(const CaptureResult& result)
{
    WizardClaudeSetup* setup = claude();
    // Failed hooks end the connection before the status line is touched. `finishConnect` uses the
    // success note passed here only at status 0.
    if (result.status != 0 || !setup) {
        finishConnect(AgentID::claude, result, WizardNote::of(WizardNote::Kind::claudeConnected));
        return;
    }
    // The status line feeds the Claude quota. Another program's is never replaced, as on the AI Tools page.
    WizardClaudeSetup::StatusLine line = setup->statusLine();
    if (line != WizardClaudeSetup::StatusLine::none) {
        finishConnect(AgentID::claude, result,
            WizardNote::of(line == WizardClaudeSetup::StatusLine::ours ? WizardNote::Kind::claudeConnected
                                                                       : WizardNote::Kind::claudeHooksOnly));
        return;
    }
    // `m_installing` stays set between the two runs, so the row keeps its spinner and `connect`
    // refuses another agent until the second one ends.
    QPointer<OnboardWizardModel> self(this);
    setup->install(AgentIntegration::statusLine, [self](const CaptureResult& result) {
        if (self)
            self->claudeStatusLineDone(result);
    });
}

void OnboardWizardModel::claudeStatusLineDone(const CaptureResult& result)
{
    // Status 3 counts as connected with hooks only. The copy's status is set to 0 so that
    // `finishConnect` takes its success branch with the note chosen here; the log then reads
    // status=0 as well.
    if (result.status == 0 || result.status == 3) {
        CaptureResult hooksDone = result;
        hooksDone.status = 0;
        finishConnect(AgentID::claude, hooksDone,
            WizardNote::of(result.status == 0 ? WizardNote::Kind::claudeConnected : WizardNote::Kind::claudeHooksOnly));
        return;
    }
    // Ends here instead of in `finishConnect`, because the hooks are already in place: the note
    // must speak of the status line alone, and a 4 from this script must not be read as the hook
    // script's 4.
    m_installing.assign(std::nullopt);
    const QString& said = result.errors.isEmpty() ? result.output : result.errors;
    m_agentNote.assign(WizardNote::statusLineFailed(QString::fromStdString(firstLine(said.toStdString(), 160))));
    log(QStringLiteral("wizard connect claude status=%1").arg(result.status));
    refreshAgents();
}

void OnboardWizardModel::finishConnect(AgentID agent, const CaptureResult& result, WizardNote success)
{
    m_installing.assign(std::nullopt);
    if (result.status == 0) {
        m_agentNote.assign(std::move(success));
    } else if (result.status == 4) {
        // Only the Claude Code hook script exits 4: it left a settings file it could not read unchanged.
        m_agentNote.assign(WizardNote::of(WizardNote::Kind::claudeConfigUnreadable));
    } else {
        // Error text wins; standard output is used only when there is none. The note then takes
        // one line of it, with 160 as the limit.
        const QString& said = result.errors.isEmpty() ? result.output : result.errors;
        m_agentNote.assign(WizardNote::failed(QString::fromStdString(firstLine(said.toStdString(), 160))));
    }
    log(QStringLiteral("wizard connect %1 status=%2").arg(AgentIDs::rawValue(agent)).arg(result.status));
    // Probed after failures too, so the row shows what is really there now, whatever the script
    // reported.
    refreshAgents();
}

void OnboardWizardModel::next()
{
    // Read again at the press, so the gate below does not rely on an older reading.
    checkScreen();
    switch (step()) {
    case OnboardStep::welcome:
        m_step.assign(OnboardStep::screen);
        return;
    case OnboardStep::screen:
        // The gate: left only once the permission is there.
        if (!screenAllowed())
            return;
        m_services.defaults->setBool(screenKey, true);
        m_agentNote.assign(WizardNote());
        // Refreshed before the step changes, so a listener to `stepChanged` already finds the
        // agents' states filled in.
        refreshAgents();
        m_step.assign(OnboardStep::agents);
        return;
    case OnboardStep::agents:
        m_step.assign(OnboardStep::automation);
        return;
    case OnboardStep::automation:
        m_step.assign(OnboardStep::location);
        return;
    case OnboardStep::location:
        m_step.assign(OnboardStep::finish);
        return;
    case OnboardStep::finish:
        // `setStep` can reach this page without passing the gate, so the permission is asked again
        // before it is recorded. The wizard is marked done either way.
        if (m_services.screenAllowed())
            m_services.defaults->setBool(screenKey, true);
        m_services.defaults->setBool(doneKey, true);
        // Called last, when both keys are written. The step stays on `finish`; nothing here sets
        // it back.
        if (onFinish)
            onFinish();
        return;
    }
}

void OnboardWizardModel::sendTestNotice()
{
    WizardIsland* primary = island ? island() : nullptr;
    if (!primary) {
        m_agentNote.assign(WizardNote::of(WizardNote::Kind::noIsland));
        return;
    }
    primary->showTestNotice();
    primary->logInput(QStringLiteral("wizard test notice"));
    m_agentNote.assign(WizardNote::of(WizardNote::Kind::testSent));
}

void OnboardWizardModel::openScreenSettings()
{
    // The request is made only while the permission is lacking; the settings page is asked for in
    // both cases, and that does nothing when `openUrl` is unset.
    if (!m_services.screenAllowed())
        m_services.requestScreen();
    openSettingsPage(QString::fromLatin1(screenSettingsUrl));
}

void OnboardWizardModel::openSettingsPage(const QString& url)
{
    if (m_services.openUrl)
        m_services.openUrl(url);
}

void OnboardWizardModel::checkScreen()
{
    m_screenAllowed.assign(m_services.screenAllowed());
}

void OnboardWizardModel::log(const QString& line)
{
    // Without an island the line is dropped, so logging never holds up an install or a step.
    if (WizardIsland* primary = island ? island() : nullptr)
        primary->logInput(line);
}
