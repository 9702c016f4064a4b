/*
 * Renders named SVG icons into tinted bitmaps at twice the point size and keeps them for reuse. A
 * request is reduced to a key of name, rounded size, weight and colour; on a miss the icon's
 * source is fetched, its stroke adjusted, and the result drawn, coloured and stored. Failed
 * requests are not stored as images. The maps are shared and have no lock, so calls must not
 * overlap between threads.
 */
#include "foundation/SymbolCache.h"

#include "foundation/SymbolTable.h"

#include <QFile>
#include <QHash>
#include <QHashFunctions>
#include <QPainter>
#include <QSvgRenderer>
#include <array>
#include <cmath>
#include <unordered_map>

namespace {

// Name, size rounded to half points, weight, and the sRGB components times 255, truncated.
struct Key {
    QString name;
    double size;
    FontWeight weight;
    std::array<int, 4> rgba;
    bool operator==(const Key&) const = default;
};

struct KeyHash {
    size_t operator()(const Key& k) const
    {
        return qHashMulti(0, k.name, k.size, int(k.weight), k.rgba[0], k.rgba[1], k.rgba[2], k.rgba[3]);
    }
};

std::unordered_map<Key, QImage, KeyHash>& images()
{
    static std::unordered_map<Key, QImage, KeyHash> map;
    return map;
}

// The icon set draws outlines 2 units wide on a 24-unit grid; heavier weights get thicker strokes.
double strokeWidth(FontWeight weight)
{
    switch (weight) {
    case FontWeight::ultraLight:
        return 1.0;
    case FontWeight::thin:
        return 1.25;
    case FontWeight::light:
        return 1.5;
    case FontWeight::regular:
        return 1.75;
    case FontWeight::medium:
        return 2.0;
    case FontWeight::semibold:
        return 2.25;
    case FontWeight::bold:
        return 2.5;
    case FontWeight::heavy:
        return 2.75;
    case FontWeight::black:
        return 3.0;
    }
    return 2.0;
}

const QByteArray& svgSource(const QString& resource)
{
    // An unreadable file is remembered as empty bytes, which the renderer then rejects, so it is
    // not opened again.
    static QHash<QString, QByteArray> sources; // at most one per table entry
    auto it = sources.find(resource);
    if (it == sources.end()) {
        QFile file(resource);
        it = sources.insert(resource, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    return *it;
}

std::array<int, 4> components(const QColor& color)
{
    QColor c = color.spec() == QColor::Rgb ? color : color.toRgb(); // sRGB; an invalid colour keys as it is
    return { int(c.redF() * 255), int(c.greenF() * 255), int(c.blueF() * 255), int(c.alphaF() * 255) };
}

}

namespace SymbolCache {

std::optional<QImage> image(const QString& name, double pointSize, FontWeight weight, const QColor& color)
{
    // 12.3 doubles to 24.6, rounds to 25 and gives 12.5 points, drawn as 25 by 25 pixels.
    double size = std::round(pointSize * 2) / 2; // halves away from zero
    Key key { name, size == 0 ? 0.0 : size, weight, components(color) };
    auto& cache = images();
    if (auto it = cache.find(key); it != cache.end())
        return it->second;

    auto resource = symbolResource(name);
    // Written as !(size > 0) so that NaN is refused as well; infinity must not reach the
    // conversion to int below.
    if (!resource || !(size > 0) || !std::isfinite(size))
        return std::nullopt;
    QByteArray svg = svgSource(*resource);
    // Edits this call's copy, so the cached source keeps its width of 2 for the next weight.
    if (symbolIsOutline(name))
        svg.replace("stroke-width=\"2\"", "stroke-width=\"" + QByteArray::number(strokeWidth(weight)) + '"');
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return std::nullopt;

    int side = int(std::ceil(2 * size));
    QImage bitmap(side, side, QImage::Format_ARGB32_Premultiplied);
    if (bitmap.isNull())
        return std::nullopt;
    bitmap.fill(Qt::transparent);
    {
        // The painter must be finished before the pixel ratio is set and the image copied; until
        // then coordinates are plain pixels.
        QPainter p(&bitmap);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p, QRectF(0, 0, side, side));
        // The icon's coverage keeps its shape; the colour (with its alpha) fills it.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(bitmap.rect(), color.toRgb());
    }
    bitmap.setDevicePixelRatio(2);

    // Drops everything at once instead of tracking use; images already handed out keep their own
    // reference to the pixels.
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
