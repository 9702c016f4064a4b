#include "widgets/RingGauge.h"

#include "foundation/DrawOpacity.h"
#include "foundation/Palette.h"
#include "foundation/WidgetCanvas.h"
#include "platform/Surface.h"
#include "platform/ViewPath.h"

#include <algorithm>
#include <numbers>

void drawRingGauge(Surface& surface, const WidgetCanvas& canvas, PointF center, double radius, double lineWidth,
    std::optional<double> fraction, const QColor& color)
{
    if (!(canvas.alpha > DrawCutoff::fill))
        return;
    const double s = std::min(canvas.scaleX, canvas.scaleY);
    const PointF c { canvas.originX + center.x * canvas.scaleX, canvas.topY - center.y * canvas.scaleY };
    const double r = std::max(0.0, radius * s);
    const double width = lineWidth * s;
    surface.strokePath(ellipsePath({ c.x - r, c.y - r, 2 * r, 2 * r }),
        Stroke { scaledAlpha(DS::track(), canvas.alpha), width, LineCap::butt });
    if (!fraction || !(*fraction > 0.001))
        return;
    const double f = std::min(*fraction, 1.0);
    const double top = std::numbers::pi / 2;
    surface.strokePath(arcPath(c, r, top, top - f * 2 * std::numbers::pi, ArcDirection::clockwise),
        Stroke { scaledAlpha(color, canvas.alpha), width, LineCap::round });
}
