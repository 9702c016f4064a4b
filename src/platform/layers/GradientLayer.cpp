#include "platform/layers/GradientLayer.h"

#include <QConicalGradient>
#include <QLinearGradient>
#include <QPainter>
#include <cmath>
#include <numbers>

namespace layers {

namespace {

QGradientStops stopsFor(const GradientProperties& g, bool reversed)
{
    QGradientStops stops;
    size_t n = g.colors.size();
    bool useLocations = g.locations.size() == n;
    for (size_t i = 0; useLocations && i < n; ++i)
        if (!std::isfinite(g.locations[i]) || (i > 0 && g.locations[i] < g.locations[i - 1]))
            useLocations = false;
    for (size_t i = 0; i < n; ++i) {
        double at = useLocations ? std::clamp(g.locations[i], 0.0, 1.0) : (n > 1 ? double(i) / double(n - 1) : 0);
        stops.append({ reversed ? 1 - at : at, g.colors[i].toQColor() });
    }
    if (reversed)
        std::reverse(stops.begin(), stops.end());
    return stops;
}

} // namespace

std::shared_ptr<GradientLayer> GradientLayer::create()
{
    return std::shared_ptr<GradientLayer>(new GradientLayer);
}

void GradientLayer::setType(GradientType type)
{
    change(KeyPath::Unknown, [&](LayerProperties& p) { p.gradient.type = type; });
}

void GradientLayer::setColors(const ColorList& colors)
{
    if (isUsable(AnimValue(colors)))
        change(KeyPath::Colors, [&](LayerProperties& p) { p.gradient.colors = colors; });
}

void GradientLayer::setLocations(const NumberList& locations)
{
    change(KeyPath::Locations, [&](LayerProperties& p) { p.gradient.locations = locations; });
}

void GradientLayer::setStartPoint(PointF point)
{
    if (std::isfinite(point.x) && std::isfinite(point.y))
        change(KeyPath::StartPoint, [&](LayerProperties& p) { p.gradient.startPoint = point; });
}

void GradientLayer::setEndPoint(PointF point)
{
    if (std::isfinite(point.x) && std::isfinite(point.y))
        change(KeyPath::EndPoint, [&](LayerProperties& p) { p.gradient.endPoint = point; });
}

int GradientLayer::contentPieces(const LayerProperties& p) const
{
    return p.gradient.colors.empty() ? 0 : 1;
}

void GradientLayer::drawContent(QPainter& painter, const LayerProperties& p, double) const
{
    const GradientProperties& g = p.gradient;
    if (g.colors.empty())
        return;
    const RectF b = p.bounds.standardized();
    if (b.isEmpty())
        return;
    auto unit = [&](PointF u) { return QPointF(b.x + u.x * b.width, b.y + u.y * b.height); };
    QPointF start = unit(g.startPoint), end = unit(g.endPoint);
    QRectF area(b.x, b.y, b.width, b.height);

    if (g.colors.size() == 1) {
        painter.fillRect(area, g.colors.front().toQColor());
        return;
    }
    if (g.type == GradientType::Axial) {
        QLinearGradient gradient(start, end);
        gradient.setStops(stopsFor(g, false));
        painter.fillRect(area, gradient);
        return;
    }
    // Qt measures conical angles as if y pointed down in the painter's logical space; this space is y
    // up, so its angles run clockwise here. Negating the start angle and reversing the stops gives the
    // counter-clockwise run described above.
    QPointF dir = end - start;
    double angle = (dir.x() == 0 && dir.y() == 0) ? 0 : std::atan2(dir.y(), dir.x()) * 180 / std::numbers::pi;
    QConicalGradient gradient(start, -angle);
    gradient.setStops(stopsFor(g, true));
    painter.fillRect(area, gradient);
}

} // namespace layers
