#pragma once

#include "foundation/Geometry.h"

#include <QPointer>
#include <QScreen>
#include <QString>

// A screen that carries an island, as the shell hands it over. Every screen gets a synthetic notch on
// Linux. `frame` is the screen's geometry in Qt's global coordinates (points, origin top-left, y down);
// `holeScreen` is the hole in the same coordinates.
struct NotchScreen {
    QPointer<QScreen> screen;
    RectF frame;
    RectF holeScreen;
    double safeTop = 0;
    double menuBar = 0;
    double scale = 1;
    bool isVirtual = true;
    // The identifier per-display settings are keyed by (RuntimePrefs::displayID of the screen).
    QString displayID;
};
