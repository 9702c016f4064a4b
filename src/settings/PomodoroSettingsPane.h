#pragma once

#include "widgets/pomodoro/PomodoroFile.h"

#include <QColor>
#include <QObject>
#include <QWidget>
#include <functional>
#include <vector>

class Chip;
class KitLabel;
class PillButton;
class Pomodoro;
class QSpinBox;
class RowToggle;
class SettingsModel;
class StatTile;

// Turns the timer's "PomodoroDidChange" into a call of `changed`, counting them. The observer is owned
// by the model, so it goes with it.
class PomodoroSettingsModel : public QObject {
public:
    explicit PomodoroSettingsModel(std::function<void()> changed, QObject* parent = nullptr);

    int tick() const { return m_tick; }

private:
    int m_tick = 0;
    std::function<void()> m_changed;
};

// The 44-point progress ring: a faint full circle, the arc of the share done from twelve o'clock
// clockwise, and the block's symbol in the middle.
class PomodoroRing : public QWidget {
public:
    struct Look {
        double progress = 0;
        QColor tint;
        QString symbol;
        friend bool operator==(const Look&, const Look&) = default;
    };

    explicit PomodoroRing(QWidget* parent = nullptr);

    const Look& look() const { return m_look; }
    void setLook(const Look& look);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Look m_look;
};

// The pomodoro widget's settings page. Built once; every change of the timer (and each second of a
// running block) updates its controls in place, values set without firing their handlers, so an
// edited spin box keeps its focus and caret while the clock runs.
class PomodoroSettingsPane : public QWidget {
public:
    PomodoroSettingsPane(SettingsModel& model, Pomodoro& pomodoro, QWidget* parent = nullptr);

    // The page as the widgets tab's page table makes it, over the shared timer.
    static QWidget* make(SettingsModel& model);

    static QString symbol(PomodoroPreset preset);
    static QString minuteText(int minutes);
    // The line under the clock, from the timer's state now.
    static QString statusLine(const Pomodoro& pomodoro);

    // Reads the timer again into every control.
    void refresh();

    PomodoroSettingsModel* live() const { return m_live; }
    PomodoroRing* ring() const { return m_ring; }
    KitLabel* clockLabel() const { return m_clock; }
    KitLabel* statusLabel() const { return m_status; }
    PillButton* mainButton() const { return m_main; }
    PillButton* skipButton() const { return m_skip; }
    PillButton* resetButton() const { return m_reset; }
    const std::vector<Chip*>& chips() const { return m_chips; }
    QWidget* customRow() const { return m_customRow; }
    QSpinBox* customStepper() const { return m_custom; }
    QSpinBox* shortStepper() const { return m_short; }
    QSpinBox* longStepper() const { return m_long; }
    QSpinBox* intervalStepper() const { return m_interval; }
    RowToggle* autoBreakToggle() const { return m_autoBreak; }
    RowToggle* autoFocusToggle() const { return m_autoFocus; }
    StatTile* todayTile() const { return m_today; }
    StatTile* totalTile() const { return m_total; }
    PillButton* soundButton() const { return m_sound; }

private:
    QSpinBox* stepper(int low, int high, int step, bool minutes, std::function<void(PomodoroFile&, int)> write);

    SettingsModel& m_model;
    Pomodoro& m_pomodoro;
    PomodoroSettingsModel* m_live;
    PomodoroRing* m_ring;
    KitLabel* m_clock;
    KitLabel* m_status;
    PillButton* m_main;
    PillButton* m_skip;
    PillButton* m_reset;
    std::vector<Chip*> m_chips;
    QWidget* m_customDivider;
    QWidget* m_customRow;
    QSpinBox* m_custom;
    QSpinBox* m_short;
    QSpinBox* m_long;
    QSpinBox* m_interval;
    RowToggle* m_autoBreak;
    RowToggle* m_autoFocus;
    StatTile* m_today;
    StatTile* m_total;
    PillButton* m_sound;
};
