#pragma once

#include "platform/layers/Layer.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace layers {

// Fills its bounds with a gradient. Start and end points are in the unit space of the bounds.
//
// Axial: the colours run along the line from the start point to the end point, held beyond its ends.
// Conic: the colours run once around the start point, beginning in the direction of the end point and
// turning counter-clockwise in the layer's y-up space (the direction of increasing angle), so moving
// the end point around the centre turns the whole gradient.
class GradientLayer : public Layer {
public:
    static std::shared_ptr<GradientLayer> create();

    GradientType type() const { return model().gradient.type; }
    void setType(GradientType type);
    const ColorList& colors() const { return model().gradient.colors; }
    void setColors(const ColorList& colors);
    // Empty, or one location (0...1, non-decreasing) per colour; anything else spaces the colours evenly.
    const NumberList& locations() const { return model().gradient.locations; }
    void setLocations(const NumberList& locations);
    PointF startPoint() const { return model().gradient.startPoint; }
    void setStartPoint(PointF point);
    PointF endPoint() const { return model().gradient.endPoint; }
    void setEndPoint(PointF point);

    // Conic gradients are rendered once per colour set and kept, least recently used out first beyond
    // this many bytes for the whole process.
    static constexpr qsizetype conicCacheBudget = 16 << 20;
    static qsizetype conicCacheBytes();

    // The direction of (dx, dy) from a conic gradient's centre, counter-clockwise from +x in 1024ths of a
    // turn (0...1023), as a masked drawing looks its colour up: within one step of atan2's, rounded.
    static uint16_t turnOf(double dx, double dy);
    // turnOf for pixels [first, end) of a row, pixel x at (originX + stepX · (x + ½), dy), into out[x]:
    // the same turns, several at a time where the processor can.
    static void turnsOfRow(uint16_t* out, int first, int end, double originX, double stepX, double dy);

    // Masked drawings keep each pixel's direction from the centre in tables shared by every conic layer
    // that sits on the same pixels round the same centre (the glows round the island share one), each
    // table holding the directions under every mask drawn on it. At most this many tables are kept,
    // least recently used out first.
    static constexpr int maxDirectionTables = 4;
    static int directionTables();
    // How many directions the tables have had worked out since the process began.
    static uint64_t directionsWorkedOut();

    void drawContent(QPainter& painter, const LayerProperties& properties, double parentTime) const override;
    int contentPieces(const LayerProperties& properties) const override;
    bool drawContentMasked(QImage& target, const QImage& mask, const QRegion& coverage,
        const std::vector<MaskRun>& runs, const QTransform& toPixels, const LayerProperties& properties) const override;
    bool blendContentMasked(QImage& target, QPoint origin, const QImage& mask, const std::vector<MaskRun>& runs,
        const QTransform& toPixels, const LayerProperties& properties, int opacity) const override;
    bool blendContentMaskedWith(
        QImage& target, const MaskedBlend& self, const Layer& above, const MaskedBlend& aboveBlend) const override;

protected:
    GradientLayer() = default;
    std::shared_ptr<Layer> makeSameKind() const override { return create(); }

private:
    // What a masked drawing of this frame reads: the colours once round the turn scaled by every mask
    // alpha (or null when the kind or placement has no masked path), those scaled by every mask alpha
    // when asked for, the turn in table steps, and the directions of the mask's pixels. Also the pixel rectangle the
    // layer's bounds cover.
    struct MaskedPlan {
        const uint32_t* colors = nullptr;
        const uint32_t* scaled = nullptr;
        int shift = 0;
        const uint16_t* turns = nullptr;
        // From one mask row's directions to the next's.
        ptrdiff_t stride = 0;
        QRect inside;
        // Holds the directions' table while they are read.
        std::shared_ptr<const void> kept;
    };

public:
    // Where a pair laid together (blendContentMaskedWith) lies on the target, kept by the lower glow.
    struct PairSpans {
        struct Key {
            qint64 lowerMask = 0, upperMask = 0;
            QPoint lowerOrigin, upperOrigin;
            QRect lowerInside, upperInside;
            bool operator==(const Key& other) const;
        };
        struct Span {
            int y, left, end;
            uint8_t glows; // 1: the lower shows, 2: the upper, 3: both
        };
        Key key;
        std::vector<Span> spans;
        std::vector<size_t> totals; // pixels of spans 0...i
    };

private:
    mutable PairSpans m_pairSpans;

    MaskedPlan planMasked(const QImage& mask, const std::vector<MaskRun>& runs, const QTransform& toPixels,
        const LayerProperties& properties, bool scaledTable) const;
};

} // namespace layers
