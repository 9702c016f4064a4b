#pragma once

#include <QImage>
#include <QSize>

namespace layers {

// The image a view draws each piece of a paint into before laying it on the window. It grows to the
// largest piece and is kept, so the frames of an animation allocate nothing and touch no fresh pages.
// A large one is let go when its owner says so: the first paint covers the whole panel (megabytes),
// while the closed island then repaints small pieces, or nothing, for hours.
class PaintBuffer {
public:
    // Up to this much is kept whatever the paints need: reallocating it would cost more than it frees.
    static constexpr qsizetype keptBytes = 256 * 1024;

    // A premultiplied image of `pixels`, drawn straight into the buffer's memory (no copy), its rows
    // packed one after another: valid until the next call.
    QImage piece(QSize pixels);
    // Ends one paint (of any number of pieces); whether it needed more than keptBytes.
    bool paintDone();
    // Lets go of a buffer larger than keptBytes; the next piece allocates only what it needs.
    void shrink();

    qsizetype bytes() const { return m_image.sizeInBytes(); }

private:
    QImage m_image;
    QSize m_paintLargest; // the largest piece of the paint going on
};

} // namespace layers
