#pragma once

#include <QWidget>

class PillButton;
class PillPicker;
class SettingsModel;

// How fast the island opens and closes: one picker over the five speeds, written through
// commitIslandBehavior.
class AnimationCard : public QWidget {
public:
    explicit AnimationCard(SettingsModel& model, QWidget* parent = nullptr);

    PillPicker* speedPicker() const { return m_speed; }
    PillButton* resetButton() const { return m_reset; }

private:
    void fill();

    SettingsModel& m_model;
    PillPicker* m_speed;
    PillButton* m_reset;
};
