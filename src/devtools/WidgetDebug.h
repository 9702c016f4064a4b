#pragma once

#include <QStringList>

class IslandController;

// Drives single widgets from a test script: clicks into a laid-out widget, to-dos, sticky notes, the
// pomodoro, notes, the launcher, Shortcuts, the photo wall and the weather place, and reports the
// keyboard focus and the mirror's camera. Findings go to the input log. The words follow "widget"; an
// empty list does nothing. Main thread.
void widgetDebug(IslandController& c, const QStringList& words);
