#include "agents/ApprovalPresenter.h"

#include "agents/DiffBuilder.h"
#include "agents/SessionAreaState.h"
#include "foundation/Prefs.h"
#include "foundation/SoundCenter.h"
#include "island/IslandController.h"
#include "platform/FolderWatch.h"
#include "platform/MainThread.h"
#include "platform/SerialQueue.h"
#include "records/SessionPaths.h"
#include "sessions/SessionStore.h"

#include <QObject>
#include <QTimer>
#include <chrono>
#include <cmath>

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
    env.fallbackPoll = 1.5;
    env.requests = &island.requests();
    return env;
}

ApprovalPresenter::ApprovalPresenter(SessionAreaState& state, Environment environment)
    : m_state(state)
    , m_env(std::move(environment))
    , m_context(std::make_unique<QObject>())
    , m_queue(std::make_unique<SerialQueue>("approval card"))
{
    // The hook files a request and waits for the answer: the card is polled for as the request lands,
    // not at the next fallback poll, which still finds every request where no watch can be set.
    if (!m_env.pendingFolder.empty())
        m_watch = std::make_unique<FolderWatch>(m_env.pendingFolder, [this] { pollApprovals(); });
    if (m_env.fallbackPoll > 0) {
        // A request filed before the island started is found as soon as the event loop runs.
        QTimer::singleShot(0, m_context.get(), [this] { pollApprovals(); });
        auto* timer = new QTimer(m_context.get());
        QObject::connect(timer, &QTimer::timeout, m_context.get(), [this] { pollApprovals(); });
        timer->start(std::chrono::milliseconds(std::llround(m_env.fallbackPoll * 1000)));
    }
}

ApprovalPresenter::~ApprovalPresenter()
{
    // The queue's task reaches the main thread only through m_context; stop it before that goes.
    m_queue->stop();
}

void ApprovalPresenter::pollApprovals()
{
    if (m_watch)
        m_watch->rewatch();
    SessionStore& store = *m_env.store;
    store.reloadApprovals();
    const auto& approvals = store.approvals();
    if (approvals.empty()) {
        if (!m_state.approvalRequest)
            return;
        m_state.approvalRequest.reset();
        m_state.approvalCount = 0;
        m_state.approvalFade.retarget(0, m_env.now(), fade(fadeOut));
        changed();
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
    changed();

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
    changed();
    if (!fresh || !m_state.approvalRequest)
        return;

    const ApprovalRequest& request = *m_state.approvalRequest;
    const double now = m_env.now();
    m_state.approvalScroll = 0;
    m_state.approvalFade.retarget(1, now, fade(fadeIn));
    changed();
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

void ApprovalPresenter::changed()
{
    if (!m_env.requests)
        return;
    m_env.requests->request(Need::sessions);
    m_env.requests->keepWhile(Need::sessions, m_state.approvalFade);
}

void ApprovalPresenter::copyCard(SessionAreaState& to, const SessionAreaState& from)
{
    to.approvalRequest = from.approvalRequest;
    to.approvalShown = from.approvalShown;
    to.approvalCount = from.approvalCount;
    to.approvalFade = from.approvalFade;
    to.approvalScroll = from.approvalScroll;
}
