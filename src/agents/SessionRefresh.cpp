#include "agents/SessionRefresh.h"

#include "agents/SessionAreaState.h"
#include "agents/SessionRows.h"
#include "agents/TerminalHosting.h"
#include "cat/CatWidgetCenter.h"
#include "foundation/L10n.h"
#include "foundation/SoundCenter.h"
#include "island/DevToolsPort.h"
#include "island/IslandCat.h"
#include "island/IslandController.h"
#include "island/IslandNotices.h"
#include "island/IslandWidgetSnapshot.h"
#include "island/SessionAreaPort.h"
#include "platform/FolderWatch.h"
#include "platform/RunningApps.h"
#include "records/SessionPaths.h"
#include "sessions/GrokSessionLog.h"
#include "sessions/SessionStore.h"

#include <QPointer>
#include <algorithm>

SessionRefresh::Environment SessionRefresh::Environment::forIsland(IslandController& island, const TerminalHosting& hosts)
{
    Environment env;
    env.store = island.services().store.get();
    env.hosts = &hosts;
    env.screenWidth = [&island] { return island.notch().frame.width; };
    env.currentWindows = [&island](double width, const QString& untitled) {
        return island.terminalWindows().current(width, untitled);
    };
    env.requestWindows = [&island](double width, std::function<void(std::vector<TerminalWindow>)> done) {
        QPointer<IslandController> alive(&island);
        island.terminalWindows().request(width, [alive, done](std::vector<TerminalWindow> list) {
            if (alive)
                done(std::move(list));
        });
    };
    env.refreshMap = [&island](bool force, std::function<void()> done) {
        if (!island.services().bridge)
            return false;
        QPointer<IslandController> alive(&island);
        return island.services().bridge->refreshTerminalMap(force, [alive, done] {
            if (alive)
                done();
        });
    };
    env.now = [&island] { return island.now(); };
    env.previewState = [&island] { return island.motion().previewDrawState(); };
    env.applyRows = [&island] { island.sessionArea().applyRows(island); };
    env.noteExternal = [&island](const ExternalNotice& notice) { island.noteExternal(notice); };
    env.sound = [](SoundEvent event, const QString& note) { SoundCenter::shared().event(event, note); };
    env.showNotice = [&island](const AgentSession& session, NoticeTone tone, double now) {
        island.notices().showNotice(island, session, tone, now);
    };
    env.setLastDone = [](const QStringList& parts) { CatWidgetCenter::shared().setLastDone(parts); };
    env.setLastError = [](const QStringList& parts) { CatWidgetCenter::shared().setLastError(parts); };
    env.holdHappy = [&island](double until) { island.cat().holdHappy(island, until); };
    env.holdError = [&island](double until) { island.cat().holdError(island, until); };
    env.grokRetain = [](const std::set<std::string>& ids) { GrokSessionLog::shared().retain(ids); };
    env.grokRequest = [](const std::string& id, const std::string& cwd, bool detail) {
        GrokSessionLog::shared().request(id, cwd, detail ? GrokSessionLog::Detail::Yes : GrokSessionLog::Detail::No,
            GrokSessionLog::Force::No);
    };
    env.publishGeometry = [&island] { island.devtools().publishGeometry(island); };
    env.sessionsFolder = SessionPaths::sessions();
    return env;
}

SessionRefresh::SessionRefresh(
    SessionAreaState& rows, const OpenState& open, const IslandWidgetSnapshot& snapshot,
    const LayoutResult& layout, Environment environment)
    : m_rows(rows)
    , m_open(open)
    , m_snapshot(snapshot)
    , m_layout(layout)
    , m_env(std::move(environment))
{
}

SessionRefresh::~SessionRefresh() = default;

bool SessionRefresh::hostedInTerminal(const AgentSession& session) const
{
    return m_env.hosts && m_env.hosts->bundle(session.host) == std::optional<std::string>(TerminalHosting::terminalBundle);
}

void SessionRefresh::startSessions(const QString& untitled)
{
    SessionStore& store = *m_env.store;
    store.heartbeat();
    // Watched before the first read, so a record filed meanwhile is not missed until the next round.
    if (!m_watch && !m_env.sessionsFolder.empty())
        m_watch = std::make_unique<FolderWatch>(m_env.sessionsFolder, [this] { refreshSessions(); });
    store.reloadSessions();
    m_rows.rawTerminals = m_env.currentWindows(m_env.screenWidth(), untitled);
    bool terminal = std::any_of(store.sessions().begin(), store.sessions().end(),
        [this](const AgentSession& session) { return hostedInTerminal(session); });
    if (terminal) {
        auto applyRows = m_env.applyRows;
        m_env.refreshMap(true, [applyRows] { applyRows(); });
    }
    m_env.applyRows();
}

void SessionRefresh::refreshTerminals()
{
    SessionStore& store = *m_env.store;
    store.heartbeat();
    // Where no folder above the sessions folder could be watched, the round sets the watch once one is.
    if (m_watch)
        m_watch->rewatch();
    reloadSessions();
    noteSessions();
    for (const ExternalNotice& notice : store.takeNotices())
        m_env.noteExternal(notice);
    m_env.requestWindows(m_env.screenWidth(), [this](std::vector<TerminalWindow> list) { windowListArrived(std::move(list)); });
    m_env.applyRows();
    refreshGrokLogs();
    m_env.publishGeometry();
}

void SessionRefresh::refreshSessions()
{
    reloadSessions();
    noteSessions();
    m_env.applyRows();
    // The Grok reader keeps only what the rows show; asking for fresh activity waits for the round.
    retainGrokSessions();
}

void SessionRefresh::reloadSessions()
{
    // A hook event often comes with a program starting or ending: the next look at the process table
    // need not wait out its age.
    if (m_env.store->reloadSessions())
        RunningApps::noteProcessesChanged();
}

void SessionRefresh::noteSessions()
{
    const double now = m_env.now();
    for (const SessionTransitions::Change& change : m_transitions.note(m_env.store->sessions())) {
        const AgentSession& session = change.session;
        switch (change.to) {
        case SessionState::waiting:
            m_env.sound(SoundEvent::waiting, QString());
            m_env.showNotice(session, NoticeTone::waiting, now);
            break;
        case SessionState::error:
            m_env.holdError(now + 15);
            m_env.setLastError(sessionParts(session.agent, session.cwd));
            m_env.sound(SoundEvent::error, QString());
            m_env.showNotice(session, NoticeTone::error, now);
            break;
        case SessionState::done:
            m_env.holdHappy(now + 10);
            m_env.setLastDone(sessionParts(session.agent, session.cwd));
            m_env.sound(SoundEvent::done, QString());
            m_env.showNotice(session, NoticeTone::done, now);
            break;
        case SessionState::idle:
        case SessionState::running:
            break;
        }
    }
    m_rows.sessionStates = m_transitions.states();
}

void SessionRefresh::windowListArrived(std::vector<TerminalWindow> windows)
{
    m_rows.rawTerminals = std::move(windows);
    std::vector<std::string> parts;
    bool any = false;
    for (const AgentSession& session : m_env.store->sessions()) {
        if (!hostedInTerminal(session))
            continue;
        any = true;
        parts.push_back(session.tty);
    }
    if (any) {
        for (const TerminalWindow& window : m_rows.rawTerminals)
            parts.push_back(std::to_string(window.id));
        std::sort(parts.begin(), parts.end());
        QStringList joined;
        for (const std::string& part : parts)
            joined << QString::fromStdString(part);
        QString key = joined.join(QLatin1Char(','));
        auto applyRows = m_env.applyRows;
        // A refresh the bridge declines keeps the old key, so the next round asks with force again.
        if (m_env.refreshMap(key != m_rows.terminalMapKey, [applyRows] { applyRows(); }))
            m_rows.terminalMapKey = key;
    }
    m_env.applyRows();
}

void SessionRefresh::retainGrokSessions()
{
    std::set<std::string> ids;
    for (const AgentSession& session : m_env.store->sessions())
        ids.insert(session.id);
    m_env.grokRetain(ids);
}

void SessionRefresh::refreshGrokLogs()
{
    retainGrokSessions();

    const std::optional<int> preview = m_env.previewState ? m_env.previewState() : std::nullopt;
    bool open = preview ? *preview == 2 : (m_snapshot.rendering() || m_open.progress() > 0.9);
    if (!open)
        return;
    if (m_rows.detailID) {
        const AgentSession* top = SessionRows::topSession(m_rows, *m_rows.detailID);
        if (top && top->agent == "grok")
            m_env.grokRequest(top->id, top->cwd, true);
    }
    if (!m_layout.terminals)
        return;
    for (const BarPlace& bar : m_layout.terminals->bars) {
        if (!bar.visible)
            continue;
        const AgentSession* lead = SessionRows::topSession(m_rows, bar.id);
        if (!lead || lead->agent != "grok")
            continue;
        m_env.grokRequest(lead->id, lead->cwd, m_rows.detailID == bar.id);
    }
}

QString SessionRefresh::agentName(const std::string& agent)
{
    return SessionRows::agentName(agent);
}

QStringList SessionRefresh::sessionParts(const std::string& agent, const std::string& cwd)
{
    QString folder = QString::fromStdString(cwd);
    while (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    QString project = folder.section(QLatin1Char('/'), -1);
    if (project.isEmpty())
        return { agentName(agent) };
    return { agentName(agent), project };
}
