#include "platform/layers/GradientLayer.h"

#include <QConicalGradient>
#include <QLinearGradient>
#include <QPainter>
#include <QRegion>
#include <algorithm>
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
    if (model().gradient.type == type)
        return;
    change(KeyPath::Unknown, [&](LayerProperties& p) { p.gradient.type = type; });
}

void GradientLayer::setColors(const ColorList& colors)
{
    if (model().gradient.colors == colors)
        return;
    if (isUsable(AnimValue(colors)))
        change(KeyPath::Colors, [&](LayerProperties& p) { p.gradient.colors = colors; });
}

void GradientLayer::setLocations(const NumberList& locations)
{
    if (model().gradient.locations == locations)
        return;
    change(KeyPath::Locations, [&](LayerProperties& p) { p.gradient.locations = locations; });
}

void GradientLayer::setStartPoint(PointF point)
{
    if (model().gradient.startPoint == point)
        return;
    if (std::isfinite(point.x) && std::isfinite(point.y))
        change(KeyPath::StartPoint, [&](LayerProperties& p) { p.gradient.startPoint = point; });
}

void GradientLayer::setEndPoint(PointF point)
{
    if (model().gradient.endPoint == point)
        return;
    if (std::isfinite(point.x) && std::isfinite(point.y))
        change(KeyPath::EndPoint, [&](LayerProperties& p) { p.gradient.endPoint = point; });
}

int GradientLayer::contentPieces(const LayerProperties& p) const
{
    return p.gradient.colors.empty() ? 0 : 1;
}

namespace {

// A conic gradient looks the same at every size: only its colours and its turn matter. So each colour
// set is rendered once, as a square whose centre is the gradient's centre and whose colours begin at
// +x, and every frame draws that square turned by the drift angle and stretched over the layer.
struct ConicKey {
    ColorList colors;
    NumberList locations;
    int side = 0;

    bool operator==(const ConicKey&) const = default;
};

struct ConicImage {
    ConicKey key;
    QImage image;
};

// Larger squares add nothing visible away from the centre, where a glow is masked off anyway.
constexpr int kLargestConicSide = 1024;

std::vector<ConicImage>& conicImages()
{
    static std::vector<ConicImage> images;
    return images;
}

// The side of the cached square for a gradient that must cover `radius` device pixels around its centre.
int conicSide(double radius)
{
    int side = int(std::ceil(2 * std::max(radius, 1.0) / 64)) * 64;
    return std::clamp(side, 64, kLargestConicSide);
}

void fillConic(QPainter& painter, const GradientProperties& g, QPointF start, QPointF end, const QRectF& area);

const QImage& conicImage(const GradientProperties& g, int side)
{
    std::vector<ConicImage>& images = conicImages();
    auto it = std::find_if(images.begin(), images.end(), [&](const ConicImage& c) {
        return c.key.side == side && c.key.colors == g.colors && c.key.locations == g.locations;
    });
    if (it != images.end()) {
        std::rotate(images.begin(), it, it + 1);
        return images.front().image;
    }
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        // The square's own y-up space, centred: the same drawing as an uncached layer, turned to +x.
        painter.setTransform(QTransform(1, 0, 0, -1, side / 2.0, side / 2.0));
        double half = side / 2.0;
        fillConic(painter, g, QPointF(0, 0), QPointF(1, 0), QRectF(-half, -half, side, side));
    }
    images.insert(images.begin(), ConicImage { { g.colors, g.locations, side }, std::move(image) });
    qsizetype bytes = 0;
    for (size_t i = 0; i < images.size(); ++i) {
        bytes += images[i].image.sizeInBytes();
        if (i > 0 && bytes > GradientLayer::conicCacheBudget) {
            images.resize(i);
            break;
        }
    }
    return images.front().image;
}

void fillConic(QPainter& painter, const GradientProperties& g, QPointF start, QPointF end, const QRectF& area)
{
    // Qt measures conical angles as if y pointed down in the painter's logical space; this space is y
    // up, so its angles run clockwise here. Negating the start angle and reversing the stops gives the
    // counter-clockwise run described above.
    QPointF dir = end - start;
    double angle = (dir.x() == 0 && dir.y() == 0) ? 0 : std::atan2(dir.y(), dir.x()) * 180 / std::numbers::pi;
    QConicalGradient gradient(start, -angle);
    gradient.setStops(stopsFor(g, true));
    painter.fillRect(area, gradient);
}

struct ConicPlacement {
    QPointF center; // layer coordinates
    double turn = 0; // degrees, counter-clockwise in the layer's y-up space
    double radius = 0; // layer units from the centre to the farthest corner
};

ConicPlacement placeConic(const GradientProperties& g, const RectF& b)
{
    auto unit = [&](PointF u) { return QPointF(b.x + u.x * b.width, b.y + u.y * b.height); };
    QPointF start = unit(g.startPoint), dir = unit(g.endPoint) - start;
    double turn = (dir.x() == 0 && dir.y() == 0) ? 0 : std::atan2(dir.y(), dir.x()) * 180 / std::numbers::pi;
    double radius = 0;
    for (QPointF corner : { QPointF(b.x, b.y), QPointF(b.x + b.width, b.y), QPointF(b.x, b.y + b.height),
             QPointF(b.x + b.width, b.y + b.height) })
        radius = std::max(radius, std::hypot(corner.x() - start.x(), corner.y() - start.y()));
    return { start, turn, radius + 1 };
}

// Maps the cached square's pixels (row 0 at the top) onto the layer's coordinates.
QTransform squareToLayer(const ConicPlacement& at, int side)
{
    double s = at.radius / (side / 2.0);
    return QTransform::fromTranslate(-side / 2.0, -side / 2.0) * QTransform::fromScale(s, -s)
        * QTransform().rotate(at.turn) * QTransform::fromTranslate(at.center.x(), at.center.y());
}

double deviceScale(const QTransform& t)
{
    return std::sqrt(std::fabs(t.determinant()));
}

// One premultiplied pixel scaled by an alpha of 0...255, rounded.
inline uint32_t scaledPixel(uint32_t pixel, uint32_t alpha)
{
    uint32_t rb = (pixel & 0x00ff00ff) * alpha + 0x00800080;
    uint32_t ag = ((pixel >> 8) & 0x00ff00ff) * alpha + 0x00800080;
    rb = ((rb + ((rb >> 8) & 0x00ff00ff)) >> 8) & 0x00ff00ff;
    ag = (ag + ((ag >> 8) & 0x00ff00ff)) & 0xff00ff00;
    return rb | ag;
}

} // namespace

qsizetype GradientLayer::conicCacheBytes()
{
    qsizetype bytes = 0;
    for (const ConicImage& c : conicImages())
        bytes += c.image.sizeInBytes();
    return bytes;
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
    ConicPlacement at = placeConic(g, b);
    const QTransform device = painter.deviceTransform();
    if (!device.isInvertible()) {
        fillConic(painter, g, start, end, area);
        return;
    }
    int side = conicSide(at.radius * deviceScale(device));
    const QImage& square = conicImage(g, side);
    painter.save();
    painter.setClipRect(area, Qt::IntersectClip);
    painter.setTransform(squareToLayer(at, side), true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QPointF(0, 0), square);
    painter.restore();
}

bool GradientLayer::drawContentMasked(QImage& target, const QImage& mask, const QRegion& coverage,
    const QTransform& toPixels, const LayerProperties& p) const
{
    const GradientProperties& g = p.gradient;
    const RectF b = p.bounds.standardized();
    // Only an upright conic gradient: its bounds are a pixel rectangle, and each pixel is a lookup.
    if (g.type != GradientType::Conic || g.colors.size() < 2 || b.isEmpty() || toPixels.m12() != 0
        || toPixels.m21() != 0 || !toPixels.isInvertible() || target.size() != mask.size()
        || target.format() != QImage::Format_ARGB32_Premultiplied || mask.format() != QImage::Format_Alpha8)
        return false;
    ConicPlacement at = placeConic(g, b);
    int side = conicSide(at.radius * deviceScale(toPixels));
    const QImage& square = conicImage(g, side);
    // From a target pixel to a pixel of the square, stepped in 16.16 fixed point along each row.
    const QTransform toSquare = (squareToLayer(at, side) * toPixels).inverted();
    const QRect inside = toPixels.mapRect(QRectF(b.x, b.y, b.width, b.height)).toAlignedRect() & target.rect();
    const auto fixed = [](double v) { return int64_t(std::llround(v * 65536)); };
    const int64_t du = fixed(toSquare.m11()), dv = fixed(toSquare.m12());
    const int64_t limit = int64_t(side - 1) << 16;
    const auto* texels = reinterpret_cast<const uint32_t*>(square.constBits());
    const qsizetype stride = square.bytesPerLine() / 4;
    const QRectF pixelBounds = toPixels.mapRect(QRectF(b.x, b.y, b.width, b.height));
    for (const QRect& r : coverage) {
        const QRect span = r & inside;
        for (int y = span.top(); y <= span.bottom(); ++y) {
            // Pixel centres inside the layer only; its content is clipped to the bounds.
            if (y + 0.5 < pixelBounds.top() || y + 0.5 > pixelBounds.bottom())
                continue;
            const uchar* alpha = mask.constScanLine(y);
            auto* out = reinterpret_cast<uint32_t*>(target.scanLine(y));
            QPointF first = toSquare.map(QPointF(span.left() + 0.5, y + 0.5));
            int64_t u = fixed(first.x()), v = fixed(first.y());
            for (int x = span.left(); x <= span.right(); ++x, u += du, v += dv) {
                uint32_t a = alpha[x];
                if (a == 0 || x + 0.5 < pixelBounds.left() || x + 0.5 > pixelBounds.right())
                    continue;
                int64_t cu = std::clamp<int64_t>(u, 0, limit) >> 16, cv = std::clamp<int64_t>(v, 0, limit) >> 16;
                uint32_t texel = texels[cv * stride + cu];
                out[x] = a == 255 ? texel : scaledPixel(texel, a);
            }
        }
    }
    return true;
}

} // namespace layers
