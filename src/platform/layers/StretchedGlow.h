#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPoint>
#include <QSize>
#include <QTransform>
#include <optional>

namespace layers {

// A stroke with a glow of its own under it, as the compositor draws a shape layer whose shadow lies
// straight under it: the stroke drawn into an image, its shadow blurred from that image (softBlurred, in
// the shadow's colour) and the stroke laid over the shadow.
struct GlowStroke {
    QPainterPath path;
    QPen pen;
    // From the path's coordinates onto the image's pixels: a scale and a shift, nothing else.
    QTransform toPixels;
    QSize size;
    // The shadow's blur in pixels, and its colour with the shadow's opacity in the alpha.
    double sigma = 0;
    QColor tint;
    QPainter::RenderHints hints;

    bool operator==(const GlowStroke& other) const;
};

// A glow drawn small and stretched. Along a straight, axis-aligned run of an outline (a side of a rounded
// rectangle) every column of a glow is the same as its neighbour, as long as the run's ends, every other
// part of the outline and the image's edges are further away than the blur reaches. A band of such
// columns can be left out of the drawing and laid back afterwards by repeating one column; rows alike.
// The glows round an opening island then draw and blur their corners only, a tenth of their pixels or
// less, whatever the island's size, and the pixels are those of the whole drawing: the shifted part of
// the outline lands a whole number of pixels (and of the blur's steps) away, so nothing is resampled.
class StretchedGlow {
public:
    // Columns [at, at + count) of the whole image all repeat column `at`; from `at` on, the small
    // drawing's columns are the whole image's from `at + count` on. Rows alike.
    struct Cut {
        int at = 0;
        int count = 0;
    };

    // Where `glow` may be cut. Nothing when it is not drawn by a plain scale and shift, or when its
    // outline has no axis-aligned straight run long enough for a cut of one step of the blur: then only
    // the whole drawing gives its pixels.
    static std::optional<StretchedGlow> plan(const GlowStroke& glow);

    // The glow drawn whole: what the compositor draws, and what the stretched glow equals.
    static QImage drawn(const GlowStroke& glow);

    const Cut& columns() const { return m_columns; }
    const Cut& rows() const { return m_rows; }
    // The glow with the cuts taken out of its outline and its image.
    const GlowStroke& small() const { return m_small; }

    // The whole glow's alpha, written into `alpha` (Alpha8) with the glow's pixel (0, 0) at `origin`,
    // where it lies inside `alpha`; nothing else of `alpha` is touched. The small drawing comes from a
    // bounded cache of recent ones: glows that share an outline, a blur and their place on the pixels
    // (the bloom and the hover bloom) draw it once, and so does a glow moved by whole pixels.
    void layAlpha(QImage& alpha, QPoint origin) const;
    // The whole glow's image, stretched from the small drawing.
    QImage stretched() const;

    // How many small drawings the cache holds now; never more than maxKeptDrawings, and their pixels
    // never more than maxKeptPixels.
    static int keptDrawings();
    static constexpr int maxKeptDrawings = 8;
    static constexpr qsizetype maxKeptPixels = qsizetype(8) << 20;

private:
    GlowStroke m_whole;
    GlowStroke m_small;
    Cut m_columns, m_rows;
};

} // namespace layers
