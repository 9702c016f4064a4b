#pragma once

#include <QWidget>

class PillButton;
class SettingsModel;
class ValueSlider;

// One slider that scales the whole hover band. Its top is the largest scale at which the band's
// modules still fit; the card writes only through Band::setScale and shows the hover band in the
// preview after each change.
class BandSizeCard : public QWidget {
public:
    explicit BandSizeCard(SettingsModel& model, QWidget* parent = nullptr);

    // The largest scale at which the band fits, 1 to 1.5 (1.5 for a band without width).
    static double upper();
    // The slider's change: clamped to upper(), stored, the preview moved to the hover band.
    void set(double scale);
    double scale() const { return m_scale; }

    ValueSlider* slider() const { return m_slider; }
    PillButton* resetButton() const { return m_reset; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void follow();

    SettingsModel& m_model;
    double m_scale;
    ValueSlider* m_slider;
    PillButton* m_reset;
};
