#include "platform/layers/PaintBuffer.h"

namespace layers {

QImage PaintBuffer::piece(QSize pixels)
{
    pixels = pixels.expandedTo(QSize(1, 1));
    if (m_image.width() < pixels.width() || m_image.height() < pixels.height())
        m_image = QImage(pixels.expandedTo(m_image.size()), QImage::Format_ARGB32_Premultiplied);
    m_paintLargest = m_paintLargest.expandedTo(pixels);
    return QImage(m_image.bits(), pixels.width(), pixels.height(), m_image.bytesPerLine(),
        QImage::Format_ARGB32_Premultiplied);
}

void PaintBuffer::paintDone()
{
    const QSize needed = m_paintLargest;
    m_paintLargest = {};
    if (m_image.sizeInBytes() <= keptBytes || !needed.isValid())
        return;
    const qint64 bufferPixels = qint64(m_image.width()) * m_image.height();
    const qint64 neededPixels = qint64(needed.width()) * needed.height();
    if (neededPixels * 4 > bufferPixels) {
        m_smallPaints = 0;
        m_smallLargest = {};
        return;
    }
    m_smallLargest = m_smallLargest.expandedTo(needed);
    if (++m_smallPaints < smallPaintsBeforeShrinking)
        return;
    m_image = QImage(m_smallLargest, QImage::Format_ARGB32_Premultiplied);
    m_smallPaints = 0;
    m_smallLargest = {};
}

} // namespace layers
