#include "platform/layers/PaintBuffer.h"

namespace layers {

namespace {

qsizetype bytesOf(QSize pixels)
{
    return qsizetype(pixels.width()) * pixels.height() * 4;
}

}

QImage PaintBuffer::piece(QSize pixels)
{
    pixels = pixels.expandedTo(QSize(1, 1));
    if (m_image.width() < pixels.width() || m_image.height() < pixels.height())
        m_image = QImage(pixels.expandedTo(m_image.size()), QImage::Format_ARGB32_Premultiplied);
    m_paintLargest = m_paintLargest.expandedTo(pixels);
    // Rows one after another, so the window's put sends the piece's own memory: the buffer holds at
    // least as many bytes as the piece, whatever its shape.
    return QImage(m_image.bits(), pixels.width(), pixels.height(), qsizetype(pixels.width()) * 4,
        QImage::Format_ARGB32_Premultiplied);
}

bool PaintBuffer::paintDone()
{
    const bool large = m_paintLargest.isValid() && bytesOf(m_paintLargest) > keptBytes;
    m_paintLargest = {};
    return large;
}

void PaintBuffer::shrink()
{
    if (m_image.sizeInBytes() > keptBytes)
        m_image = QImage();
}

} // namespace layers
