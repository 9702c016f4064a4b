/*
 * Picks the material, rim light and shadow for a background and style, and supplies the paths and
 * gradient colours for painting such shapes. PreviewLook::of decides the look, and fill turns its
 * material into a colour. The path builders share one clockwise walk round the rectangle and
 * differ in how they bend the corners. The colours of glowStops have the ascending form that
 * clockwiseGradient expects.
 */
#include "settings/PreviewLook.h"

#include "foundation/IslandPrefs.h"
#include "foundation/Prefs.h"

#include <algorithm>

namespace {

double styleRim(IslandStyle style)
{
    switch (style) {
    case IslandStyle::classic:
        return 0;
    case IslandStyle::frosted:
        return 0.1;
    case IslandStyle::glass:
        return 0.26;
    case IslandStyle::ios:
        return 0.16;
    }
    return 0;
}

} // namespace

// Shadow and rim come from the style first, then the background chooses the material and may
// replace the rim. The shadow therefore depends on the style alone.
PreviewLook PreviewLook::of(const QString& background, IslandStyle style)
{
    PreviewLook look;
    // The styles that draw a drop shadow in the island.
    look.shadow = style == IslandStyle::glass || style == IslandStyle::ios;
    look.rim = styleRim(style);
    using Background = IslandPrefs::Background;
    // An unrecognised background falls back to classic here, so the switch needs no error case.
    switch (IslandPrefs::backgroundFromRawValue(background).value_or(Background::classic)) {
    case Background::classic:
        // Only the classic background lets the style choose the material; the classic and ios
        // styles get none.
        look.material = style == IslandStyle::frosted ? Material::regular
            : style == IslandStyle::glass             ? Material::thin
                                                      : Material::none;
        break;
    case Background::black:
        look.material = Material::none;
        break;
    case Background::blur:
        look.material = Material::regular;
        break;
    case Background::liquid:
    case Background::simulatedLiquid:
        look.material = Material::thin;
        // Overrides the rim set from the style above, so this must stay after that assignment.
        look.rim = 0.54;
        break;
    }
    return look;
}

// Thinner materials are slightly lighter and let more through, with alpha falling from 0.82 to
// 0.58 to 0.36.
QColor PreviewLook::fill(Material material)
{
    switch (material) {
    case Material::none:
        return Qt::transparent;
    case Material::regular:
        return QColor::fromRgbF(0.16f, 0.16f, 0.18f, 0.82f);
    case Material::thin:
        return QColor::fromRgbF(0.22f, 0.22f, 0.25f, 0.58f);
    case Material::ultraThin:
        return QColor::fromRgbF(0.26f, 0.26f, 0.29f, 0.36f);
    }
    return Qt::transparent;
}

namespace PreviewDrawing {

QPainterPath roundedPath(const QRectF& r, double topLeft, double topRight, double bottomRight, double bottomLeft)
{
    // Half the shorter side keeps neighbouring corners from overlapping: a 100 by 40 rectangle
    // allows at most 20. The outer max keeps the limit at zero for a negative size, since
    // std::clamp needs ordered bounds.
    const double most = std::max(0.0, std::min(r.width(), r.height()) / 2);
    const auto c = [most](double radius) { return std::clamp(radius, 0.0, most); };
    const double tl = c(topLeft), tr = c(topRight), br = c(bottomRight), bl = c(bottomLeft);
    QPainterPath path;
    path.moveTo(r.left() + tl, r.top());
    path.lineTo(r.right() - tr, r.top());
    // Qt measures arc angles anticlockwise from 3 o'clock, so 90 starts at the top and a sweep of
    // -90 runs clockwise. The arc begins where the line ended; with radius zero that line already
    // reached the corner.
    if (tr > 0)
        path.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
    path.lineTo(r.right(), r.bottom() - br);
    if (br > 0)
        path.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(r.left() + bl, r.bottom());
    if (bl > 0)
        path.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(r.left(), r.top() + tl);
    if (tl > 0)
        path.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
    path.closeSubpath();
    return path;
}

QPainterPath continuousPath(const QRectF& r, double topLeft, double topRight, double bottomRight, double bottomLeft)
{
    // A bend of radius r spans 1.28 r of each edge; its two handles lie 0.36 of that from the corner.
    // Beside a circular arc (which spans r with handles 0.45 r from the corner) the curvature grows
    // gradually, which is what the eye reads as a continuous corner.
    constexpr double spread = 1.28;
    constexpr double handle = 0.36;
    const double most = std::max(0.0, std::min(r.width(), r.height()) / 2);
    // The limit applies to the widened span, not the radius. In a 100 by 40 rectangle, radius 10
    // spans 12.8, while each radius from 15.625 up spans 20 and gives the same bend.
    const auto span = [most](double radius) { return std::min(std::max(radius, 0.0) * spread, most); };
    const double tl = span(topLeft), tr = span(topRight), br = span(bottomRight), bl = span(bottomLeft);
    QPainterPath path;
    path.moveTo(r.left() + tl, r.top());
    path.lineTo(r.right() - tr, r.top());
    // Both handles lie on the edges themselves, so the curve leaves and meets the straight lines
    // without a kink.
    if (tr > 0)
        path.cubicTo(QPointF(r.right() - tr * handle, r.top()), QPointF(r.right(), r.top() + tr * handle),
            QPointF(r.right(), r.top() + tr));
    path.lineTo(r.right(), r.bottom() - br);
    if (br > 0)
        path.cubicTo(QPointF(r.right(), r.bottom() - br * handle), QPointF(r.right() - br * handle, r.bottom()),
            QPointF(r.right() - br, r.bottom()));
    path.lineTo(r.left() + bl, r.bottom());
    if (bl > 0)
        path.cubicTo(QPointF(r.left() + bl * handle, r.bottom()), QPointF(r.left(), r.bottom() - bl * handle),
            QPointF(r.left(), r.bottom() - bl));
    path.lineTo(r.left(), r.top() + tl);
    if (tl > 0)
        path.cubicTo(
            QPointF(r.left(), r.top() + tl * handle), QPointF(r.left() + tl * handle, r.top()), QPointF(r.left() + tl, r.top()));
    path.closeSubpath();
    return path;
}

// The stops must come in ascending order, as Qt expects of the mirrored list too.
QConicalGradient clockwiseGradient(const QPointF& center, const QGradientStops& stops)
{
    // Qt's angle 0 is also 3 o'clock; its positions grow anticlockwise on screen.
    QConicalGradient gradient(center, 0);
    QGradientStops mirrored;
    // Walking backwards keeps the mirrored positions ascending: 0, 1/3, 2/3, 1 are read from the
    // end and become 0, 1/3, 2/3, 1 with the colours reversed.
    for (auto it = stops.rbegin(); it != stops.rend(); ++it)
        mirrored.push_back({ 1 - it->first, it->second });
    gradient.setStops(mirrored);
    return gradient;
}

// The first and last colours must stay equal, or a seam would show at 3 o'clock where the sweep
// closes.
QGradientStops glowStops()
{
    return {
        { 0.0, QColor::fromRgbF(0.62f, 0.38f, 1.0f) },
        { 1.0 / 3, QColor::fromRgbF(0.30f, 0.60f, 1.0f) },
        { 2.0 / 3, QColor::fromRgbF(0.95f, 0.45f, 0.85f) },
        { 1.0, QColor::fromRgbF(0.62f, 0.38f, 1.0f) },
    };
}

}
