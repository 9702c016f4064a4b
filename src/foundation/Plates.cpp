#include "foundation/Plates.h"

#include "foundation/DrawOpacity.h"
#include "foundation/Palette.h"
#include "platform/Surface.h"
#include "platform/ViewPath.h"

#include <cmath>

void drawPlate(Surface& surface, const RectF& rect, double alpha, double lift)
{
    if (!(alpha > DrawCutoff::fill) || !(rect.width > 1))
        return;
    // Lift moves the alphas by a few hundredths at most: 64 steps cannot be told apart, and they let a
    // lifting plate reuse its drawings.
    double steppedLift = std::round(lift * 64) / 64;
    surface.drawCached(QStringLiteral("plate %1").arg(steppedLift), rect, 1, alpha, [&](Surface& s, double a) {
        double r = std::min(rect.height / 2, 18.0);
        s.fillPath(roundedRectPath(rect, r), whiteAt((Card::plateFill().alphaF() + 0.03 * steppedLift) * a));
        s.strokePath(roundedRectPath(rect.insetBy(0.25, 0.25), r),
            { whiteAt((Card::plateRim().alphaF() + 0.04 * steppedLift) * a), 0.5 });
    });
}

void drawTile(Surface& surface, const RectF& rect, double radius, const QColor& fill, double alpha)
{
    if (!(alpha > DrawCutoff::fill) || !(rect.width > 1))
        return;
    surface.fillPath(roundedRectPath(rect, radius), scaledAlpha(fill, alpha));
}

void drawGradientTile(
    Surface& surface, const RectF& rect, double radius, const QColor& from, const QColor& to, double alpha)
{
    if (!(alpha > DrawCutoff::fill) || !(rect.width > 1))
        return;
    QPainterPath tile = roundedRectPath(rect, radius);
    surface.save();
    surface.clip(tile);
    GradientLine diagonal = gradientLineAcross(rect, -60);
    surface.fillPath(tile,
        LinearGradient {
            diagonal.start, diagonal.end, { { 0, scaledAlpha(from, alpha) }, { 1, scaledAlpha(to, alpha) } } });
    RectF upperHalf { rect.minX(), rect.midY(), rect.width, rect.height / 2 };
    GradientLine down = gradientLineAcross(upperHalf, -90); // starts at the top edge
    surface.fillPath(roundedRectPath(upperHalf, 0),
        LinearGradient { down.start, down.end, { { 0, whiteAt(0.16 * alpha) }, { 1, whiteAt(0) } } });
    surface.restore();
    drawHairline(surface, rect, radius, alpha);
}

void drawHairline(Surface& surface, const RectF& rect, double radius, double alpha)
{
    if (!(alpha > DrawCutoff::fill))
        return;
    surface.strokePath(
        roundedRectPath(rect.insetBy(0.25, 0.25), radius), { scaledAlpha(Card::hairline(), alpha), 0.5 });
}
