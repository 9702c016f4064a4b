#include "sessions/SessionStore.h"

#include "foundation/L10n.h"
#include "records/JsonFile.h"
#include "records/PromoMode.h"
#include "records/SessionPaths.h"
#include "records/WallClock.h"
#include "sessions/AgentSwitch.h"
#include "sessions/WorkWatch.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The names in a folder, sorted so that equal times and equal ids come out the same way every round.
// A folder that is missing or cannot be listed has none.
std::vector<std::string> listFolder(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return names;
    while (dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        names.emplace_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// "x.json" has the extension "json"; a name whose only dot leads it, like ".json", has none.
bool hasJsonExtension(const std::string& name)
{
    std::size_t dot = name.rfind('.');
    return dot != std::string::npos && dot != 0 && name.compare(dot + 1, std::string::npos, "json") == 0;
}

std::string stem(const std::string& name)
{
    return name.substr(0, name.size() - 5);
}

bool isDemo(const std::string& name)
{
    return stem(name).starts_with("demo-");
}

void removeFile(const std::string& path)
{
    ::unlink(path.c_str()); // a failure is absorbed: the next round tries again
}

std::optional<double> modificationTime(const std::string& path)
{
    struct stat st { };
    if (::lstat(path.c_str(), &st) != 0)
        return std::nullopt;
    return static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
}

bool isRegularFile(const std::string& path)
{
    struct stat st { };
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Larger than any record: damage or a planted file, which counts as undecodable rather than as
// unreadable (a sparse terabyte costs its maker nothing).
bool isOversized(const std::string& path)
{
    struct stat st { };
    return ::stat(path.c_str(), &st) == 0 && static_cast<std::uint64_t>(st.st_size) > recordFileCap;
}

bool hiddenByAge(const AgentSession& session, double now)
{
    double age = now - session.updated;
    switch (session.state) {
    case SessionState::done:
        return age > SessionStore::doneHiddenAfter;
    case SessionState::error:
        return age > SessionStore::errorHiddenAfter;
    case SessionState::idle:
        return age > SessionStore::idleHiddenAfter;
    case SessionState::running:
    case SessionState::waiting:
        break;
    }
    return false;
}

bool processGoneByKill(std::int32_t pid)
{
    // kill(0, 0) and kill(-n, 0) signal process groups and succeed, so such a pid would keep its file
    // for ever. The hook never records one: it counts as gone.
    if (pid <= 0)
        return true;
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Whether the time was set. Through a link, the file it names gets the time, as the hook's stat() sees it.
bool setModificationTime(const std::string& path, double time)
{
    double whole = std::floor(time);
    timespec times[2];
    times[0].tv_sec = static_cast<time_t>(whole);
    times[0].tv_nsec = static_cast<long>((time - whole) * 1e9);
    times[1] = times[0];
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

constexpr std::string_view heartbeatContent = "Brightmoor\n";

double realTime()
{
    timespec t {};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}

SessionStore::Environment SessionStore::Environment::standard()
{
    Environment env;
    env.now = wallNow;
    env.liveRows = [](double now) { return WorkWatch::shared().live(now); };
    env.agentOn = [](AgentID agent) { return AgentSwitch::isOn(agent); };
    env.promoOn = Promo::on;
    env.processGone = processGoneByKill;
    env.fileClock = realTime;
    env.rejectionReason = [] { return L(QStringLiteral("在 tarnlight 刘海里被拒绝了")); };
    env.log = [](const QString& line) { qWarning("%s", qUtf8Printable(line)); };
    return env;
}

SessionStore::SessionStore(Environment environment)
    : m_env(std::move(environment))
{
    if (!m_env.fileClock)
        m_env.fileClock = realTime;
    m_config = readJSON<ApprovalConfig>(SessionPaths::config()).value_or(ApprovalConfig {});
}

std::string SessionStore::noticesFolder()
{
    return SessionPaths::root() + "/notices";
}

bool SessionStore::reloadSessions()
{
    const bool promo = m_env.promoOn();
    const double now = m_env.now();
    const std::string folder = SessionPaths::sessions();
    WatchedRows watched;
    if (!promo && m_env.liveRows)
        watched = m_env.liveRows(now);

    std::vector<AgentSession> kept;
    std::map<std::string, KeptSession> nextKept;
    std::set<std::string> fileIDs;
    for (const std::string& name : listFolder(folder)) {
        if (!hasJsonExtension(name) || (promo && !isDemo(name)))
            continue;
        std::string path = folder + "/" + name;
        auto session = readSession(path, name, nextKept);
        if (!session)
            continue;
        if (m_env.processGone(session->pid)) {
            removeFile(path);
            m_ended[session->id] = now;
            continue;
        }
        fileIDs.insert(session->id);
        if (!promo) {
            auto agent = AgentIDs::fromRawValue(QString::fromStdString(session->agent).toLower());
            if (agent && !m_env.agentOn(*agent))
                continue;
            if (endInterruptedTurn(*session, path, watched))
                nextKept.erase(name);
            if (hiddenByAge(*session, now))
                continue;
        }
        kept.push_back(std::move(*session));
    }

    // A record that went away since the last round ended with its session (or its process).
    for (const std::string& id : m_fileIDs) {
        if (!fileIDs.contains(id))
            m_ended[id] = now;
    }
    std::erase_if(m_ended, [&](const auto& entry) {
        return fileIDs.contains(entry.first) || now - entry.second > endedMemory;
    });
    m_fileIDs = fileIDs;

    if (!promo)
        addWatchedRows(kept, std::move(watched.rows), now);

    // Byte order of UTF-8 is code-point order.
    std::stable_sort(
        kept.begin(), kept.end(), [](const AgentSession& a, const AgentSession& b) { return a.id < b.id; });

    bool changed = kept != m_sessions;
    m_sessions = std::move(kept);
    m_keptSessions = std::move(nextKept);
    return changed;
}

bool SessionStore::endInterruptedTurn(AgentSession& session, const std::string& path, const WatchedRows& watched)
{
    if (session.state != SessionState::running && session.state != SessionState::waiting)
        return false;
    auto interrupt = watched.interrupted.find(session.id);
    if (interrupt == watched.interrupted.end() || !(interrupt->second > session.updated))
        return false;
    session.state = SessionState::idle;
    session.detail = std::string(AgentSession::interruptedMarker);
    session.turnEnded = interrupt->second;
    session.toolName.reset();
    session.toolTarget.reset();
    session.updated = interrupt->second;
    // Written as the hook would have: a later event of the session starts from it, and the record no
    // longer waits on the transcript to say so.
    writeJSON(session, path);
    return true;
}

void SessionStore::addWatchedRows(std::vector<AgentSession>& kept, std::vector<AgentSession> rows, double now)
{
    std::set<std::string> listed;
    for (const AgentSession& session : kept)
        listed.insert(session.id);
    for (AgentSession& row : rows) {
        // A listed session is shown from its record; a hidden record does not block the row.
        if (listed.contains(row.id))
            continue;
        auto ended = m_ended.find(row.id);
        if (ended != m_ended.end() && row.state == SessionState::running && row.updated <= ended->second) {
            // The log says working only because it has not been read, or written, since the session ended.
            if (now - ended->second >= endedHold)
                continue;
            row.state = SessionState::done;
        }
        kept.push_back(std::move(row));
    }
}

std::optional<AgentSession> SessionStore::readSession(
    const std::string& path, const std::string& name, std::map<std::string, KeptSession>& next)
{
    const std::optional<FileIdentity> identity = FileIdentity::of(path);
    if (identity) {
        auto known = m_keptSessions.find(name);
        if (known != m_keptSessions.end() && known->second.identity == *identity) {
            AgentSession session = known->second.session;
            next.emplace(name, std::move(known->second));
            return session;
        }
    }
    auto session = readJSON<AgentSession>(path);
    ++m_sessionReads;
    // Kept only once settled: a write after this read then stamps a later change time.
    if (session && identity && identity->settledBy(m_env.fileClock(), settleTime))
        next.emplace(name, KeptSession { *identity, *session });
    return session;
}

bool SessionStore::reloadApprovals()
{
    const bool promo = m_env.promoOn();
    const double now = m_env.now();
    const std::string folder = SessionPaths::pending();
    const std::vector<std::string> listing = listFolder(folder);

    std::vector<ApprovalRequest> kept;
    for (const std::string& name : listing) {
        if (!hasJsonExtension(name) || (promo && !isDemo(name)))
            continue;
        std::string path = folder + "/" + name;
        auto request = readJSON<ApprovalRequest>(path);
        if (!request)
            continue;
        if (m_env.processGone(request->pid) || now - request->created > pendingLifetime) {
            removeFile(path);
            continue;
        }
        if (m_answered.contains(request->id))
            continue;
        kept.push_back(std::move(*request));
    }
    std::stable_sort(kept.begin(), kept.end(),
        [](const ApprovalRequest& a, const ApprovalRequest& b) { return a.created < b.created; });

    // An answered id stays only while its own pending file exists. Matching the exact file name (not a
    // prefix of any name) keeps "ab" from living on through "abc.json", and an id with characters the
    // file name replaces from being dropped at once.
    std::set<std::string> listed(listing.begin(), listing.end());
    std::erase_if(m_answered, [&](const std::string& id) { return !listed.contains(SessionPaths::fileName(id)); });

    // A hook killed by its agent never removes its decision; nothing else would.
    const std::string decisions = SessionPaths::decisions();
    for (const std::string& name : listFolder(decisions)) {
        if (!hasJsonExtension(name) || listed.contains(name))
            continue;
        std::string path = decisions + "/" + name;
        auto modified = modificationTime(path);
        if (modified && isRegularFile(path) && now - *modified > orphanDecisionAge)
            removeFile(path);
    }

    bool changed = kept != m_approvals;
    m_approvals = std::move(kept);
    return changed;
}

bool SessionStore::decide(const ApprovalRequest& request, bool allow)
{
    ApprovalDecision decision;
    decision.allow = allow;
    if (!allow)
        decision.reason = m_env.rejectionReason().toStdString();
    // Until the hook can read an answer the request is still open: dropping it now would hide the card
    // while the hook waits out its deadline.
    if (!writeFileAtomically(SessionPaths::file(SessionPaths::decisions(), request.id), decision.encode()))
        return false;
    m_answered.insert(request.id);
    std::erase_if(m_approvals, [&](const ApprovalRequest& r) { return r.id == request.id; });
    return true;
}

bool SessionStore::setConfig(const ApprovalConfig& config)
{
    if (!writeFileAtomically(SessionPaths::config(), config.encode()))
        return false;
    m_config = config;
    return true;
}

void SessionStore::acknowledge(const std::string& id)
{
    std::string path = SessionPaths::file(SessionPaths::sessions(), id);
    auto session = readJSON<AgentSession>(path);
    if (!session)
        return;
    if (session->state != SessionState::done && session->state != SessionState::error)
        return;
    session->state = SessionState::idle;
    writeJSON(*session, path);
    reloadSessions();
}

void SessionStore::heartbeat()
{
    makeFolders(SessionPaths::root());
    const std::string path = SessionPaths::alive();
    const double now = m_env.now();
    struct stat st { };
    if (::lstat(path.c_str(), &st) != 0) {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        bool ignored = writeAll(fd, heartbeatContent);
        (void)ignored;
        ::close(fd);
    }
    // Stamped with the store's clock so the file tells the same time as everything else it writes.
    if (setModificationTime(path, now))
        return;

    // Something stands there that takes no time: a dangling or looping link, or a file not ours. The
    // hook would find no heartbeat through it and send every approval to the terminal for the whole run.
    const int error = errno;
    const bool replaced = writeFileAtomically(path, heartbeatContent) && setModificationTime(path, now);
    if (!m_heartbeatRepairTold && m_env.log) {
        m_heartbeatRepairTold = true;
        const QString why = QString::fromLocal8Bit(std::strerror(error));
        m_env.log(replaced ? QStringLiteral("heartbeat: %1 could not be touched (%2); replaced with a regular file")
                                 .arg(QString::fromStdString(path), why)
                           : QStringLiteral("heartbeat: %1 could not be touched (%2) nor replaced")
                                 .arg(QString::fromStdString(path), why));
    }
}

std::vector<ExternalNotice> SessionStore::takeNotices()
{
    const bool promo = m_env.promoOn();
    const double now = m_env.now();
    const std::string folder = noticesFolder();

    std::vector<ExternalNotice> kept;
    for (const std::string& name : listFolder(folder)) {
        if (!hasJsonExtension(name))
            continue;
        std::string path = folder + "/" + name;
        // Folders, sockets, dangling links and links that loop are no notice files: left alone.
        if (!isRegularFile(path))
            continue;
        auto bytes = readWholeFile(path);
        if (!bytes && !isOversized(path))
            continue; // not ours to read, so not ours to delete
        auto notice = bytes ? ExternalNotice::decode(*bytes) : std::nullopt;
        if (!notice) {
            // A writer that does not rename into place may not have finished yet.
            auto modified = modificationTime(path);
            if (modified && std::abs(now - *modified) < noticeWriteGrace)
                continue;
        }
        removeFile(path);
        if (notice && std::abs(now - notice->created) < noticeWindow && !promo)
            kept.push_back(std::move(*notice));
    }
    std::stable_sort(kept.begin(), kept.end(),
        [](const ExternalNotice& a, const ExternalNotice& b) { return a.created < b.created; });
    if (kept.size() > maxNotices)
        kept.erase(kept.begin(), kept.end() - static_cast<std::ptrdiff_t>(maxNotices));
    return kept;
}
