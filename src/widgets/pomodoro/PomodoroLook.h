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
// A preset's name and its focus minutes ("专注 · 25 分钟"), shortened where a language's words would not
// fit the pomodoro's caption ("Focus · 25 min").
QString presetCaption(const QString& name, const Pomodoro& timer);
QString presetSymbol(PomodoroPreset preset);

QFont subFont(); // 11 pt regular
QFont chipFont(); // 11 pt semibold
QFont earFont(); // 12 pt medium
// The clock faces: the system font, whose digits share one advance, so a running clock does not
// jitter. There is no rounded design here.
QFont clockFont(double size, FontWeight weight);

}
