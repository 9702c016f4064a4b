#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>

class BrandSwitch;
class PillButton;
class PillPicker;
class QComboBox;
class SettingsModel;

// How the island lives on the screens, in three cards: on which displays it shows, dragging it
// sideways and where it sits, when it hides; how an opened island closes; how much its motion bounces
// and the haptics. Each control writes its user-defaults key straight away; each change and each
// button then has every running island re-read its runtime settings (which also re-mounts the islands
// when the display policy changed) and refreshes the model.
class RuntimeSettingsSections : public QWidget {
public:
    // The identifiers of the screens attached now (RuntimePrefs::displayID); the application's screens
    // when not given.
    using AttachedDisplays = std::function<QStringList()>;

    explicit RuntimeSettingsSections(SettingsModel& model, QWidget* parent = nullptr);
    RuntimeSettingsSections(SettingsModel& model, AttachedDisplays displays, QWidget* parent = nullptr);

    // Every running island re-reads its runtime settings, then the model refreshes and renders the
    // preview when something it shows changed.
    void refresh();

    QComboBox* displayPicker() const { return m_display; }
    BrandSwitch* dragSwitch() const { return m_drag; }
    BrandSwitch* idleSwitch() const { return m_idle; }
    BrandSwitch* fullscreenSwitch() const { return m_fullscreen; }
    PillButton* centerButton() const { return m_center; }
    PillButton* displayResetButton() const { return m_displayReset; }
    PillPicker* closeModePicker() const { return m_closeMode; }
    PillButton* closeModeResetButton() const { return m_closeReset; }
    PillPicker* bouncePicker() const { return m_bounce; }
    BrandSwitch* hapticSwitch() const { return m_haptic; }
    PillButton* tryHapticsButton() const { return m_tryHaptics; }
    PillButton* bounceResetButton() const { return m_bounceReset; }

private:
    QWidget* displayCard();
    QWidget* closeCard();
    QWidget* bounceCard();
    BrandSwitch* boolRow(QWidget* card, const char* key, const QString& titleKey, std::optional<QString> detailKey);
    void fill();
    void storeString(const char* key, const QString& value);
    void removeOffsets();
    void tryHaptics();

    SettingsModel& m_model;
    AttachedDisplays m_displays;
    QComboBox* m_display = nullptr;
    BrandSwitch* m_drag = nullptr;
    BrandSwitch* m_idle = nullptr;
    BrandSwitch* m_fullscreen = nullptr;
    PillButton* m_center = nullptr;
    PillButton* m_displayReset = nullptr;
    PillPicker* m_closeMode = nullptr;
    PillButton* m_closeReset = nullptr;
    PillPicker* m_bounce = nullptr;
    BrandSwitch* m_haptic = nullptr;
    PillButton* m_tryHaptics = nullptr;
    PillButton* m_bounceReset = nullptr;
};
