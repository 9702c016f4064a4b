#include "widgets/launcher/LauncherActivity.h"

#include "platform/DesktopEntryFile.h"
#include "platform/InstalledApps.h"
#include "platform/MainThread.h"
#include "platform/SerialQueue.h"
#include "platform/X11WindowServer.h"
#include "widgets/launcher/LauncherStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <set>

namespace {

QString baseName(const QString& path)
{
    QString name = QFileInfo(path).fileName();
    if (name.endsWith(QLatin1String(".desktop")))
        name.chop(8);
    return name;
}

}

LauncherActivity::LauncherActivity(
    LauncherStore& store, WindowReader windows, EntryLister entries, ExecutableOf executable, std::int64_t ownPID)
    : m_store(store)
    , m_windows(std::move(windows))
    , m_entries(std::move(entries))
    , m_executable(std::move(executable))
    , m_ownPID(ownPID)
    , m_queue(std::make_unique<SerialQueue>("tarnlight.launcher-windows", SerialQueue::Priority::Utility))
{
}

LauncherActivity::~LauncherActivity()
{
    m_queue->stop();
}

std::unique_ptr<LauncherActivity> LauncherActivity::standard(LauncherStore& store)
{
    auto windows = [] { return X11WindowServer::system().appWindows(); };
    // The application folders change rarely: read again at most once a minute (on the worker).
    auto entries = [cache = std::make_shared<std::pair<QElapsedTimer, std::vector<Entry>>>()] {
        if (!cache->first.isValid() || cache->first.elapsed() > 60'000) {
            cache->second = readEntries(DesktopEntryApps::applicationFolders(), {});
            cache->first.start();
        }
        return cache->second;
    };
    auto executable = [](std::int64_t pid) {
        return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    };
    return std::make_unique<LauncherActivity>(store, windows, entries, executable, QCoreApplication::applicationPid());
}

void LauncherActivity::start(int intervalMs)
{
    if (!m_timer) {
        m_timer = new QTimer(this);
        m_timer->setTimerType(Qt::CoarseTimer);
        connect(m_timer, &QTimer::timeout, this, &LauncherActivity::poll);
    }
    m_timer->start(intervalMs);
    poll();
}

std::optional<QString> LauncherActivity::match(
    const std::vector<Entry>& entries, const QString& instance, const QString& wmClass, const QString& executable)
{
    const auto same = [](const QString& a, const QString& b) {
        return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
    };
    for (const Entry& e : entries)
        if (same(e.wmClass, wmClass) || same(e.wmClass, instance))
            return e.path;
    for (const Entry& e : entries) {
        const QString name = baseName(e.path);
        if (e.wmClass.isEmpty() && (same(name, wmClass) || same(name, instance)))
            return e.path;
    }
    const QString program = QFileInfo(executable).fileName();
    for (const Entry& e : entries)
        if (same(e.program, program))
            return e.path;
    return std::nullopt;
}

std::vector<LauncherActivity::Entry> LauncherActivity::readEntries(const QStringList& folders, const QStringList& extra)
{
    std::vector<Entry> entries;
    std::set<QString> seenIds;
    const auto add = [&entries](const QString& path) {
        std::optional<DesktopEntryFile> file = DesktopEntryFile::read(path);
        if (!file || file->boolean(QStringLiteral("Hidden")))
            return;
        Entry entry { path, file->value(QStringLiteral("StartupWMClass")), {} };
        if (std::optional<QStringList> command = file->command(); command && !command->isEmpty())
            entry.program = QFileInfo(command->front()).fileName();
        entries.push_back(std::move(entry));
    };
    for (const QString& path : extra)
        add(path);
    for (const QString& folder : folders) {
        const QDir dir(folder);
        for (const QString& name : dir.entryList({ QStringLiteral("*.desktop") }, QDir::Files, QDir::Name)) {
            // The first folder holding an id decides, as with every desktop-entry lookup.
            if (seenIds.insert(name).second)
                add(dir.filePath(name));
        }
    }
    return entries;
}

void LauncherActivity::poll()
{
    if (m_busy)
        return;
    m_busy = true;
    QStringList pinned;
    for (const QString& path : m_store.file().apps)
        pinned << path;
    QPointer<LauncherActivity> self(this);
    const bool queued = m_queue->async([self, windows = m_windows, entries = m_entries, executable = m_executable,
                                           own = m_ownPID, pinned] {
        std::optional<AppWindows> read = windows();
        std::vector<Entry> known = readEntries({}, pinned);
        for (Entry& e : entries())
            known.push_back(std::move(e));
        std::vector<std::pair<QString, std::uint32_t>> running;
        std::optional<QString> activePath;
        bool readable = read.has_value();
        // The list and the active window are two reads: a window activated as it appears can be active
        // before the list we read names it. Such an answer is not taken as seen, so the next poll counts it.
        bool activeListed = false;
        if (read) {
            for (const AppWindow& w : read->clients) {
                if (read->active && *read->active == w.id)
                    activeListed = true;
                if (!w.ordinary || (w.ownerPID && *w.ownerPID == own))
                    continue;
                const QString exe = w.ownerPID ? executable(*w.ownerPID) : QString();
                std::optional<QString> path = match(known, w.instance, w.wmClass, exe);
                if (!path)
                    continue;
                running.emplace_back(*path, w.id);
                if (read->active && *read->active == w.id)
                    activePath = *path;
            }
        }
        const std::optional<std::uint32_t> active = read ? read->active : std::nullopt;
        runOnMain(self, [self, running, activePath, active, activeListed, readable] {
            if (!self)
                return;
            self->m_busy = false;
            if (!readable)
                return;
            self->m_store.setRunning(running);
            if (active != self->m_lastActive && (!active || activeListed)) {
                self->m_lastActive = active;
                if (activePath)
                    self->m_store.noteActivated(*activePath);
            }
        });
    });
    if (!queued)
        m_busy = false;
}
