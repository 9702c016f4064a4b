#pragma once

#include <QWidget>

class PillButton;
class QComboBox;
class SettingsModel;
class ValueSlider;

// How large the open island may become: its width mode (straight to "island.widthMode"), its maximum
// width and its maximum height as a share of the screen (both through commitIslandBehavior). Every
// change shows the expanded island in the preview.
class SizeCard : public QWidget {
public:
    explicit SizeCard(SettingsModel& model, QWidget* parent = nullptr);

    // The width of the model's island's screen less 20 points; 1492 without an island.
    static double availableWidth(const SettingsModel& model);
    // The height of that screen; 982 without an island.
    static double screenHeight(const SettingsModel& model);
    // "To screen edges" for no limit, else the width cut to whole points.
    static QString widthText(std::optional<double> maxWidth);
    // "88% of screen · 864 pt" for 0.88 on a 982-point screen.
    static QString heightText(double ratio, double screenHeight);

    QComboBox* widthModePicker() const { return m_mode; }
    ValueSlider* widthSlider() const { return m_width; }
    ValueSlider* heightSlider() const { return m_height; }
    PillButton* resetButton() const { return m_reset; }

private:
    void fill();
    void chooseMode(const QString& raw);
    void reset();
    QString storedMode() const;

    SettingsModel& m_model;
    double m_available;
    double m_screenHeight;
    QComboBox* m_mode;
    ValueSlider* m_width;
    ValueSlider* m_height;
    PillButton* m_reset;
};
