#pragma once

#include "platform/layers/Layer.h"

#include <QImage>
#include <QRect>
#include <QRegion>
#include <functional>
#include <map>
#include <utility>
#include <vector>

// One layer of the island view that animates on its own for long stretches (the cat's waiting aura,
// which turns and breathes for as long as an approval waits) repainted on its own: each animation frame
// it alone is drawn, and only the pixels where its picture differs from the one on screen are repainted,
// each blitted between kept copies of what lies under the layer and of what lies over it. So its steps
// never draw the island, its widgets or its cards again, and a step that changes no pixel repaints
// nothing.
//
// The layer is a sublayer of one of the root's slots, which fill the root. The copies are kept in tiles
// and dropped where anything is drawn the ordinary way. Rectangles are widget points (y down) unless
// named device pixels. Main thread only.
class IslandKeptLayer {
public:
    // The side of a tile of the copies, in points.
    static constexpr int tilePoints = 64;
    // Called before the layers around the kept one are drawn for a view rectangle (y up), so a drawing
    // layer can clip to it.
    using Prepare = std::function<void(const RectF& viewRect)>;

    void setTree(layers::LayerPtr root, Prepare prepare);
    // The small moving things repainted from pictures of their own (see IslandSprites), which the copies
    // leave out: a paint lays their pictures as the view shows them now over the copy of what lies over
    // the layer. `lay` is false when it cannot (the paint is then drawn the ordinary way).
    using IsPiece = std::function<bool(const layers::Layer*)>;
    using LayPieces = std::function<bool(QImage& target, const QRect& pixels, double mediaTime)>;
    void setPieces(IsPiece isPiece, LayPieces lay)
    {
        m_isPiece = std::move(isPiece);
        m_layPieces = std::move(lay);
        m_tiles.clear();
    }
    // The layer kept, or none. Another one forgets what was kept.
    void setLayer(const layers::LayerPtr& layer);
    const layers::LayerPtr layer() const { return m_layer.lock(); }
    // The view's size in points and its pixels a point. A change forgets what was kept.
    void setGeometry(QSize size, double devicePixelRatio);

    // Whether the last step showed the layer from its own picture: its animations need no other repaint.
    bool handles(const layers::Layer* layer) const { return m_handled && layer && m_layer.lock().get() == layer; }

    // What a step asks to repaint: `kept` from the layer's picture and the copies, `ordinary` the usual
    // way (where the picture showed once the layer is no longer handled).
    struct Step {
        QRegion kept;
        QRegion ordinary;
    };
    // One animation frame: the layer's picture now against the one shown. `covered` answers what of the
    // layer the screen does not show (under opaque paint over it, or outside the window's shape):
    // nothing there is drawn, compared or repainted; it is asked at most once, and not by a frame that
    // keeps the shown picture; none covers nothing. While frames come faster than the layer's
    // animations ask, it is drawn as often as they ask. A layer that does not animate, or one whose slot or
    // root moves, fades or masks it, is not handled.
    Step step(double mediaTime, const std::function<QRegion()>& covered);
    // Where the view shows the layer from its picture: what the pieces repaint there must be laid over
    // the layer as it is now, which a paint from the layer's copies does.
    const QRegion& visible() const { return m_visible; }

    // What of the view the layer asked to repaint from its picture since the last paint.
    const QRegion& pending() const { return m_pending; }
    // Fills `target` (device pixels of widget rectangle `area`, within what was asked) from the copies
    // and the layer's picture; false when that cannot be done (the caller draws the area the ordinary way).
    bool paint(QImage& target, const QRect& area, double mediaTime);
    // An area drawn the ordinary way: the copies there are gone, and what shows of the layer there is
    // no longer the picture the next step compares with.
    void drawnElsewise(const QRegion& area);
    void painted() { m_pending = {}; }
    void forget();

    // The tiles of copies kept and their bytes, and how many pictures of the layer were drawn.
    std::size_t tileCount() const { return m_tiles.size(); }
    std::size_t tileBytes() const;
    int picturesDrawn() const { return m_drawn; }

private:
    struct Tile {
        QImage under;
        QImage over;
        // The device pixels of `over` that hold anything.
        QRect overInk;
    };
    // The layer's slot, when it and the root put the layer on the picture as it is.
    layers::LayerPtr plainSlot(const layers::Layer& layer, double mediaTime) const;
    // The device pixels the layer's subtree may draw, with room for shadows and blurs.
    QRect reach(const layers::Layer& layer, double mediaTime) const;
    const Tile* tile(const QPoint& index, double mediaTime);
    QRect toPoints(const QRect& device) const;
    RectF viewRect(const QRect& points) const;
    // A part of the layer's picture: the points it covers and its device pixels.
    struct Part {
        QRect points;
        QImage image;
    };
    // Where within `look` (points) the picture `now` of a part differs visibly from what the screen
    // shows of it.
    QRegion visibleChange(const Part& shown, const QImage& now, const QRect& look) const;

    std::weak_ptr<layers::Layer> m_root;
    std::weak_ptr<layers::Layer> m_layer;
    Prepare m_prepare;
    QSize m_size;
    double m_dpr = 1;
    bool m_handled = false;
    // What the screen shows of the layer, in parts around what opaque paint over it hides, and where
    // they lie together; the parts drawn at the last step; the media time of that step.
    std::vector<Part> m_shown;
    std::vector<QImage> m_scratch;
    QRect m_shownArea;
    bool m_showing = false;
    double m_drawnAt = 0;
    // Where the screen shows the layer drawn the ordinary way since the last step (widget points).
    QRegion m_stale;
    QRegion m_pending;
    QRegion m_visible;
    IsPiece m_isPiece;
    LayPieces m_layPieces;
    std::map<std::pair<int, int>, Tile> m_tiles;
    int m_drawn = 0;
};
