#include "widgets/RingGauge.h"

#include "foundation/DrawOpacity.h"
#include "foundation/Palette.h"
#include "foundation/WidgetCanvas.h"
#include "platform/Surface.h"
#include "platform/ViewPath.h"

#include <QString>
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
    const double f = fraction && *fraction > 0.001 ? std::min(*fraction, 1.0) : 0.0;
    // Stroking a thick antialiased arc costs far more than drawing its picture: the ring is kept as an
    // image per size, line width, level and colour, and only redrawn when one of them changes.
    const QString key = QStringLiteral("ring:%1:%2:%3")
                            .arg(QString::number(width, 'g', 6), QString::number(f, 'g', 6))
                            .arg(color.rgba());
    surface.drawCached(key, { c.x - r, c.y - r, 2 * r, 2 * r }, width, canvas.alpha,
        [c, r, width, f, color](Surface& target, double opacity) {
            target.strokePath(ellipsePath({ c.x - r, c.y - r, 2 * r, 2 * r }),
                Stroke { scaledAlpha(DS::track(), opacity), width, LineCap::butt });
            if (!(f > 0))
                return;
            const double top = std::numbers::pi / 2;
            target.strokePath(arcPath(c, r, top, top - f * 2 * std::numbers::pi, ArcDirection::clockwise),
                Stroke { scaledAlpha(color, opacity), width, LineCap::round });
        });
}
