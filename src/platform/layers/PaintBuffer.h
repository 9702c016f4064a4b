#pragma once

#include <QImage>
#include <QSize>

namespace layers {

// The image a view draws each piece of a paint into before laying it on the window. It grows to the
// largest piece and is kept, so paints allocate nothing and touch no fresh pages. It shrinks again once
// many paints in a row have all needed a small part of it: the first paint covers the whole panel (megabytes),
// while the closed island then repaints small pieces for hours.
class PaintBuffer {
public:
    // Paints in a row, each needing at most a quarter of the buffer, before it shrinks to what they
    // needed. A few seconds of the closed island's frames; an island opened again grows it at once.
    static constexpr int smallPaintsBeforeShrinking = 100;
    // Below this the buffer is kept whatever the paints need: reallocating it would cost more than it frees.
    static constexpr qsizetype keptBytes = 256 * 1024;

    // A premultiplied image of `pixels`, drawn straight into the buffer's top-left corner (no copy):
    // valid until the next call.
    QImage piece(QSize pixels);
    // Ends one paint (of any number of pieces).
    void paintDone();

    qsizetype bytes() const { return m_image.sizeInBytes(); }

private:
    QImage m_image;
    QSize m_paintLargest; // the largest piece of the paint going on
    QSize m_smallLargest; // the largest piece of the small paints in a row
    int m_smallPaints = 0;
};

} // namespace layers
