#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class LauncherStore;
class QTimer;
class SerialQueue;
struct AppWindows;

// Which desktop entries have windows and which was activated last, for the launcher's recent list and
// running dots. Once a second a worker reads the window manager's client list and active window, keeps
// ordinary windows not of this process, and finds each one's entry: an entry whose StartupWMClass or
// file name equals the window's WM_CLASS (instance or class, case-insensitive), else one whose Exec
// program is the owner's executable. The store hears the result on the main thread. Without an X
// display nothing is ever running.
class LauncherActivity final : public QObject {
public:
    struct Entry {
        QString path;
        QString wmClass; // StartupWMClass
        QString program; // the file name of Exec's program
    };
    using WindowReader = std::function<std::optional<AppWindows>()>;
    using EntryLister = std::function<std::vector<Entry>()>;
    using ExecutableOf = std::function<QString(std::int64_t pid)>;

    LauncherActivity(LauncherStore& store, WindowReader windows, EntryLister entries, ExecutableOf executable,
        std::int64_t ownPID);
    ~LauncherActivity() override;

    // The desktop's: the X11 client list, the XDG application folders and the pinned entries, /proc.
    static std::unique_ptr<LauncherActivity> standard(LauncherStore& store);

    void start(int intervalMs = 1000);
    // One read now; its result reaches the store through the main thread's event loop.
    void poll();

    // The entry of a window, from the entries known: pure, for the worker and for tests.
    static std::optional<QString> match(const std::vector<Entry>& entries, const QString& instance,
        const QString& wmClass, const QString& executable);
    // The entries of the .desktop files in these folders and of the given paths, each once.
    static std::vector<Entry> readEntries(const QStringList& folders, const QStringList& extra);

private:
    LauncherStore& m_store;
    WindowReader m_windows;
    EntryLister m_entries;
    ExecutableOf m_executable;
    std::int64_t m_ownPID;
    std::unique_ptr<SerialQueue> m_queue;
    QTimer* m_timer = nullptr;
    std::optional<std::uint32_t> m_lastActive;
    bool m_busy = false;
};
