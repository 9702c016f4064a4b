#pragma once

#include <QWidget>

class PillButton;
class SettingsModel;
class ValueSlider;

// Offsets in points added to the closed island's width and height, written straight to
// "compact.widthOffset" and "compact.heightOffset". Every change shows the collapsed island in the
// preview.
class CompactSizeCard : public QWidget {
public:
    explicit CompactSizeCard(SettingsModel& model, QWidget* parent = nullptr);

    // "+1.5 pt": signed, one decimal, in the interface's locale.
    static QString offsetText(double offset);

    ValueSlider* widthSlider() const { return m_width; }
    ValueSlider* heightSlider() const { return m_height; }
    PillButton* resetButton() const { return m_reset; }

private:
    void fill();
    void store(const std::string& key, double offset);
    void reset();

    SettingsModel& m_model;
    ValueSlider* m_width;
    ValueSlider* m_height;
    PillButton* m_reset;
};
