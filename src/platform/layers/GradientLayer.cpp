#include "platform/layers/GradientLayer.h"

#include "platform/layers/GaussianBlur.h"

#include <QConicalGradient>
#include <QLinearGradient>
#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <vector>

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

// Larger squares add nothing visible away from the centre, where a glow is masked off anyway, and a
// square this size stays in the processor's cache while it is sampled along turned rows.
constexpr int kLargestConicSide = 512;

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

namespace {

// The colours once round the cached square, one per 1024th of a turn from +x counter-clockwise.
constexpr int kTurn = 1024;
using TurnColors = std::array<uint32_t, kTurn>;

// Every colour of a turn already scaled by every mask alpha: a masked pixel is then one lookup by its
// alpha and direction. A turning glow only rotates which colour a pixel takes, never the colours, so a
// table serves every frame of a drift. 1 MiB each; the few colour sets on screen at once are kept.
constexpr std::size_t kScaledTables = 4;

struct ScaledColors {
    TurnColors colors;
    // [turn][alpha]: along a row the direction changes slowly and the alpha quickly, so the lookups of a
    // row stay within a few neighbouring kilobytes.
    std::vector<uint32_t> table;
};

const uint32_t* scaledColorTable(const TurnColors& colors)
{
    static std::vector<ScaledColors> tables; // most recently used first
    auto it = std::find_if(tables.begin(), tables.end(), [&](const ScaledColors& t) { return t.colors == colors; });
    if (it == tables.end()) {
        ScaledColors made { colors, std::vector<uint32_t>(size_t(256) * kTurn) };
        for (uint32_t a = 0; a < 256; ++a)
            for (size_t i = 0; i < size_t(kTurn); ++i)
                made.table[i * 256 + a] = a == 255 ? colors[i] : a == 0 ? 0 : scaledPixel(colors[i], a);
        if (tables.size() >= kScaledTables)
            tables.pop_back();
        tables.insert(tables.begin(), std::move(made));
        return tables.front().table.data();
    }
    std::rotate(tables.begin(), it, it + 1);
    return tables.front().table.data();
}

// Where the colours are read round a cached square of a side: a ring at 0.45 of the side, one pixel
// per 1024th of a turn. Sides are whole multiples of 64, so there are few rings.
const std::array<QPoint, kTurn>& ringPixels(int side)
{
    static std::map<int, std::array<QPoint, kTurn>> rings;
    auto [it, made] = rings.try_emplace(side);
    if (made) {
        const double ring = side * 0.45;
        for (int i = 0; i < kTurn; ++i) {
            double a = 2 * std::numbers::pi * i / kTurn;
            it->second[size_t(i)] = QPoint(std::clamp(int(side / 2.0 + ring * std::cos(a)), 0, side - 1),
                std::clamp(int(side / 2.0 - ring * std::sin(a)), 0, side - 1));
        }
    }
    return it->second;
}

} // namespace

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
    TurnColors colors;
    const std::array<QPoint, kTurn>& ring = ringPixels(side);
    for (size_t i = 0; i < size_t(kTurn); ++i)
        colors[i] = reinterpret_cast<const uint32_t*>(square.constScanLine(ring[i].y()))[ring[i].x()];
    const int shift = int(std::lround(at.turn / 360 * kTurn));

    // The pixels whose centres lie in the layer: its content is clipped to its bounds.
    const QRectF pixelBounds = toPixels.mapRect(QRectF(b.x, b.y, b.width, b.height));
    const int firstX = int(std::ceil(pixelBounds.left() - 0.5)), endX = int(std::floor(pixelBounds.right() - 0.5)) + 1;
    const int firstY = int(std::ceil(pixelBounds.top() - 0.5)), endY = int(std::floor(pixelBounds.bottom() - 0.5)) + 1;
    struct Run {
        int y, left, end;
    };
    std::vector<Run> runs;
    size_t pixels = 0;
    for (const QRect& r : coverage) {
        const QRect span = r & target.rect();
        for (int y = span.top(); y <= span.bottom(); ++y)
            runs.push_back({ y, span.left(), span.right() + 1 });
        pixels += size_t(std::max(0, span.width())) * size_t(std::max(0, span.height()));
    }

    // Directions depend only on where the layer sits, so a drift costs one table lookup per pixel.
    const int width = target.width();
    if (m_directions.toPixels != toPixels || m_directions.size != target.size() || m_directions.center != at.center) {
        m_directions
            = { toPixels, target.size(), at.center, std::vector<uint16_t>(size_t(width) * size_t(target.height())) };
        const QTransform toLayer = toPixels.inverted();
        runInParts(int(runs.size()), pixels, [&](int firstRun, int endRun) {
            for (int i = firstRun; i < endRun; ++i) {
                const Run& run = runs[size_t(i)];
                uint16_t* out = m_directions.turns.data() + size_t(run.y) * size_t(width);
                for (int x = run.left; x < run.end; ++x) {
                    QPointF p = toLayer.map(QPointF(x + 0.5, run.y + 0.5)) - at.center;
                    double a = std::atan2(p.y(), p.x());
                    out[x] = uint16_t(int(std::lround(a / (2 * std::numbers::pi) * kTurn)) & (kTurn - 1));
                }
            }
        });
    }

    // Every pixel of the coverage is written, the empty ones with 0, so the target needs no clearing.
    uchar* bits = target.bits(); // detaches once, here, rather than in every part
    const qsizetype targetStride = target.bytesPerLine();
    const uint16_t* turns = m_directions.turns.data();
    const uint32_t* scaled = scaledColorTable(colors);
    auto drawRuns = [&](int firstRun, int endRun) {
        for (int i = firstRun; i < endRun; ++i) {
            const Run& run = runs[size_t(i)];
            const int y = run.y;
            auto* out = reinterpret_cast<uint32_t*>(bits + y * targetStride);
            const int x0 = std::clamp(firstX, run.left, run.end);
            const int x1 = std::clamp(endX, x0, run.end);
            if (y < firstY || y >= endY || x0 == x1) {
                std::fill(out + run.left, out + run.end, 0u);
                continue;
            }
            std::fill(out + run.left, out + x0, 0u);
            std::fill(out + x1, out + run.end, 0u);
            const uchar* alpha = mask.constScanLine(y);
            const uint16_t* direction = turns + size_t(y) * size_t(width);
            for (int x = x0; x < x1; ++x)
                out[x] = scaled[uint32_t((direction[x] - shift) & (kTurn - 1)) * 256 + alpha[x]];
        }
    };
    runInParts(int(runs.size()), pixels, drawRuns);
    return true;
}

} // namespace layers
