#include "foundation/Plates.h"

#include "foundation/DrawOpacity.h"
#include "foundation/Palette.h"
#include "platform/Surface.h"
#include "platform/ViewPath.h"

void drawPlate(Surface& surface, const RectF& rect, double alpha, double lift)
{
    if (!(alpha > DrawCutoff::fill) || !(rect.width > 1))
        return;
    double r = std::min(rect.height / 2, 18.0);
    surface.fillPath(roundedRectPath(rect, r), whiteAt((Card::plateFill().alphaF() + 0.03 * lift) * alpha));
    surface.strokePath(roundedRectPath(rect.insetBy(0.25, 0.25), r),
        { whiteAt((Card::plateRim().alphaF() + 0.04 * lift) * alpha), 0.5 });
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
