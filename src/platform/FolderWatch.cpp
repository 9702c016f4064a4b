#include "platform/FolderWatch.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>
#include <sys/stat.h>

namespace {

bool isFolder(const std::string& path)
{
    struct stat st { };
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}

FolderWatch::FolderWatch(std::string folder, std::function<void()> changed)
    : m_folder(std::move(folder))
    , m_changed(std::move(changed))
    , m_context(std::make_unique<QObject>())
{
    rewatch();
}

FolderWatch::~FolderWatch() = default;

void FolderWatch::rewatch()
{
    if (m_folder.empty())
        return;
    const std::string target = isFolder(m_folder) ? m_folder : nearestFolderAbove(m_folder, 3);
    const QString path = QString::fromStdString(target);
    // A watched folder that was removed leaves the watcher by itself: made again under the same name, it
    // is set again.
    if (target == m_watched && (target.empty() || m_watcher->directories().contains(path)))
        return;
    if (!m_watcher) {
        m_watcher = std::make_unique<QFileSystemWatcher>();
        QObject::connect(
            m_watcher.get(), &QFileSystemWatcher::directoryChanged, m_context.get(), [this] { changeArrived(); });
    }
    if (!m_watched.empty())
        m_watcher->removePath(QString::fromStdString(m_watched));
    m_watched.clear();
    if (!target.empty() && m_watcher->addPath(path))
        m_watched = target;
}

std::string FolderWatch::nearestFolderAbove(const std::string& path, int levels)
{
    std::string above = path;
    for (int up = 0; up < levels; ++up) {
        const std::size_t slash = above.find_last_of('/');
        if (slash == std::string::npos || slash == 0)
            return {};
        above.resize(slash);
        if (isFolder(above))
            return above;
    }
    return {};
}

void FolderWatch::changeArrived()
{
    ++m_changesSeen;
    if (m_reportQueued || !changeMatters())
        return;
    m_reportQueued = true;
    ++m_reports;
    QTimer::singleShot(0, m_context.get(), [this] {
        m_reportQueued = false;
        rewatch();
        m_changed();
    });
}

bool FolderWatch::changeMatters() const
{
    if (m_watched.empty() || m_watched == m_folder || m_folder.size() <= m_watched.size() + 1
        || m_folder.compare(0, m_watched.size(), m_watched) != 0 || m_folder[m_watched.size()] != '/')
        return true;
    const std::size_t end = m_folder.find('/', m_watched.size() + 1);
    struct stat st { };
    if (::stat(m_folder.substr(0, end).c_str(), &st) == 0)
        return true;
    return !isFolder(m_watched);
}
