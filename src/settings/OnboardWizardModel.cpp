#include "settings/OnboardWizardModel.h"

#include "island/IslandController.h"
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

    IslandController* current() { return m_controller = m_provider ? m_provider() : nullptr; }

    void logInput(const QString& line) override
    {
        if (m_controller)
            m_controller->logInput(line);
    }
    void showTestNotice() override
    {
        if (m_controller)
            m_controller->parts().notices->demoNotice(*m_controller, NoticeTone::waiting);
    }

private:
    std::function<IslandController*()> m_provider;
    IslandController* m_controller = nullptr;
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
    services.runOffMain = [](std::function<void()> job) {
        // The user waits on this one, so it does not queue behind the background refreshes.
        static SerialQueue& queue = SerialQueue::lasting("tarnlight.wizard.install", SerialQueue::Priority::Default);
        queue.async(std::move(job));
    };
    return services;
}

OnboardWizardModel::OnboardWizardModel(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
}

OnboardWizardModel::~OnboardWizardModel() = default;

std::function<WizardIsland*()> OnboardWizardModel::primaryIsland(std::function<IslandController*()> provider)
{
    auto island = std::make_shared<PrimaryIsland>(std::move(provider));
    return [island]() -> WizardIsland* { return island->current() ? island.get() : nullptr; };
}

void OnboardWizardModel::refreshAgents()
{
    AgentStates states;
    for (AgentID agent : AgentIDs::allCases)
        states[agent] = m_services.probe(agent);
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

    auto state = agents().find(agent);
    if (on && state != agents().end() && state->second == WizardAgentState::oneClick)
        connect(agent);
}

void OnboardWizardModel::connect(AgentID agent)
{
    // One installation at a time.
    if (m_installing.get())
        return;
    std::optional<QString> scriptName = AgentIDs::installScript(agent);
    if (!scriptName)
        return;
    const QString script = QString::fromStdString(m_services.scriptPath(scriptName->toStdString()));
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
    auto run = m_services.run;
    m_services.runOffMain([self, run, arguments, agent] {
        CaptureResult result = run(QStringLiteral("/usr/bin/env"), arguments);
        runOnMain(self.data(), [self, agent, result] {
            if (self)
                self->finishConnect(agent, result);
        });
    });
}

void OnboardWizardModel::finishConnect(AgentID agent, const CaptureResult& result)
{
    m_installing.assign(std::nullopt);
    if (result.status == 0) {
        m_agentNote.assign(WizardNote::of(WizardNote::Kind::grokConnected));
    } else if (result.status == 4) {
        // Only the Claude Code scripts exit 4; the Grok script never does, so the text stays theirs.
        m_agentNote.assign(WizardNote::of(WizardNote::Kind::claudeConfigUnreadable));
    } else {
        const QString& said = result.errors.isEmpty() ? result.output : result.errors;
        m_agentNote.assign(WizardNote::failed(QString::fromStdString(firstLine(said.toStdString(), 160))));
    }
    log(QStringLiteral("wizard connect %1 status=%2").arg(AgentIDs::rawValue(agent)).arg(result.status));
    refreshAgents();
}

void OnboardWizardModel::next()
{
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
        if (m_services.screenAllowed())
            m_services.defaults->setBool(screenKey, true);
        m_services.defaults->setBool(doneKey, true);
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
    if (WizardIsland* primary = island ? island() : nullptr)
        primary->logInput(line);
}
