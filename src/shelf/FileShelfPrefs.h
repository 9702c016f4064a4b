#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class UserDefaults;

// How strong a shake must be to open the shelf; stored by name ("low", "medium", "high").
enum class FileShelfSensitivity { low, medium, high };

namespace FileShelfSensitivities {
std::string name(FileShelfSensitivity sensitivity);
// Exact names only: "High" is no sensitivity.
std::optional<FileShelfSensitivity> fromName(std::string_view name);
}

// After how many days unpinned items are cleaned up; stored as that number of days.
enum class FileShelfRetention { never = 0, day = 1, week = 7, month = 30 };

namespace FileShelfRetentions {
std::optional<FileShelfRetention> fromRaw(std::int64_t days);
// The clean-up age in seconds; nothing for never.
std::optional<double> age(FileShelfRetention retention);
}

// The file shelf's seven settings. They stand apart from the main preferences: their own keys, no
// change notification, and nobody observes them for the runtime. Whoever changes `enabled`, `shake`,
// `actions` or `retention` (or resets) asks the runtime to apply the preferences afterwards; the other
// fields take effect when next read. Every setter writes its key, so after the first start all seven
// keys hold the values in use. Main thread only.
class FileShelfPrefs : public QObject {
    Q_OBJECT
public:
    inline static const std::string enabledKey = "fileShelf.enabled";
    inline static const std::string removeAfterDragKey = "fileShelf.removeAfterDrag";
    inline static const std::string shakeKey = "fileShelf.shake";
    inline static const std::string sensitivityKey = "fileShelf.sensitivity";
    inline static const std::string actionsKey = "fileShelf.actions";
    inline static const std::string shortcutKey = "fileShelf.shortcut";
    inline static const std::string retentionKey = "fileShelf.retention";

    // Over the standard user defaults, made on first use.
    static FileShelfPrefs& shared();

    // Reads every key and writes it back in the form in use.
    explicit FileShelfPrefs(UserDefaults& defaults, QObject* parent = nullptr);

    UserDefaults& defaults() const { return m_defaults; }

    bool enabled() const { return m_enabled; }
    bool removeAfterDrag() const { return m_removeAfterDrag; }
    bool shake() const { return m_shake; }
    FileShelfSensitivity sensitivity() const { return m_sensitivity; }
    bool actions() const { return m_actions; }
    // The shortcut the custom action runs; empty means none.
    const QString& shortcut() const { return m_shortcut; }
    FileShelfRetention retention() const { return m_retention; }

    void setEnabled(bool value);
    void setRemoveAfterDrag(bool value);
    void setShake(bool value);
    void setSensitivity(FileShelfSensitivity value);
    void setActions(bool value);
    void setShortcut(const QString& value);
    void setRetention(FileShelfRetention value);

    // The values of a new user, each key written.
    void reset();

signals:
    void enabledChanged(bool enabled);
    void removeAfterDragChanged(bool removeAfterDrag);
    void shakeChanged(bool shake);
    void sensitivityChanged(FileShelfSensitivity sensitivity);
    void actionsChanged(bool actions);
    void shortcutChanged(const QString& shortcut);
    void retentionChanged(FileShelfRetention retention);

private:
    UserDefaults& m_defaults;
    bool m_enabled = false;
    bool m_removeAfterDrag = false;
    bool m_shake = false;
    FileShelfSensitivity m_sensitivity = FileShelfSensitivity::medium;
    bool m_actions = false;
    QString m_shortcut;
    FileShelfRetention m_retention = FileShelfRetention::never;
};
