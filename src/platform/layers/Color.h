/*
 * A plain colour value with factories and QColor conversion; components are stored as given and
 * limited only on the way to QColor.
 */
#pragma once

#include <QColor>
#include <algorithm>

namespace layers {

// An sRGB colour with straight (not premultiplied) alpha, components 0...1.
struct Color {
    // The defaults make a new colour transparent black, which clear() relies on.
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 0;

    static constexpr Color rgb(double r, double g, double b, double a = 1) { return { r, g, b, a }; }
    static constexpr Color white(double w, double a = 1) { return { w, w, w, a }; }
    static constexpr Color black(double a = 1) { return { 0, 0, 0, a }; }
    static constexpr Color clear() { return {}; }

    bool isVisible() const { return alpha > 0; }
    Color withAlpha(double a) const { return { red, green, blue, a }; }

    QColor toQColor() const
    {
        // Out-of-range components are cut to the nearest limit: an alpha of 1.3 becomes 1.
        auto c = [](double v) { return std::clamp(v, 0.0, 1.0); };
        return QColor::fromRgbF(float(c(red)), float(c(green)), float(c(blue)), float(c(alpha)));
    }
    static Color fromQColor(const QColor& q) { return { q.redF(), q.greenF(), q.blueF(), q.alphaF() }; }

    // Exact and component-wise, so clear() and white(1, 0) differ though neither is visible.
    bool operator==(const Color&) const = default;
};

} // namespace layers
