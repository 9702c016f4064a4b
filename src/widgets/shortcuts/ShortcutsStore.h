#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

class ShortcutsTool;

// "shortcuts.json": the shortcuts shown on the island, in display order.
struct ShortcutsFile {
    std::vector<QString> picked;

    bool operator==(const ShortcutsFile&) const = default;

    // Fails whole on anything but an object whose "picked" is a list of texts.
    static std::optional<ShortcutsFile> fromJson(const nlohmann::json& json);
    nlohmann::json toJson() const;
};

// The Shortcuts widget's data: the picked list (kept in "shortcuts.json"), every shortcut the tool
// lists, and a short-lived state per run ("running", then "ok" or "failed" for 2.5 s). The tool runs on
// a worker of its own per request, so runs of different shortcuts overlap and a listing may overlap runs;
// results come back to the main thread. Every change raises `revision` and posts "ShortcutsDidChange".
// Main thread only.
class ShortcutsStore {
public:
    struct Environment {
        std::shared_ptr<ShortcutsTool> tool;
        std::function<void(const ShortcutsFile&)> save;
        std::function<void()> post;
        std::function<void(const QString& line)> log;
        // Runs `work` once on the main thread after that many seconds.
        std::function<void(double seconds, std::function<void()> work)> after;

        // The script folder, WidgetStore, the notification centre, the island's log and a main-thread
        // single shot.
        static Environment standard();
    };

    inline static const QString didChange = QStringLiteral("ShortcutsDidChange");
    inline static const std::string fileName = "shortcuts.json";
    inline static const QString running = QStringLiteral("running");
    inline static const QString ok = QStringLiteral("ok");
    inline static const QString failed = QStringLiteral("failed");
    // How long a result stays on its pill.
    static constexpr double resultLifetime = 2.5;
    // Characters of standard error a run's log line keeps.
    static constexpr std::size_t logErrorLength = 120;

    static ShortcutsStore& shared();

    explicit ShortcutsStore(Environment environment);
    ~ShortcutsStore();
    ShortcutsStore(const ShortcutsStore&) = delete;
    ShortcutsStore& operator=(const ShortcutsStore&) = delete;

    const ShortcutsFile& file() const { return m_file; }
    std::int64_t revision() const { return m_revision; }
    const QStringList& all() const { return m_all; }
    bool listing() const { return m_listing; }
    const std::optional<QString>& listError() const { return m_listError; }
    const QHash<QString, QString>& runs() const { return m_runs; }
    const QHash<QString, QString>& lastError() const { return m_lastError; }

    // Starts reading every shortcut's name unless a listing is under way.
    void refreshList();
    // Adds the name at the end (once) or removes every copy; saves and posts even when nothing changed.
    void setPicked(const QString& name, bool on);
    // Moves a picked name by `delta` places, clamped to the list; nothing when it stays.
    void move(const QString& name, int delta);
    // Runs one shortcut in the background unless that one is running already.
    void runShortcut(const QString& name);

    // The names of a listing's output: lines split at every kind of line break, trimmed of spaces and
    // tabs, empty ones dropped, sorted the way a file manager sorts names (numbers by value, case
    // ignored), equal ones kept in output order.
    static QStringList listedNames(const QString& output);

private:
    void changed();
    void commitFile();
    // Runs the tool on a worker; `done` gets the outcome on the main thread unless the store is gone.
    using ToolDone = std::function<void(int status, const QString& output, const QString& errors)>;
    void runTool(const QStringList& arguments, ToolDone done);
    void finishRun(const QString& name, int status, const QString& errors);

    Environment m_env;
    ShortcutsFile m_file;
    std::int64_t m_revision = 0;
    QStringList m_all;
    bool m_listing = false;
    std::optional<QString> m_listError;
    QHash<QString, QString> m_runs;
    QHash<QString, QString> m_lastError;
    // Which run of a name a pending clear belongs to, so an older clear leaves a newer result alone.
    QHash<QString, std::uint64_t> m_runNumber;
    // Results and clears hold it weakly, so none reaches a store that is gone.
    std::shared_ptr<bool> m_alive;
};
