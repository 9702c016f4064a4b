#include "widgets/OverlayPicture.h"

#include <QPainter>
#include <QRectF>
#include <algorithm>

void OverlayPicture::setFrame(QImage frame)
{
    if (frame.isNull()) {
        clear();
        return;
    }
    m_frame = std::move(frame);
    ++m_number;
    emit changed();
}

void OverlayPicture::clear()
{
    if (m_frame.isNull())
        return;
    m_frame = QImage();
    ++m_number;
    emit changed();
}

QRectF OverlayPicture::coveredPart(const QSizeF& frame, const QSizeF& bounds)
{
    if (!(frame.width() > 0) || !(frame.height() > 0) || !(bounds.width() > 0) || !(bounds.height() > 0))
        return {};
    const double scale = std::max(bounds.width() / frame.width(), bounds.height() / frame.height());
    const double w = bounds.width() / scale;
    const double h = bounds.height() / scale;
    return { (frame.width() - w) / 2, (frame.height() - h) / 2, w, h };
}

void OverlayPicture::paint(QPainter& painter, const QRectF& bounds) const
{
    if (m_frame.isNull())
        return;
    const QRectF source = coveredPart(m_frame.size(), bounds.size());
    if (source.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(bounds, m_frame, source);
    painter.restore();
}
