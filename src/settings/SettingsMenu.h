#pragma once

#include <QString>

class QMenuBar;
class SettingsController;

// The settings window's menu bar: the application menu ("tarnlight": About, Settings…, Hide, Quit), Edit
// and Window. Titles are looked up while it is built, so a bar built before a language change keeps the
// old language until it is built again.
namespace SettingsMenu {

// Fills an empty bar; the bar's window is the one Hide, Minimize and Close act on.
void make(QMenuBar* bar, SettingsController* target);

// The focus widget's slot of that name ("undo", "cut", "copy", "paste", "selectAll") when it has one;
// nothing otherwise.
void sendToFocus(const char* slot);

}
