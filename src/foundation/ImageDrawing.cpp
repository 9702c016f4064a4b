/*
 * Places bitmaps in view rectangles: pictures fill theirs and are clipped, icons are stretched to
 * theirs, and symbols are fitted inside. Icons and symbols come from their caches first, and the
 * Surface does the drawing. Clip and shadow are set between save and restore so they do not reach
 * later drawing.
 */
#include "foundation/ImageDrawing.h"

#include "foundation/DrawOpacity.h"
#include "foundation/IconCache.h"
#include "foundation/SymbolCache.h"
#include "platform/Surface.h"
#include "platform/ViewPath.h"

namespace {

// Image sizes in points: a 2× bitmap counts half its pixels.
SizeF pointSize(const QImage& image)
{
    QSizeF s = image.deviceIndependentSize();
    return { s.width(), s.height() };
}

}

void drawRoundedImage(Surface& surface, const QImage& image, const RectF& rect, double radius, double alpha)
{
    // The negated comparisons also turn away NaN, which a plain "<=" would let through.
    if (!(alpha > DrawCutoff::image) || !(rect.width > 2) || image.isNull())
        return;
    SizeF size = pointSize(image);
    // The larger ratio covers the rectangle: a 100 by 50 image in 40 by 40 scales by 0.8 to 80 by
    // 40 and loses 20 points on each side.
    double scale = std::max(rect.width / std::max(size.width, 1.0), rect.height / std::max(size.height, 1.0));
    double w = size.width * scale, h = size.height * scale;
    surface.save();
    surface.clip(roundedRectPath(rect, radius));
    surface.drawImage(image, { rect.midX() - w / 2, rect.midY() - h / 2, w, h }, alpha);
    surface.restore();
}

void drawAppIcon(Surface& surface, const QImage& icon, const RectF& rect, double alpha, IconShadow shadow)
{
    if (icon.isNull() || !(alpha > DrawCutoff::image) || !(rect.width > 2))
        return;
    QImage sized = IconCache::image(icon, rect.width);
    surface.save();
    // With y up, the negative offset drops the shadow. An icon 50 wide gets 4 and -1.5.
    if (shadow == IconShadow::drop)
        surface.setShadow(Shadow {
            blackAt(0.35 * alpha), std::max(1.0, 0.08 * rect.width), { 0, -std::max(0.5, 0.03 * rect.width) } });
    surface.drawImage(sized, rect, alpha);
    surface.restore();
}

void drawSymbol(
    Surface& surface, const QString& name, const RectF& rect, const QColor& color, double alpha, FontWeight weight)
{
    if (!(alpha > DrawCutoff::image) || !(rect.width > 2))
        return;
    auto image = SymbolCache::image(name, rect.height, weight, color);
    if (!image)
        return;
    SizeF size = pointSize(*image);
    // The smaller ratio keeps the whole symbol visible.
    double scale = std::min(rect.width / std::max(size.width, 1.0), rect.height / std::max(size.height, 1.0));
    double w = size.width * scale, h = size.height * scale;
    surface.drawImage(*image, { rect.midX() - w / 2, rect.midY() - h / 2, w, h }, alpha);
}
