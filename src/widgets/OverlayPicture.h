#pragma once

#include <QImage>
#include <QObject>
#include <cstdint>

class QPainter;
class QRectF;

// The live picture an overlay shows (the mirror's camera): the newest frame, already the right way
// round, or none. The island's overlay host draws it aspect-filled in its rounded bounds and repaints on
// `changed`; with no frame it shows the empty rounded host. Main thread only.
class OverlayPicture final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const QImage& frame() const { return m_frame; }
    bool hasFrame() const { return !m_frame.isNull(); }
    // Grows by one with every new frame, for hosts that compare instead of listening.
    std::uint64_t number() const { return m_number; }

    void setFrame(QImage frame);
    // No picture any more (the camera stopped); a no-op when there is none.
    void clear();

    // Draws the frame scaled to cover `bounds` keeping its aspect ratio, centred, the excess cut off.
    // Nothing without a frame.
    void paint(QPainter& painter, const QRectF& bounds) const;
    // The part of the frame that paint() shows in bounds of that size.
    static QRectF coveredPart(const QSizeF& frame, const QSizeF& bounds);

signals:
    void changed();

private:
    QImage m_frame;
    std::uint64_t m_number = 0;
};
