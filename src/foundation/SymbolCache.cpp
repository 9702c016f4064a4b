#include "foundation/SymbolCache.h"

#include "foundation/SymbolTable.h"
#include "platform/NumberText.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>
#include <unordered_map>

namespace {

std::unordered_map<QString, QImage>& images()
{
    static std::unordered_map<QString, QImage> map;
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
    static QHash<QString, QByteArray> sources; // at most one per table entry
    auto it = sources.find(resource);
    if (it == sources.end()) {
        QFile file(resource);
        it = sources.insert(resource, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    return *it;
}

QString componentsKey(const QColor& color)
{
    QColor c = color.toRgb(); // sRGB; an invalid colour keys as it is
    auto part = [](float f) { return QString::number(int(f * 255)); };
    return part(c.redF()) + u',' + part(c.greenF()) + u',' + part(c.blueF()) + u',' + part(c.alphaF());
}

}

namespace SymbolCache {

std::optional<QImage> image(const QString& name, double pointSize, FontWeight weight, const QColor& color)
{
    double size = std::round(pointSize * 2) / 2; // halves away from zero
    QString key
        = name + u'|' + decimalQText(size) + u'|' + decimalQText(numericValue(weight)) + u'|' + componentsKey(color);
    auto& cache = images();
    if (auto it = cache.find(key); it != cache.end())
        return it->second;

    auto resource = symbolResource(name);
    if (!resource || !(size > 0) || !std::isfinite(size))
        return std::nullopt;
    QByteArray svg = svgSource(*resource);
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
        QPainter p(&bitmap);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p, QRectF(0, 0, side, side));
        // The icon's coverage keeps its shape; the colour (with its alpha) fills it.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(bitmap.rect(), color.toRgb());
    }
    bitmap.setDevicePixelRatio(2);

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
