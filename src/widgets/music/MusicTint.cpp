#include "widgets/music/MusicTint.h"

#include "widgets/music/MusicCenter.h"

#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

struct CachedTint {
    QString key;
    QColor color;
};

std::optional<CachedTint> cached;
int computed = 0;

// The largest ear picture made, in pixels a side; anything bigger is a caller's mistake.
constexpr int maxPictureSide = 4096;

QColor blended(const QColor& color, double fraction, const QColor& target)
{
    auto mix = [fraction](double a, double b) { return float(a + (b - a) * fraction); };
    return QColor::fromRgbF(mix(color.redF(), target.redF()), mix(color.greenF(), target.greenF()),
        mix(color.blueF(), target.blueF()), 1.0f);
}

}

std::optional<QColor> MusicTint::average(const QImage& image)
{
    ++computed;
    QImage bitmap(8, 8, QImage::Format_ARGB32);
    if (bitmap.isNull())
        return std::nullopt;
    bitmap.fill(Qt::transparent);
    if (!image.isNull()) {
        QPainter painter(&bitmap);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(0, 0, 8, 8), image);
    }
    double weights = 0, red = 0, green = 0, blue = 0;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const QColor pixel = QColor::fromRgba(bitmap.pixel(x, y));
            const double s = std::max(0.0, double(pixel.hsvSaturationF()));
            const double w = 2 * s * s + 0.15;
            weights += w;
            red += w * pixel.redF();
            green += w * pixel.greenF();
            blue += w * pixel.blueF();
        }
    }
    if (!(weights > 0))
        return std::nullopt;
    return QColor::fromRgbF(float(red / weights), float(green / weights), float(blue / weights), 1.0f);
}

QColor MusicTint::lift(const QColor& color)
{
    const QColor rgb = color.toRgb();
    const double s = rgb.hsvSaturationF();
    if (s < 0.12)
        return QColor::fromRgbF(0.92f, 0.86f, 0.80f, 1.0f);
    const double h = std::max(0.0, double(rgb.hsvHueF()));
    return QColor::fromHsvF(float(h), float(std::clamp(s, 0.5, 0.85)), float(std::max(double(rgb.valueF()), 0.82)),
        1.0f)
        .toRgb();
}

QColor MusicTint::color(MusicCenter& center, MusicPlayerID player)
{
    auto art = center.artwork().find(player);
    if (art == center.artwork().end())
        return MusicPlayerIDs::brand(player);
    if (cached && cached->key == art->second.key)
        return cached->color;
    const std::optional<QColor> mean = average(art->second.image);
    const QColor tint = mean ? lift(*mean) : MusicPlayerIDs::brand(player);
    cached = CachedTint { art->second.key, tint };
    return tint;
}

QColor MusicTint::color(MusicPlayerID player)
{
    return color(MusicCenter::shared(), player);
}

int MusicTint::averagesComputed()
{
    return computed;
}

std::optional<QImage> MusicTint::image(MusicCenter& center, MusicPlayerID player, double side, double scale)
{
    const double pixels = side * scale;
    if (!std::isfinite(pixels) || !(side > 0) || !(scale > 0) || pixels < 1 || pixels > maxPictureSide)
        return std::nullopt;
    const int n = int(pixels);
    QImage bitmap(n, n, QImage::Format_ARGB32_Premultiplied);
    if (bitmap.isNull())
        return std::nullopt;
    bitmap.fill(Qt::transparent);
    QPainter painter(&bitmap);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawing happens in points.
    painter.scale(double(n) / side, double(n) / side);
    painter.setClipRect(QRectF(0, 0, side, side));

    auto art = center.artwork().find(player);
    if (art != center.artwork().end() && !art->second.image.isNull()) {
        const QImage& picture = art->second.image;
        const double w = picture.width(), h = picture.height();
        const double k = std::max(side / std::max(w, 1.0), side / std::max(h, 1.0));
        const QSizeF drawn(k * w, k * h);
        painter.drawImage(QRectF(QPointF(side / 2 - drawn.width() / 2, side / 2 - drawn.height() / 2), drawn), picture);
        painter.end();
        return bitmap;
    }
    const QColor brand = MusicPlayerIDs::brand(player);
    QLinearGradient gradient(0, 0, 0, side);
    gradient.setColorAt(0, blended(brand, 0.2, Qt::white));
    gradient.setColorAt(1, blended(brand, 0.55, Qt::black));
    painter.fillRect(QRectF(0, 0, side, side), gradient);
    if (const QImage icon = center.icon(player); !icon.isNull())
        painter.drawImage(QRectF(0.2 * side, 0.2 * side, 0.6 * side, 0.6 * side), icon);
    painter.end();
    return bitmap;
}
