#pragma once

class QWidget;

// On a page that scrolls, a turn of the wheel over a slider, a combo box or a spin box scrolls the
// page: the control takes the wheel only while it has the keyboard focus (a click or Tab gives it),
// and a turn of the wheel never gives it the focus. Installed once on a window; every page in it,
// made now or later, follows.
namespace WheelGuard {

void install(QWidget* window);

}
