#pragma once

#include "island/NotchScreen.h"

#include <QString>

// The screen the island benchmarks measure on: a 1512 × 982 laptop panel with a 204 × 38 notch.
inline NotchScreen benchLaptopNotch()
{
    NotchScreen notch;
    notch.frame = { 0, 0, 1512, 982 };
    notch.holeScreen = { 654, 0, 204, 38 };
    notch.safeTop = 38;
    notch.menuBar = 38;
    notch.displayID = QStringLiteral("eDP-1");
    return notch;
}
