#include "agents/ContextGauge.h"

#include "foundation/Palette.h"
#include "foundation/WidgetCanvas.h"
#include "platform/Surface.h"
#include "platform/ViewPath.h"

#include <algorithm>
#include <numbers>

void drawContextGauge(Surface& surface, const WidgetCanvas& canvas, double x, double midY, int percent)
{
    static const QColor red(255, 69, 58);
    static const QColor orange(255, 159, 10);
    QColor level = percent >= 95 ? red : percent >= 80 ? orange : Ink::title();
    level.setAlphaF(float(std::clamp(canvas.alpha, 0.0, 1.0)));
    QColor track = Qt::white;
    track.setAlphaF(float(std::clamp(0.16 * canvas.alpha, 0.0, 1.0)));

    const double fraction = std::clamp(percent / 100.0, 0.0, 1.0);
    const RectF square = canvas.rect(RectF(x, midY - 5, 10, 10));
    const double lw = 1.5 * canvas.emphasis;
    const RectF circle = square.insetBy(lw / 2, lw / 2);
    surface.strokePath(ellipsePath(circle), Stroke { track, lw });
    if (fraction >= 0.999) {
        surface.strokePath(ellipsePath(circle), Stroke { level, lw });
    } else if (fraction > 0.01) {
        const double radius = (std::min(square.width, square.height) - lw) / 2;
        const double start = std::numbers::pi / 2;
        surface.strokePath(
            arcPath(square.center(), radius, start, start - 2 * std::numbers::pi * fraction, ArcDirection::clockwise),
            Stroke { level, lw, LineCap::round });
    }
}
