#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class BrandSwitch;
class FileShelfIsland;
class FileShelfPrefs;
class FileShelfStore;
class KitLabel;
class PillButton;
class QComboBox;
class SettingsCard;
class SettingsModel;

// The file shelf's settings in the Island tab's link section: three cards bound to the shelf's
// preferences, with the number of shelved files, the store's last failure and a button that opens the
// shelf. Settings the runtime acts on (on/off, shake, quick actions, clean-up) ask it to apply the
// preferences once per change; the others are read when used. Built once; the preferences', the store's
// and the Shortcuts widget's changes update it in place.
class FileShelfSettingsPane : public QWidget {
public:
    static constexpr int pickerMinimumWidth = 112;
    // A picker grows with its longest choice up to this width; longer names are cut when shown.
    static constexpr int pickerMaximumWidth = 240;
    // The room a picker draws around its text: the padding at both ends and the chevron.
    static constexpr int pickerRoom = 36;

    // What the pane asks of the shelf's runtime.
    struct Runtime {
        std::function<void()> applyPreferences;
        // Shows the shelf pinned under an island; none lets the runtime choose.
        std::function<void(FileShelfIsland*)> open;

        // The program's shared runtime.
        static Runtime shared();
    };
    // The names of the shortcuts added to the Shortcuts widget, in its order.
    using Shortcuts = std::function<std::vector<QString>()>;

    FileShelfSettingsPane(SettingsModel& model, FileShelfPrefs& prefs, FileShelfStore& store, Runtime runtime,
        Shortcuts shortcuts, QWidget* parent = nullptr);

    // The pane as the Island tab makes it: over the shared preferences, store, runtime and Shortcuts
    // widget, or, for a model over other defaults than the program's, over preferences of those
    // defaults that no runtime acts on.
    static QWidget* make(SettingsModel& model, QWidget* parent);

    // The retention choice's text: "Never" or its number of days.
    static QString retentionTitle(int days);

    // Reads the preferences, the store and the shortcut names into every control.
    void refresh();
    // Takes the Shortcuts widget's names again.
    void reloadShortcuts();

    SettingsCard* shelfCard() const { return m_shelfCard; }
    SettingsCard* actionsCard() const { return m_actionsCard; }
    SettingsCard* cleanupCard() const { return m_cleanupCard; }
    PillButton* resetButton() const { return m_reset; }
    BrandSwitch* enabledSwitch() const { return m_enabled; }
    QWidget* itemsRow() const { return m_itemsRow; }
    KitLabel* itemsLabel() const { return m_itemsLabel; }
    PillButton* openButton() const { return m_open; }
    KitLabel* messageLabel() const { return m_message; }
    BrandSwitch* removeAfterDragSwitch() const { return m_removeAfterDrag; }
    BrandSwitch* shakeSwitch() const { return m_shake; }
    QWidget* sensitivityRow() const { return m_sensitivityRow; }
    QComboBox* sensitivityPicker() const { return m_sensitivity; }
    BrandSwitch* actionsSwitch() const { return m_actions; }
    QWidget* shortcutRow() const { return m_shortcutRow; }
    QComboBox* shortcutPicker() const { return m_shortcut; }
    QComboBox* retentionPicker() const { return m_retention; }
    const std::vector<QString>& shortcuts() const { return m_shortcuts; }

private:
    QWidget* buildShelfCard();
    QWidget* buildActionsCard();
    QWidget* buildCleanupCard();
    QComboBox* picker(const QString& labelKey);
    // Widens a picker to show its longest choice whole, within the bounds above.
    static void fitToChoices(QComboBox* box);
    // Sets a switched preference and, when it changed, asks the runtime to apply.
    void change(bool now, bool wanted, const std::function<void(bool)>& set);
    void apply();
    void fillShortcutChoices();

    SettingsModel& m_model;
    FileShelfPrefs& m_prefs;
    FileShelfStore& m_store;
    Runtime m_runtime;
    Shortcuts m_source;
    std::vector<QString> m_shortcuts;

    QObject* m_pickerLook = nullptr;
    SettingsCard* m_shelfCard = nullptr;
    SettingsCard* m_actionsCard = nullptr;
    SettingsCard* m_cleanupCard = nullptr;
    PillButton* m_reset = nullptr;
    BrandSwitch* m_enabled = nullptr;
    QWidget* m_itemsRow = nullptr;
    KitLabel* m_itemsLabel = nullptr;
    PillButton* m_open = nullptr;
    KitLabel* m_message = nullptr;
    BrandSwitch* m_removeAfterDrag = nullptr;
    BrandSwitch* m_shake = nullptr;
    QWidget* m_sensitivityRow = nullptr;
    QComboBox* m_sensitivity = nullptr;
    BrandSwitch* m_actions = nullptr;
    QWidget* m_shortcutRow = nullptr;
    QComboBox* m_shortcut = nullptr;
    QComboBox* m_retention = nullptr;
};
