#include "settings/kit/CardSurface.h"

#include "foundation/Palette.h"
#include "platform/layers/GaussianBlur.h"
#include "settings/kit/Brand.h"
#include "settings/kit/Underlay.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <array>
#include <cmath>
#include <map>
#include <tuple>

namespace {

using ShadowKey = std::tuple<int, int, int, int, QRgb, int>;

// Bounded: sizes come from window widths, so a resize drag would otherwise grow it without end.
constexpr std::size_t shadowLimit = 96;
// Shapes longer than this, in points, have their shadow sliced.
constexpr double sliceFrom = 1200;

std::map<ShadowKey, QImage>& shadows()
{
    static std::map<ShadowKey, QImage> cache;
    return cache;
}

int quantised(double v)
{
    return int(std::lround(v * 4));
}

} // namespace

QPainterPath roundedPath(const QRectF& rect, double radius, double inset)
{
    QPainterPath path;
    QRectF r = rect.adjusted(inset, inset, -inset, -inset);
    double rr = std::clamp(radius - inset, 0.0, std::min(r.width(), r.height()) / 2);
    path.addRoundedRect(r, rr, rr);
    return path;
}

double DropShadow::reach() const
{
    return std::ceil(radius * 1.5) + std::ceil(std::abs(dy)) + 1;
}

void DropShadow::paint(QPainter& painter, const QRectF& shape, double cornerRadius) const
{
    if (color.alpha() == 0 || shape.isEmpty())
        return;
    // The scale the pixels land at: the device's ratio, or the painter's own scale when a widget is
    // rendered into an image of another ratio (a grab at 2×), so the shadow is still blitted, not resampled.
    double scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QTransform placed = painter.deviceTransform();
    if (placed.type() <= QTransform::TxScale && placed.m11() > 0 && qFuzzyCompare(placed.m11(), placed.m22()))
        scale = placed.m11();
    double pad = std::ceil(radius * 1.5) + 1;
    // A shadow of a very long shape (a card listing thousands of rows) is one blurred image of a short
    // one, its middle stretched: away from the corners the blur is the same all along an edge. Made
    // whole it took a gigabyte and seconds of blurring.
    const double edge = 2 * pad + cornerRadius;
    const double shortSide = 2 * edge + 16;
    const bool longX = shape.width() > sliceFrom;
    const bool longY = shape.height() > sliceFrom;
    const QSizeF drawn(longX ? shortSide : shape.width(), longY ? shortSide : shape.height());
    ShadowKey key { quantised(drawn.width()), quantised(drawn.height()), quantised(cornerRadius), quantised(radius),
        color.rgba(), quantised(scale) };
    auto& cache = shadows();
    auto found = cache.find(key);
    if (found == cache.end()) {
        if (cache.size() >= shadowLimit)
            cache.clear();
        QSize pixels(
            int(std::ceil((drawn.width() + 2 * pad) * scale)), int(std::ceil((drawn.height() + 2 * pad) * scale)));
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(scale, scale);
            p.fillPath(roundedPath(QRectF(pad, pad, drawn.width(), drawn.height()), cornerRadius), color);
        }
        // The platform's shadow radius reads as twice the Gaussian's deviation.
        // Kept at ratio 1: giving a shared image another ratio copies its pixels.
        image = layers::gaussianBlurred(image, radius / 2 * scale, layers::BlurEdges::Transparent);
        image.setDevicePixelRatio(1);
        found = cache.emplace(key, std::move(image)).first;
    }
    QPointF at(shape.x() - pad, shape.y() - pad + dy);
    const QImage& image = found->second;
    if (longX || longY) {
        // Three spans across and down, the middle one stretched where the shape is long; in image
        // pixels for the source, in points for the target.
        auto spans = [&](bool stretched, double full, double imagePixels) {
            const double outer = stretched ? edge : full / 2;
            const double sourceOuter = stretched ? edge * scale : imagePixels / 2;
            return std::array<std::pair<std::pair<double, double>, std::pair<double, double>>, 3> {
                std::pair { std::pair { 0.0, outer }, std::pair { 0.0, sourceOuter } },
                std::pair {
                    std::pair { outer, full - 2 * outer }, std::pair { sourceOuter, imagePixels - 2 * sourceOuter } },
                std::pair { std::pair { full - outer, outer }, std::pair { imagePixels - sourceOuter, sourceOuter } }
            };
        };
        const auto across = spans(longX, shape.width() + 2 * pad, double(image.width()));
        const auto down = spans(longY, shape.height() + 2 * pad, double(image.height()));
        for (const auto& [x, sx] : across) {
            for (const auto& [y, sy] : down) {
                if (x.second <= 0 || y.second <= 0 || sx.second <= 0 || sy.second <= 0)
                    continue;
                painter.drawImage(QRectF(at.x() + x.first, at.y() + y.first, x.second, y.second), image,
                    QRectF(sx.first, sy.first, sx.second, sy.second));
            }
        }
        return;
    }
    // When the painter only scales by the image's own ratio, the image lands pixel for pixel: undo the
    // scale so Qt blits it instead of resampling it as a transformed texture, many times slower.
    QTransform device = painter.deviceTransform();
    if (device.type() <= QTransform::TxScale && qFuzzyCompare(device.m11(), scale)
        && qFuzzyCompare(device.m22(), scale)) {
        painter.save();
        painter.setWorldTransform(QTransform::fromScale(1 / scale, 1 / scale), true);
        painter.drawImage(QPointF(at.x() * scale, at.y() * scale), image);
        painter.restore();
        return;
    }
    painter.drawImage(QRectF(at, QSizeF(image.size()) / scale), image);
}

std::size_t ShadowCache::count()
{
    return shadows().size();
}
void ShadowCache::clear()
{
    shadows().clear();
}

QColor CardSurfacePaint::fill(const CardSurfaceStyle& style, ColorScheme scheme)
{
    bool dark = scheme == ColorScheme::dark;
    double a = style.highlighted ? (dark ? 0.10 : 0.78) : (dark ? 0.07 : 0.58);
    return QColor::fromRgbF(1, 1, 1, float(a));
}

QColor CardSurfacePaint::tintFill(const CardSurfaceStyle& style, ColorScheme scheme)
{
    if (!style.tint || scheme != ColorScheme::dark)
        return Qt::transparent;
    return withAlpha(*style.tint, 0.12);
}

QColor CardSurfacePaint::border(const CardSurfaceStyle& style, ColorScheme scheme)
{
    bool dark = scheme == ColorScheme::dark;
    if (style.tint)
        return withAlpha(*style.tint, dark ? 0.38 : 0.45);
    return QColor::fromRgbF(1, 1, 1, dark ? 0.12f : 0.85f);
}

double CardSurfacePaint::borderWidth(const CardSurfaceStyle& style)
{
    return style.tint ? 0.75 : 0.5;
}

DropShadow CardSurfacePaint::shadow(const CardSurfaceStyle& style, ColorScheme scheme)
{
    QColor color = scheme == ColorScheme::dark ? QColor::fromRgbF(0, 0, 0, 0.28f) : LightUI::shadow();
    // A shadow follows the coverage of what casts it, and the surface is translucent.
    double tint = tintFill(style, scheme).alphaF();
    double coverage = 1 - (1 - fill(style, scheme).alphaF()) * (1 - tint);
    return { withAlpha(color, coverage), style.highlighted ? 10.0 : 6.0, style.highlighted ? 4.0 : 2.0 };
}

void CardSurfacePaint::paint(QPainter& painter, const QRectF& rect, const CardSurfaceStyle& style, ColorScheme scheme)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    shadow(style, scheme).paint(painter, rect, style.radius);
    QPainterPath shape = roundedPath(rect, style.radius);
    QColor tint = tintFill(style, scheme);
    if (tint.alpha() > 0)
        painter.fillPath(shape, tint);
    painter.fillPath(shape, fill(style, scheme));
    double width = borderWidth(style);
    painter.setPen(QPen(border(style, scheme), width));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(roundedPath(rect, style.radius, width / 2));
    painter.restore();
}

CardSurface::CardSurface(CardSurfaceStyle style, QWidget* parent)
    : QWidget(parent)
    , m_style(std::move(style))
{
    // Room for the larger, highlighted shadow.
    int reach = int(DropShadow { Qt::black, 10, 4 }.reach());
    m_shadow = new Underlay(this, reach, [this](QPainter& painter) {
        DropShadow shadow = CardSurfacePaint::shadow(m_style, settingsContext(this).scheme);
        shadow.paint(painter, QRectF(rect()), m_style.radius);
    });
}

void CardSurface::setStyle(const CardSurfaceStyle& style)
{
    if (style == m_style)
        return;
    m_style = style;
    update();
    m_shadow->refresh();
}

void CardSurface::setHighlighted(bool highlighted)
{
    CardSurfaceStyle s = m_style;
    s.highlighted = highlighted;
    setStyle(s);
}

void CardSurface::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    ColorScheme scheme = settingsContext(this).scheme;
    QColor tint = CardSurfacePaint::tintFill(m_style, scheme);
    const QColor fill = CardSurfacePaint::fill(m_style, scheme);
    double width = CardSurfacePaint::borderWidth(m_style);
    // Live content on a card (a moving cat) repaints small rectangles well inside it, where the surface is
    // flat: filling them gives the pixels the rounded surface gives there, without rasterising its outline.
    const int corner = int(std::ceil(m_style.radius));
    const int edge = int(std::ceil(width)) + 2;
    const QRegion flat = QRegion(rect().adjusted(corner, edge, -corner, -edge))
        | QRegion(rect().adjusted(edge, corner, -edge, -corner));
    if (event->region().subtracted(flat).isEmpty()) {
        // The paint is clipped to the region; a rectangle a point larger covers every device pixel of it
        // whatever the pixel ratio rounds to.
        const QRect around = event->region().boundingRect().adjusted(-1, -1, 1, 1);
        if (tint.alpha() > 0)
            painter.fillRect(around, tint);
        painter.fillRect(around, fill);
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF r = rect();
    QPainterPath shape = roundedPath(r, m_style.radius);
    if (tint.alpha() > 0)
        painter.fillPath(shape, tint);
    painter.fillPath(shape, fill);
    painter.setPen(QPen(CardSurfacePaint::border(m_style, scheme), width));
    painter.drawPath(roundedPath(r, m_style.radius, width / 2));
}

CardSurface* cardSurface(QWidget* content, double radius, bool highlighted, std::optional<QColor> tint)
{
    auto* surface = new CardSurface({ radius, highlighted, std::move(tint) });
    auto* layout = new QVBoxLayout(surface);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(content);
    return surface;
}
