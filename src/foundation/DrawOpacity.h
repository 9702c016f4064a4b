#pragma once

#include <QColor>
#include <algorithm>
#include <cmath>

// Below these opacities the drawing helpers draw nothing at all: fills, tiles and text at 0.01 or
// less, images, symbols, badges and bars at 0.02 or less. A fading widget then costs nothing in its
// last frames.
namespace DrawCutoff {
inline constexpr double fill = 0.01;
inline constexpr double image = 0.02;
}

// The colour with its alpha multiplied by factor (kept within 0…1).
inline QColor scaledAlpha(const QColor& color, double factor)
{
    QColor c = color;
    double a = c.alphaF() * factor;
    c.setAlphaF(float(std::isfinite(a) ? std::clamp(a, 0.0, 1.0) : 0.0));
    return c;
}

// The colour with its alpha replaced (kept within 0…1).
inline QColor replacedAlpha(const QColor& color, double alpha)
{
    QColor c = color;
    c.setAlphaF(float(std::isfinite(alpha) ? std::clamp(alpha, 0.0, 1.0) : 0.0));
    return c;
}

inline QColor whiteAt(double alpha)
{
    return replacedAlpha(Qt::white, alpha);
}
inline QColor blackAt(double alpha)
{
    return replacedAlpha(Qt::black, alpha);
}
