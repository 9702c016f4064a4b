#pragma once

#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

class AppLauncher;

// "launcher.json": the pinned applications as paths of their .desktop files, in the user's order.
struct LauncherFile {
    std::vector<QString> apps;

    bool operator==(const LauncherFile&) const = default;

    static std::optional<LauncherFile> fromJson(const nlohmann::json& json);
    nlohmann::json toJson() const;
};

// The launcher's applications: the pinned list, the running applications most recently activated first
// (fed by the desktop's window watch through noteActivated, noteTerminated and setRunning), their icons
// and names, and opening one. Every change of what the widget shows raises `revision`; changes of the
// pinned list also save "launcher.json" and post "LauncherDidChange", the others (the running and recent
// applications) post "LauncherShownDidChange". Main thread only.
class LauncherStore {
public:
    struct Environment {
        std::function<void(const LauncherFile&)> save;
        std::function<void()> post;
        // Announces a change of the running or recent applications ("LauncherShownDidChange").
        std::function<void()> shown;
        // Monotonic seconds, for the file-existence cache.
        std::function<double()> uptime;
        std::function<bool(const QString& path)> exists;
        std::function<QImage(const QString& path)> icon;
        std::function<QString()> localeName;
        std::function<AppLauncher&()> launcher;
        std::function<QStringList()> applicationFolders;
        std::function<void(const QString& line)> log;

        // WidgetStore, the notification centre, the file system, the icon theme and the desktop.
        static Environment standard();
    };

    inline static const QString didChange = QStringLiteral("LauncherDidChange");
    inline static const QString shownDidChange = QStringLiteral("LauncherShownDidChange");
    inline static const std::string fileName = "launcher.json";
    static constexpr std::size_t recentLimit = 24;
    static constexpr double existenceLifetime = 2.0;

    static LauncherStore& shared();

    explicit LauncherStore(Environment environment);

    const LauncherFile& file() const { return m_file; }
    std::int64_t revision() const { return m_revision; }
    const std::vector<QString>& recent() const { return m_recent; }

    // Pins entries; only paths whose extension is exactly "desktop", each once.
    void add(const QStringList& paths);
    // Swaps the entry with the one `offset` places away (clamped to the list).
    void move(const QString& path, int offset);
    // Unpins every occurrence, for the settings pane.
    void removeApp(const QString& path);

    QImage icon(const QString& path);
    // The localized Name, else the file name without ".desktop"; cached.
    QString name(const QString& path);
    // Whether the window watch saw a window of the entry; no desktop request.
    bool running(const QString& path) const { return m_windows.contains(path); }
    // Whether the entry's file exists, asked at most every two seconds per path.
    bool exists(const QString& path);

    // Activates the entry's window when it has one, else starts it; logs the outcome.
    void launch(const QString& path);

    // The window watch's reports: an entry's window became active; an entry's last window left; the
    // entries with windows now, each with one of its windows, in the window manager's list order.
    void noteActivated(const QString& path);
    void noteTerminated(const QString& path);
    void setRunning(const std::vector<std::pair<QString, std::uint32_t>>& windows);

private:
    void commit();
    // Raises the revision and announces it, for what the pinned list does not save.
    void shownChanged();

    Environment m_env;
    LauncherFile m_file;
    std::int64_t m_revision = 0;
    std::vector<QString> m_recent;
    QHash<QString, QImage> m_icons;
    QHash<QString, QString> m_names;
    QHash<QString, std::uint32_t> m_windows;
    struct Seen {
        bool exists = false;
        double at = 0;
    };
    QHash<QString, Seen> m_existence;
};
