#pragma once

#include "island/SystemLevels.h"
#include "island/Tween.h"

#include <QString>
#include <algorithm>
#include <cmath>

// The rubber-band stretch beyond an end of the level display's track, in points.
struct OverflowSpring {
    double value = 0;
    double velocity = 0;
    double target = 0;

    bool operator==(const OverflowSpring&) const = default;
};

// The level display under the island: what it shows and its motion. A value record the island keeps;
// the display's own code changes it.
struct LevelHUD {
    LevelKind kind = LevelKind::volume;
    // 0 … 1.
    double target = 0;
    // Never set for brightness.
    bool muted = false;
    Tween presence;
    Tween fill;
    // Island time from which the display fades out.
    double until = 0;
    OverflowSpring overflow;
    // The stretched end: −1 low, +1 high, 0 none.
    int region = 0;
    bool dragging = false;
    Tween heat;

    bool silent() const { return muted || !(target > 0.001); }

    QString symbolName() const
    {
        if (kind == LevelKind::brightness)
            return target > 0.001 ? QStringLiteral("sun.max.fill") : QStringLiteral("sun.min.fill");
        if (silent())
            return QStringLiteral("speaker.slash.fill");
        if (target < 0.33)
            return QStringLiteral("speaker.wave.1.fill");
        if (target < 0.66)
            return QStringLiteral("speaker.wave.2.fill");
        return QStringLiteral("speaker.wave.3.fill");
    }
    QString leftSymbol() const
    {
        if (kind == LevelKind::brightness)
            return QStringLiteral("sun.min.fill");
        return silent() ? QStringLiteral("speaker.slash.fill") : QStringLiteral("speaker.wave.1.fill");
    }
    QString rightSymbol() const
    {
        return kind == LevelKind::brightness ? QStringLiteral("sun.max.fill") : QStringLiteral("speaker.wave.3.fill");
    }
    // Whole percent, halves away from zero; 0 while muted.
    int displayValue() const
    {
        if (muted && kind == LevelKind::volume)
            return 0;
        double t = target > 0 ? std::min(target, 1.0) : 0;
        return int(std::lround(t * 100));
    }

    bool operator==(const LevelHUD&) const = default;
};
