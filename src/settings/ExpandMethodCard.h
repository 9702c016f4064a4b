#pragma once

#include <QWidget>

class BrandSwitch;
class PillButton;
class SettingsModel;
class ValueSlider;

// How the closed island opens: on hover (after a delay) and on click. At least one of the two always
// stays on; every write goes through commitIslandBehavior. The card shows the model's behaviour and
// keeps nothing of its own.
class ExpandMethodCard : public QWidget {
public:
    explicit ExpandMethodCard(SettingsModel& model, QWidget* parent = nullptr);

    // "0.25 s" in English: two decimals in the interface's locale.
    static QString delayText(double delay);

    BrandSwitch* hoverSwitch() const { return m_hover; }
    BrandSwitch* clickSwitch() const { return m_click; }
    // Present only while hover-to-open is on.
    QWidget* delayRow() const { return m_delayRow; }
    ValueSlider* delaySlider() const { return m_delay; }
    PillButton* resetButton() const { return m_reset; }

private:
    void fill();

    SettingsModel& m_model;
    BrandSwitch* m_hover;
    BrandSwitch* m_click;
    QWidget* m_delayRow;
    ValueSlider* m_delay;
    PillButton* m_reset;
};
