#pragma once

#include <QWidget>
#include <array>
#include <memory>

class BrandSwitch;
class IslandActivityPrefs;
class QAbstractButton;
class QComboBox;
class SettingsModel;
class ValueSlider;

// The live activities' two cards: where each kind of activity goes (main island, satellite, or the
// island's own routing), and the frontmost-app activity. They edit the shared activity preferences,
// which store themselves; after each change the model's island re-routes its activities at once.
class ActivitySettingsSections : public QWidget {
public:
    // Over the shared activity preferences when the model reads the standard user defaults, else over
    // preferences of its own on the model's defaults (a model of tests or tools never touches the
    // user's file).
    explicit ActivitySettingsSections(SettingsModel& model, QWidget* parent = nullptr);
    ActivitySettingsSections(SettingsModel& model, IslandActivityPrefs& prefs, QWidget* parent = nullptr);

    // "1.0 s" in English: one decimal in the interface's locale.
    static QString secondsText(double seconds);

    // In activity order: music, agent, pomodoro, thinking.
    QComboBox* placementPicker(int index) const { return m_placements[size_t(index)]; }
    QAbstractButton* placementResetButton() const { return m_placementReset; }
    BrandSwitch* foregroundSwitch() const { return m_foreground; }
    // The field picker and the slider, disabled while the switch is off.
    QWidget* foregroundGroup() const { return m_group; }
    QComboBox* fieldPicker() const { return m_field; }
    ValueSlider* secondsSlider() const { return m_seconds; }
    QAbstractButton* foregroundResetButton() const { return m_foregroundReset; }

private:
    void build();
    QWidget* placementCard();
    QWidget* foregroundCard();
    void fill();
    void reroute();

    SettingsModel& m_model;
    std::unique_ptr<IslandActivityPrefs> m_ownPrefs;
    IslandActivityPrefs& m_prefs;
    std::array<QComboBox*, 4> m_placements {};
    QAbstractButton* m_placementReset = nullptr;
    BrandSwitch* m_foreground = nullptr;
    QWidget* m_group = nullptr;
    QComboBox* m_field = nullptr;
    ValueSlider* m_seconds = nullptr;
    QAbstractButton* m_foregroundReset = nullptr;
};
