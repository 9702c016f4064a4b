#pragma once

#include <functional>
#include <memory>
#include <string>

class QFileSystemWatcher;
class QObject;

// Reports the changes of one folder that another program fills (the hook's records), so its reader looks
// the moment something is filed rather than at its next poll. The folder may not exist yet: until it
// does, the watch sits on the nearest folder above it that does (up to three levels up), where the
// folder's way down appearing is the one change that counts, and moves down as the way appears. A burst
// of changes (a temporary file, its rename, the next record) is one report, at the next turn of the
// event loop, never inline. Main thread only.
class FolderWatch {
public:
    // An empty folder watches nothing.
    FolderWatch(std::string folder, std::function<void()> changed);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // Sets the watch where it belongs now. The watch follows the folder's way down by itself; a reader
    // that polls as well asks again at each poll, which keeps the watch where no change could reach it
    // (every folder up to three levels above was missing).
    void rewatch();

    // The nearest folder above `path` that exists, at most `levels` levels up; empty when there is none
    // short of the root, which is never given.
    static std::string nearestFolderAbove(const std::string& path, int levels);

    const std::string& folder() const { return m_folder; }
    // The folder the watch is set on now: the folder itself, or one above it. Empty without a watch.
    const std::string& watched() const { return m_watched; }
    // How many changes of the watched folder arrived, and how many reports they made.
    int changesSeen() const { return m_changesSeen; }
    int reports() const { return m_reports; }

private:
    void changeArrived();
    // Whether a change in the watched folder can bear on the folder: any in the folder itself; in a
    // folder above only on the way down, when the next folder of that way exists (or the watched one
    // went). The data folder above holds the program's own heartbeat, touched every second.
    bool changeMatters() const;

    std::string m_folder;
    std::function<void()> m_changed;
    std::unique_ptr<QObject> m_context;
    std::unique_ptr<QFileSystemWatcher> m_watcher;
    std::string m_watched;
    bool m_reportQueued = false;
    int m_changesSeen = 0;
    int m_reports = 0;
};
