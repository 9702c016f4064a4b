#include "agents/ApprovalPresenter.h"

#include "agents/DiffBuilder.h"
#include "foundation/Prefs.h"
#include "foundation/SoundCenter.h"
#include "island/IslandController.h"
#include "island/IslandState.h"
#include "platform/MainThread.h"
#include "platform/SerialQueue.h"
#include "records/SessionPaths.h"
#include "sessions/SessionStore.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>
#include <sys/stat.h>

namespace {

TweenMotion fade(double duration)
{
    return TweenMotion { .duration = duration, .curve = CubicBezier::standard(), .springy = false };
}

// Commands carry tokens and the input log is a plain file: only the program's name goes there.
QString firstWord(const std::string& command)
{
    const std::size_t start = command.find_first_not_of(" \t\r\n");
    if (start == std::string::npos)
        return {};
    const std::size_t end = command.find_first_of(" \t\r\n", start);
    return QString::fromStdString(command.substr(start, end == std::string::npos ? end : end - start));
}

}

ApprovalPresenter::Environment ApprovalPresenter::Environment::forIsland(IslandController& island, ChromePulse& chrome)
{
    Environment env;
    env.store = island.services().store.get();
    env.chrome = &chrome;
    env.now = [&island] { return island.now(); };
    env.noticesOn = [&island] { return island.prefs().notices(); };
    env.sound = [](SoundEvent event, const QString& note) { SoundCenter::shared().event(event, note); };
    env.logInput = [&island](const QString& line) { island.logInput(line); };
    env.debug = [&island](const QString& line) { island.debug(line); };
    env.pendingFolder = SessionPaths::pending();
    return env;
}

ApprovalPresenter::ApprovalPresenter(IslandState& state, Environment environment)
    : m_state(state)
    , m_env(std::move(environment))
    , m_context(std::make_unique<QObject>())
    , m_queue(std::make_unique<SerialQueue>("approval card"))
{
    watchPending();
}

ApprovalPresenter::~ApprovalPresenter()
{
    // The queue's task reaches the main thread only through m_context; stop it before that goes.
    m_queue->stop();
}

void ApprovalPresenter::watchPending()
{
    if (m_env.pendingFolder.empty())
        return;
    // The hook makes the pending folder with its first request; until then its creation shows in the
    // folder above it. Where no watch can be set the frame loop's poll still finds every request.
    std::string target = m_env.pendingFolder;
    struct stat st { };
    for (int up = 0; up < 3 && !(::stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)); ++up) {
        const std::size_t slash = target.find_last_of('/');
        target = slash == std::string::npos || slash == 0 ? std::string() : target.substr(0, slash);
    }
    if (!(::stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
        target.clear();
    if (target == m_watched)
        return;
    if (!m_watcher) {
        m_watcher = std::make_unique<QFileSystemWatcher>();
        QObject::connect(m_watcher.get(), &QFileSystemWatcher::directoryChanged, m_context.get(), [this] {
            // A burst of changes (a temporary file, its rename) is one poll.
            if (m_watchPollQueued || !changeMatters())
                return;
            m_watchPollQueued = true;
            ++m_watchPolls;
            QTimer::singleShot(0, m_context.get(), [this] {
                m_watchPollQueued = false;
                pollApprovals();
            });
        });
    }
    if (!m_watched.empty())
        m_watcher->removePath(QString::fromStdString(m_watched));
    m_watched.clear();
    if (!target.empty() && m_watcher->addPath(QString::fromStdString(target)))
        m_watched = target;
}

bool ApprovalPresenter::changeMatters() const
{
    const std::string& pending = m_env.pendingFolder;
    if (m_watched.empty() || m_watched == pending || pending.size() <= m_watched.size() + 1
        || pending.compare(0, m_watched.size(), m_watched) != 0 || pending[m_watched.size()] != '/')
        return true;
    // The data folder above holds the program's own files, touched every second (the heartbeat): those
    // changes leave the way down as it was.
    const std::size_t end = pending.find('/', m_watched.size() + 1);
    const std::string next = pending.substr(0, end);
    struct stat st { };
    if (::stat(next.c_str(), &st) == 0)
        return true;
    return !(::stat(m_watched.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

void ApprovalPresenter::pollApprovals()
{
    watchPending();
    SessionStore& store = *m_env.store;
    store.reloadApprovals();
    const auto& approvals = store.approvals();
    if (approvals.empty()) {
        if (!m_state.approvalRequest)
            return;
        m_state.approvalRequest.reset();
        m_state.approvalCount = 0;
        m_state.approvalFade.retarget(0, m_env.now(), fade(fadeOut));
        // A content still being built belongs to a card that is leaving.
        ++m_ticket;
        m_building = false;
        m_freshPending = false;
        return;
    }

    const ApprovalRequest& first = approvals.front();
    const int count = static_cast<int>(approvals.size());
    if (m_state.approvalRequest && m_state.approvalRequest->id == first.id && m_state.approvalCount == count)
        return;
    const bool sameRequest = m_state.approvalRequest && m_state.approvalRequest->id == first.id;
    m_state.approvalRequest = first;
    m_state.approvalCount = count;
    m_freshPending = m_freshPending || !sameRequest;

    const std::uint64_t ticket = ++m_ticket;
    m_building = true;
    QObject* context = m_context.get();
    // The texts and the home folder are read here: the language and the environment belong to the main
    // thread.
    m_queue->async([this, context, ticket, request = first, queued = count - 1, home = SessionPaths::home(),
                       texts = DiffBuilder::Texts::current()] {
        ApprovalView view = DiffBuilder::view(request, queued, home, texts);
        runOnMain(context,
            [this, ticket, view = std::move(view)]() mutable { present(std::move(view), ticket, m_freshPending); });
    });
}

void ApprovalPresenter::present(ApprovalView view, std::uint64_t ticket, bool fresh)
{
    if (ticket != m_ticket)
        return;
    m_building = false;
    m_freshPending = false;
    m_state.approvalShown = std::move(view);
    if (!fresh || !m_state.approvalRequest)
        return;

    const ApprovalRequest& request = *m_state.approvalRequest;
    const double now = m_env.now();
    m_state.approvalScroll = 0;
    m_state.approvalFade.retarget(1, now, fade(fadeIn));
    if (m_env.noticesOn())
        m_env.chrome->pulse(NoticeTone::waiting, pulseDuration, now);
    m_env.sound(SoundEvent::waiting, QStringLiteral("approval"));
    m_env.logInput(QStringLiteral("approval shown kind=%1 tool=%2 file=%3 lines=%4")
                       .arg(QString::fromStdString(request.kind), QString::fromStdString(request.tool),
                           request.filePath ? QString::fromStdString(*request.filePath) : QStringLiteral("-"))
                       .arg(m_state.approvalShown->lines.size()));
    m_env.debug(QStringLiteral("approval shown ") + QString::fromStdString(request.kind));
}

void ApprovalPresenter::decide(const std::string& requestID, bool allow)
{
    if (!m_state.approvalRequest || m_state.approvalRequest->id != requestID)
        return;
    const ApprovalRequest request = *m_state.approvalRequest;
    const QString verdict = allow ? QStringLiteral("approved") : QStringLiteral("rejected");
    if (!m_env.store->decide(request, allow)) {
        // The card stays, so the user can answer again; the hook still waits.
        m_env.logInput(QStringLiteral("approval ") + verdict + QStringLiteral(" not written: decision file failed"));
        return;
    }
    QString target;
    if (request.filePath)
        target = QString::fromStdString(*request.filePath);
    else if (request.command)
        target = firstWord(*request.command);
    m_env.logInput(QStringLiteral("approval ") + verdict + u' ' + QString::fromStdString(request.tool) + u' ' + target);
    m_env.debug(QStringLiteral("approval ") + verdict);
    pollApprovals();
}

void ApprovalPresenter::copyCard(IslandState& to, const IslandState& from)
{
    to.approvalRequest = from.approvalRequest;
    to.approvalShown = from.approvalShown;
    to.approvalCount = from.approvalCount;
    to.approvalFade = from.approvalFade;
    to.approvalScroll = from.approvalScroll;
}
