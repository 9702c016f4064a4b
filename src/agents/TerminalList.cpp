#include "agents/TerminalList.h"

#include "agents/TerminalHosting.h"
#include "foundation/L10n.h"
#include "platform/MainThread.h"
#include "platform/RunningApps.h"
#include "platform/SerialQueue.h"
#include "platform/X11WindowServer.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <algorithm>

namespace {

const QString terminalBundle = QString::fromLatin1(TerminalHosting::terminalBundle);

bool isMainThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

}

TerminalList::TerminalList(std::shared_ptr<const WindowServer> server, std::shared_ptr<const RunningApps> apps)
    : m_server(std::move(server))
    , m_apps(std::move(apps))
    , m_context(std::make_unique<QObject>())
{
    if (QCoreApplication* app = QCoreApplication::instance())
        m_context->moveToThread(app->thread());
}

TerminalList::~TerminalList()
{
    // A read in progress finishes before the members it uses go; its answer is then dropped with the
    // context.
    if (m_queue)
        m_queue->stop();
}

std::shared_ptr<TerminalList> TerminalList::system()
{
    static const std::shared_ptr<TerminalList> list = std::make_shared<TerminalList>(
        std::shared_ptr<const WindowServer>(&X11WindowServer::system(), [](const WindowServer*) {}),
        std::shared_ptr<const RunningApps>(&RunningApps::system(), [](const RunningApps*) {}));
    return list;
}

void TerminalList::request(double screenWidth, Done done)
{
    Q_ASSERT(isMainThread());
    if (m_refreshing)
        return;
    m_refreshing = true;
    const QString untitled = L(QStringLiteral("终端"));
    if (!m_queue)
        m_queue = std::make_unique<SerialQueue>("tarnlight.terminal-windows", SerialQueue::Priority::Utility);
    m_queue->async([this, screenWidth, untitled, done = std::move(done)]() mutable {
        std::vector<TerminalWindow> list = current(screenWidth, untitled);
        runOnMain(m_context.get(), [this, list = std::move(list), done = std::move(done)]() mutable {
            m_refreshing = false;
            if (done)
                done(std::move(list));
        });
    });
}

std::vector<TerminalWindow> TerminalList::current(double /*screenWidth*/, const QString& untitled) const
{
    const std::vector<qint64> pids = m_apps->processIDs(terminalBundle);
    if (pids.empty())
        return {};
    const auto entries = m_server->windows();
    if (!entries)
        return {};

    std::vector<TerminalWindow> kept;
    for (const ServerWindow& entry : *entries) {
        if (!entry.ownerPID || !std::binary_search(pids.begin(), pids.end(), *entry.ownerPID))
            continue;
        if (entry.layer != 0)
            continue;
        // Bit 31 belongs to synthetic rows.
        if (entry.number < 1 || entry.number >= std::int64_t(syntheticBit))
            continue;
        if (!entry.bounds || !entry.bounds->height)
            continue;
        const double width = entry.bounds->width.value_or(0);
        if (!(width >= minimumWidth) || !(*entry.bounds->height >= minimumHeight))
            continue;
        const QString name = entry.name.value_or(QString()).trimmed();
        // A nameless window is a terminal row only while the user can see it.
        if (name.isEmpty() && !entry.onScreen)
            continue;
        kept.push_back({ std::uint32_t(entry.number), name.isEmpty() ? untitled : name });
    }
    std::stable_sort(
        kept.begin(), kept.end(), [](const TerminalWindow& a, const TerminalWindow& b) { return a.id < b.id; });
    return kept;
}

std::optional<RectF> TerminalList::bounds(std::uint32_t rowID) const
{
    if (rowID & syntheticBit)
        return std::nullopt;
    const auto entries = m_server->windows();
    if (!entries)
        return std::nullopt;
    auto it = std::find_if(entries->begin(), entries->end(),
        [&](const ServerWindow& entry) { return entry.number == std::int64_t(rowID) && entry.layer == 0; });
    if (it == entries->end() || !it->bounds)
        return std::nullopt;
    const WindowBounds& b = *it->bounds;
    const double width = b.width.value_or(0);
    const double height = b.height.value_or(0);
    if (!(width >= minimumWidth) || !(height >= minimumHeight))
        return std::nullopt;
    return RectF(b.x.value_or(0), b.y.value_or(0), width, height);
}
