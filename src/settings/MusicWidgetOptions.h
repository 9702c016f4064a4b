#pragma once

#include <QWidget>

class KitLabel;
class MusicSettings;
class PillButton;
class SettingsModel;

// The music widget's short options row: the current song on one line and a button to the music page.
class MusicWidgetOptions : public QWidget {
public:
    MusicWidgetOptions(SettingsModel& model, MusicSettings& music, QWidget* parent = nullptr);

    static QWidget* make(SettingsModel& model);

    void showCurrent();
    KitLabel* line() const { return m_line; }
    PillButton* button() const { return m_button; }

private:
    SettingsModel& m_model;
    MusicSettings& m_music;
    KitLabel* m_line;
    PillButton* m_button;
};
