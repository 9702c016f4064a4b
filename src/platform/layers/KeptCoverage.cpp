#include "platform/layers/KeptCoverage.h"

#include "platform/layers/RasterBlend.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstring>

namespace layers {

namespace {

// The premultiplied colour Qt's raster engine fills with for `color` at a painter opacity: asked of the
// engine itself on one pixel, so its rounding is the engine's. The last few answers are kept.
uint32_t solidColor(const QColor& color, double opacity)
{
    struct Answer {
        QRgba64 color;
        double opacity = -1;
        uint32_t pixel = 0;
    };
    thread_local Answer answers[4];
    thread_local int next = 0;
    const QRgba64 wanted = color.rgba64();
    for (const Answer& a : answers)
        if (a.opacity == opacity && a.color == wanted)
            return a.pixel;
    QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
    probe.fill(Qt::transparent);
    {
        QPainter p(&probe);
        p.setOpacity(opacity);
        p.fillRect(QRect(0, 0, 1, 1), color);
    }
    const uint32_t pixel = *reinterpret_cast<const uint32_t*>(probe.constScanLine(0));
    answers[next] = { wanted, opacity, pixel };
    next = (next + 1) % 4;
    return pixel;
}

// Qt's solid source-over of one span at a coverage of 0...255.
void blendSpan(uint32_t* out, int length, uint32_t color, const uint8_t* coverage)
{
    if (!coverage) {
        const uint32_t rest = 255 - (color >> 24);
        if (rest == 0) {
            std::fill(out, out + length, color);
            return;
        }
        for (int i = 0; i < length; ++i)
            out[i] = color + rasterByteMul(out[i], rest);
        return;
    }
    for (int i = 0; i < length; ++i) {
        const uint32_t c = coverage[i] == 255 ? color : rasterByteMul(color, coverage[i]);
        out[i] = c + rasterByteMul(out[i], 255 - (c >> 24));
    }
}

} // namespace

KeptCoverage KeptCoverage::capture(
    QSize deviceSize, const QTransform& deviceTransform, int hints, const std::function<void(QPainter&)>& draw)
{
    KeptCoverage kept;
    // The device's own size and transform, so the rasterizer sees the very coordinates and clip it
    // would see drawing there.
    QImage image(deviceSize, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return kept;
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHints(QPainter::RenderHints(hints));
        p.setTransform(deviceTransform);
        draw(p);
    }
    // Opaque white at a coverage c is c in every channel: the alpha is the coverage.
    const int w = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
        int x = 0;
        while (x < w) {
            while (x < w && row[x] == 0)
                ++x;
            if (x == w)
                break;
            const int start = x;
            const bool solid = (row[x] >> 24) == 255;
            while (x < w && row[x] != 0 && ((row[x] >> 24) == 255) == solid)
                ++x;
            if (solid) {
                kept.m_spans.push_back({ y, start, x - start, -1 });
                kept.m_solidPixels += size_t(x - start);
            } else {
                kept.m_spans.push_back({ y, start, x - start, int(kept.m_coverage.size()) });
                for (int i = start; i < x; ++i)
                    kept.m_coverage.push_back(uint8_t(row[i] >> 24));
            }
        }
    }
    return kept;
}

bool KeptCoverage::canBlendOnto(const QPainter& painter)
{
    if (!painter.isActive() || painter.hasClipping()
        || painter.compositionMode() != QPainter::CompositionMode_SourceOver || !painter.device()
        || painter.device()->devType() != QInternal::Image)
        return false;
    const auto* image = static_cast<const QImage*>(painter.device());
    return image->format() == QImage::Format_ARGB32_Premultiplied;
}

void KeptCoverage::blendOnto(QPainter& painter, const QColor& color) const
{
    auto& target = *static_cast<QImage*>(painter.device());
    const uint32_t pixel = solidColor(color, painter.opacity());
    if (pixel == 0)
        return;
    // The buffer the painter writes: bits() would detach a shared image from it.
    auto* bits = const_cast<uchar*>(target.constBits());
    const qsizetype stride = target.bytesPerLine();
    for (const Span& span : m_spans) {
        auto* row = reinterpret_cast<uint32_t*>(bits + span.y * stride);
        blendSpan(row + span.x, span.length, pixel, span.offset < 0 ? nullptr : m_coverage.data() + span.offset);
    }
}

} // namespace layers
