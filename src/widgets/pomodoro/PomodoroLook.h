#pragma once

#include "foundation/SystemFont.h"
#include "widgets/pomodoro/Pomodoro.h"

#include <QColor>
#include <QFont>
#include <QString>

// What the pomodoro widget's ear and faces share: colours, fonts and texts read from the timer.
namespace PomodoroLook {

// The break colour during a break, the focus colour otherwise.
QColor phaseColor(const Pomodoro& timer);
// "%d 分钟" for the focus minutes, in the interface language.
QString minutesText(const Pomodoro& timer);
QString presetSymbol(PomodoroPreset preset);

QFont subFont(); // 11 pt regular
QFont chipFont(); // 11 pt semibold
QFont earFont(); // 12 pt medium
// The clock faces: the system font, whose digits share one advance, so a running clock does not
// jitter. There is no rounded design here.
QFont clockFont(double size, FontWeight weight);

}
