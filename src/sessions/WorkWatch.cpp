#include "sessions/WorkWatch.h"

#include "platform/MainThread.h"
#include "platform/RunningApps.h"
#include "records/AgentFolders.h"
#include "records/SessionPaths.h"
#include "sessions/AgentSwitch.h"
#include "sessions/WorkLogFiles.h"

#include <QString>
#include <algorithm>

namespace {

const std::string terminalBundle = "com.apple.Terminal";

const char* displayName(AgentID agent)
{
    switch (agent) {
    case AgentID::claude:
        return "Claude Code";
    case AgentID::codex:
        return "Codex";
    case AgentID::deepseek:
        return "DeepSeek Harness";
    case AgentID::hermes:
        return "Hermes";
    case AgentID::workbuddy:
        return "WorkBuddy";
    case AgentID::grok:
        break;
    }
    return "";
}

std::string raw(AgentID agent)
{
    return AgentIDs::rawValue(agent).toStdString();
}

}

WorkWatch::WorkWatch(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_queue("tarnlight.work-watch", SerialQueue::Priority::Utility)
{
    if (!m_services.agentOn)
        m_services.agentOn = [](AgentID agent) { return AgentSwitch::isOn(agent); };
    if (!m_services.home)
        m_services.home = &SessionPaths::home;
    if (!m_services.claudeDir)
        m_services.claudeDir = &AgentFolders::claudeConfigDir;
    if (!m_services.log)
        m_services.log = [](const std::string& line) {
            if (logHook)
                logHook(line);
        };
}

WorkWatch::~WorkWatch()
{
    // A running scan touches the members below; its result posted to the main thread dies with this
    // object.
    m_queue.stop();
}

WorkWatch& WorkWatch::shared()
{
    static WorkWatch* watch = new WorkWatch();
    return *watch;
}

const RunningApps& WorkWatch::apps() const
{
    return m_services.apps ? *m_services.apps : RunningApps::system();
}

std::optional<std::int32_t> WorkWatch::firstProcess(const QString& bundle) const
{
    auto pids = apps().processIDs(bundle);
    if (pids.empty())
        return std::nullopt;
    return static_cast<std::int32_t>(pids.front());
}

bool WorkWatch::on(AgentID agent) const
{
    return m_services.agentOn(agent);
}

WatchedRows WorkWatch::live(double now)
{
    if (!m_refreshing && now >= m_nextRefresh) {
        m_refreshing = true;
        m_nextRefresh = now + refreshInterval;
        m_queue.async([this, now] {
            auto found = scan(now);
            runOnMain(this, [this, found = std::move(found), interrupted = takeInterrupted()]() mutable {
                publish(std::move(found), std::move(interrupted));
            });
        });
    }
    WatchedRows shown;
    shown.rows.reserve(m_cached.size());
    for (const auto& row : m_cached) {
        auto agent = AgentIDs::fromRawValue(QString::fromStdString(row.agent).toLower());
        if (agent && !on(*agent))
            continue;
        shown.rows.push_back(row);
    }
    if (on(AgentID::claude))
        shown.interrupted = m_cachedInterrupted;
    return shown;
}

void WorkWatch::publish(std::vector<AgentSession> found, std::map<std::string, double> interrupted)
{
    m_cached = std::move(found);
    m_cachedInterrupted = std::move(interrupted);
    m_refreshing = false;
    std::vector<std::string> ids;
    ids.reserve(m_cached.size());
    for (const auto& row : m_cached)
        ids.push_back(row.id + ":" + std::string(text(row.state)));
    if (ids == m_lastIDs)
        return;
    m_lastIDs = ids;
    std::string line = "work ";
    if (ids.empty())
        line += "none";
    for (std::size_t i = 0; i < ids.size(); ++i)
        line += (i ? "," : "") + ids[i];
    m_services.log(line);
}

std::vector<AgentSession> WorkWatch::scan(double now)
{
    std::vector<AgentSession> found;
    using Source = std::vector<AgentSession> (WorkWatch::*)(double);
    const std::pair<AgentID, Source> sources[] = {
        { AgentID::codex, &WorkWatch::codex },
        { AgentID::claude, &WorkWatch::claude },
        { AgentID::deepseek, &WorkWatch::deepseek },
        { AgentID::hermes, &WorkWatch::hermes },
        { AgentID::workbuddy, &WorkWatch::workbuddy },
    };
    for (const auto& [agent, source] : sources) {
        if (!on(agent))
            continue;
        auto rows = (this->*source)(now);
        std::move(rows.begin(), rows.end(), std::back_inserter(found));
    }

    const AgentID appOrder[]
        = { AgentID::claude, AgentID::codex, AgentID::deepseek, AgentID::hermes, AgentID::workbuddy };
    std::vector<AgentSession> appRows;
    for (AgentID agent : appOrder) {
        if (!on(agent))
            continue;
        std::string agentRaw = raw(agent);
        bool hasRow = std::any_of(found.begin(), found.end(), [&](const auto& row) { return row.agent == agentRaw; });
        if (hasRow)
            continue;
        auto bundle = AgentIDs::runningBundle(agent, apps());
        if (!bundle)
            continue;
        AgentSession row = makeRow("app-" + agentRaw, agent, SessionState::idle, {}, now, bundle->toStdString(),
            firstProcess(*bundle).value_or(1));
        row.prompt = displayName(agent);
        appRows.push_back(std::move(row));
    }
    std::move(appRows.begin(), appRows.end(), std::back_inserter(found));
    return found;
}

std::vector<std::pair<std::string, double>> WorkWatch::recentLogs(
    const std::string& folder, int depth, std::string_view suffix, double now)
{
    WorkLogFiles::WalkRule rule;
    rule.maxDepth = depth;
    rule.skipSubagents = true;
    std::string wantedSuffix(suffix);
    rule.wanted = [&](std::string_view name) { return name.ends_with(wantedSuffix); };
    std::vector<std::pair<std::string, double>> found;
    for (auto& file : WorkLogFiles::walk(folder, rule, now - fresh))
        found.emplace_back(std::move(file.path), file.updated);
    return found;
}

WorkWatch::ReadTurn WorkWatch::cachedTurn(
    const std::string& path, double updated, const std::function<ReadTurn()>& read, double now)
{
    auto it = m_turnCache.find(path);
    if (it != m_turnCache.end() && it->second.date == updated)
        return it->second.read;
    ReadTurn value = read();
    m_turnCache[path] = CacheEntry { updated, value };
    if (m_turnCache.size() > turnCacheLimit)
        std::erase_if(m_turnCache, [&](const auto& entry) { return !(entry.second.date > now - fresh); });
    return value;
}

AgentSession WorkWatch::makeRow(const std::string& id, AgentID agent, SessionState state, const std::string& folder,
    double updated, const std::string& bundle, std::int32_t pid) const
{
    AgentSession row;
    row.id = id;
    row.agent = raw(agent);
    row.pid = pid;
    row.cwd = folder;
    row.state = state;
    row.updated = updated;
    row.host.bundle = bundle;
    return row;
}

std::vector<AgentSession> WorkWatch::rows(
    const std::vector<LogHit>& hits, AgentID agent, std::optional<double> quiet, double now)
{
    const double q = quiet.value_or(writingWindow);
    const double hold = q + doneHold;
    const auto running = AgentIDs::runningBundle(agent, apps());
    const QStringList desktopBundles = AgentIDs::appBundles(agent);

    std::vector<AgentSession> out;
    for (const LogHit& hit : hits) {
        if (hit.desktop && !AgentIDs::runningBundle(agent, apps())) {
            m_sawRunning.erase(hit.id);
            continue;
        }
        double age = now - hit.updated;
        enum class Outcome { running, done, error, forget } outcome = Outcome::forget;
        switch (hit.turn) {
        case Turn::open:
            outcome = age < openWindow ? Outcome::running : Outcome::forget;
            break;
        case Turn::unknown:
            outcome = age < q ? Outcome::running : age < hold ? Outcome::done : Outcome::forget;
            break;
        case Turn::finished:
            outcome = age < hold ? Outcome::done : Outcome::forget;
            break;
        case Turn::failed:
            outcome = age < hold ? Outcome::error : Outcome::forget;
            break;
        case Turn::none:
            break;
        }
        SessionState state = SessionState::running;
        switch (outcome) {
        case Outcome::forget:
            m_sawRunning.erase(hit.id);
            continue;
        case Outcome::running:
            m_sawRunning.insert(hit.id);
            break;
        case Outcome::done:
        case Outcome::error:
            if (!m_sawRunning.contains(hit.id))
                continue;
            state = outcome == Outcome::done ? SessionState::done : SessionState::error;
            break;
        }
        std::string bundle = terminalBundle;
        std::int32_t pid = 1;
        if (hit.desktop) {
            QString chosen = running
                ? *running
                : (desktopBundles.isEmpty() ? QString::fromStdString(terminalBundle) : desktopBundles.first());
            bundle = chosen.toStdString();
            pid = firstProcess(chosen).value_or(1);
        }
        out.push_back(makeRow(hit.id, agent, state, hit.folder, hit.updated, bundle, pid));
    }
    return out;
}
