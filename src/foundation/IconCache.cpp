/*
 * Renders square icon bitmaps on first request and answers repeats from one map shared by the
 * functions here.
 */
#include "foundation/IconCache.h"

#include "platform/NumberText.h"

#include <QPainter>
#include <QString>
#include <cmath>
#include <unordered_map>

namespace {

std::unordered_map<QString, QImage>& images()
{
    static std::unordered_map<QString, QImage> map;
    return map;
}

}

namespace IconCache {

QImage image(const QImage& source, double size)
{
    // Half-point steps let nearly equal sizes share an entry: 17.3 becomes 17.5, a bitmap 35
    // pixels wide.
    double s = std::round(size * 2) / 2;
    QString key = QString::number(source.cacheKey()) + u'|' + decimalQText(s);
    auto& cache = images();
    if (auto it = cache.find(key); it != cache.end())
        return it->second;
    if (!(s >= 1) || source.isNull())
        return source;

    int side = int(std::ceil(2 * s));
    QImage bitmap(side, side, QImage::Format_ARGB32_Premultiplied);
    if (bitmap.isNull())
        return source;
    bitmap.fill(Qt::transparent);
    {
        QPainter p(&bitmap);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(0, 0, side, side), source);
    }
    // Set after painting, so the painter above works in plain pixels.
    bitmap.setDevicePixelRatio(2);
    // The map is emptied whole, not entry by entry; it peaks at 201.
    if (cache.size() > limit)
        cache = {};
    cache.emplace(std::move(key), bitmap);
    return bitmap;
}

std::size_t count()
{
    return images().size();
}
void clear()
{
    images().clear();
}

}
