#include "settings/SettingsBackdrop.h"

#include "platform/layers/GaussianBlur.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPaintEvent>
#include <array>
#include <cmath>

namespace {

struct Blob {
    QColor color;
    double size;      // fraction of the width
    double x, y;      // centre, fractions of the width and the height
    double darkAlpha;
    double lightAlpha;
};

const std::array<Blob, 4>& blobs()
{
    static const std::array<Blob, 4> list = { {
        { QColor::fromRgbF(0.30f, 0.52f, 0.98f), 0.62, 0.04, 0.82, 0.50, 0.60 },
        { QColor::fromRgbF(0.55f, 0.80f, 1.00f), 0.48, 0.88, 0.12, 0.30, 0.55 },
        { QColor::fromRgbF(0.98f, 0.72f, 0.62f), 0.42, 0.97, 0.88, 0.22, 0.50 },
        { QColor::fromRgbF(0.74f, 0.66f, 0.98f), 0.40, 0.42, 0.38, 0.26, 0.45 },
    } };
    return list;
}

// The blobs are blurred far beyond their own detail, so they are blurred at an eighth of the pixel
// size and scaled up; the result cannot be told apart and a resize costs milliseconds, not seconds.
constexpr double blobReduction = 8;

// One blob: a circle of `diameter` pixels blurred with the given radius, on a transparent square wide
// enough for the blur's tails (three standard deviations on each side).
QImage blobImage(const Blob& blob, double alpha, double diameter, double blurRadius)
{
    const double small = diameter / blobReduction;
    // The engine's rule: a blur radius is twice the standard deviation.
    const double sigma = blurRadius / 2 / blobReduction;
    const int side = std::max(1, int(std::ceil(small + 6 * sigma)));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        QColor c = blob.color;
        c.setAlphaF(float(alpha));
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QPointF(side / 2.0, side / 2.0), small / 2, small / 2);
    }
    return layers::gaussianBlurred(image, sigma, layers::BlurEdges::Transparent);
}

} // namespace

SettingsBackdrop::SettingsBackdrop(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

QImage SettingsBackdrop::image(QSizeF size, double scale, ColorScheme scheme, Layers layers)
{
    const double w = size.width();
    const double h = size.height();
    if (!(w > 0) || !(h > 0) || !(scale > 0) || !std::isfinite(w * h * scale))
        return {};
    const QSize pixels(int(std::ceil(w * scale)), int(std::ceil(h * scale)));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    const bool dark = scheme == ColorScheme::dark;

    QPainter p(&image);
    QLinearGradient gradient(0, 0, w, h);
    gradient.setColorAt(0, dark ? QColor::fromRgbF(0.07f, 0.09f, 0.16f) : QColor::fromRgbF(0.90f, 0.94f, 0.99f));
    gradient.setColorAt(1, dark ? QColor::fromRgbF(0.10f, 0.08f, 0.14f) : QColor::fromRgbF(0.96f, 0.93f, 0.97f));
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(QRectF(0, 0, w, h), gradient);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (layers == Layers::gradientOnly)
        return image;

    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setClipRect(QRectF(0, 0, w, h));
    for (const Blob& blob : blobs()) {
        const double s = blob.size * w;
        const QImage small = blobImage(blob, dark ? blob.darkAlpha : blob.lightAlpha, s * scale, 0.28 * s * scale);
        // The small image's side in points, scaled back up.
        const double side = small.width() * blobReduction / scale;
        p.drawImage(QRectF(blob.x * w - side / 2, blob.y * h - side / 2, side, side), small);
    }
    return image;
}

void SettingsBackdrop::paintEvent(QPaintEvent* event)
{
    if (width() <= 0 || height() <= 0)
        return;
    const double scale = devicePixelRatioF();
    const ColorScheme scheme = settingsContext(this).scheme;
    if (m_cache.isNull() || m_cache.devicePixelRatio() != scale || m_cachedScheme != scheme
        || m_cache.deviceIndependentSize() != QSizeF(std::ceil(width() * scale) / scale, std::ceil(height() * scale) / scale)) {
        m_cache = image(size(), scale, scheme);
        m_cachedScheme = scheme;
        ++m_renders;
    }
    QPainter p(this);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(event->rect(), m_cache, QRectF(QPointF(event->rect().topLeft()) * scale, QSizeF(event->rect().size()) * scale));
}
