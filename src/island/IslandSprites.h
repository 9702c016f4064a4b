#pragma once

#include "platform/layers/Layer.h"

#include <QImage>
#include <QRect>
#include <QRegion>
#include <QTransform>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

class QPainter;

// The small moving things of the island view (the notch cat, its label's breathing dots) repainted on
// their own: each animation frame a piece's pose is reduced to a key, the picture of each pose is drawn
// once and kept, and a repaint blits that picture between a kept copy of what lies under the piece and
// of what lies over it. A pose that looks as the last one did repaints nothing; a new one repaints only
// the pixels that differ. So the idle island never draws the island itself again for the cat's sake.
// A piece whose root draws nothing of its own is kept as its sublayers' pictures, each with a key of its
// own: a new pose repaints where the parts that changed differ, and a repaint lays the parts together.
//
// The tree is a root whose sublayers are slots that fill it; the pieces are sublayers of one of them,
// the holder. Rectangles are widget points (y down) unless named device pixels. Main thread only.
class IslandSprites {
public:
    // The pictures kept for all pieces together; the least recently shown go first. A part of the idle
    // cat at two pixels a point is some 10 KB: a couple of hundred poses, small beside the program.
    static constexpr std::size_t frameBudgetBytes = 2u << 20;
    // Of which the pictures of one layer (a piece, or a part of one) hold at most this much.
    static constexpr std::size_t ownerBudgetBytes = frameBudgetBytes / 4 * 3;

    // Called before the layers under a piece are drawn for a view rectangle (y up), so a drawing layer
    // can clip to it.
    using Prepare = std::function<void(const RectF& viewRect)>;

    IslandSprites();
    ~IslandSprites();
    IslandSprites(const IslandSprites&) = delete;
    IslandSprites& operator=(const IslandSprites&) = delete;

    void setTree(layers::LayerPtr root, layers::LayerPtr holder, Prepare prepare);
    // The pieces, sublayers of the holder. Other pieces than before forget what was kept.
    void setPieces(const std::vector<layers::LayerPtr>& pieces);
    // The view's size in points and its pixels a point. A change forgets what was kept.
    void setGeometry(QSize size, double devicePixelRatio);

    // Whether a layer is a piece that the last step repainted from its kept pictures; its animations
    // need no other repaint.
    bool handles(const layers::Layer* layer) const;
    // The piece that `layer` lies in (the piece itself included) when the view shows that piece from its
    // kept pictures; null otherwise. A change there shows at the piece's next step, which poses a piece
    // whose subtree changed even when nothing in it moves.
    const layers::Layer* heldBy(const layers::Layer& layer) const;
    // Whether the view shows the piece `layer` from pictures of its subtree as it is now.
    bool showsAsItIs(const layers::Layer& layer) const;

    // How often frames come: `frames` now (a faster animation may lead), `island` the island's own
    // frames. 0 for either when not known.
    struct Rates {
        double frames = 0;
        double island = 0;
        // Whether this frame is one of the island's own; those between them come for a faster animation.
        bool islandFrame = true;
    };
    // One animation frame: each piece's pose now, and what of the view must be repainted for the pieces
    // whose pose changed. Pieces that cannot be kept this way are not handled (their layers repaint the
    // ordinary way). While frames come faster than a piece's animations accept, the piece is posed
    // about as often as it would be without the faster one: on the island's own frames when its range
    // takes them, else as often as it asks; no rates poses every piece. With rates, the poses of the
    // moments to come at that pace are worked out in runs, each standing for a frame within 4 ms of its
    // moment while nothing in or around the piece changes. `only`, when given, names the pieces to pose;
    // the others keep what the last step found.
    QRegion step(double mediaTime, Rates rates, const std::vector<const layers::Layer*>* only = nullptr);
    QRegion step(double mediaTime) { return step(mediaTime, Rates {}); }

    // What of the view the pieces alone asked to repaint since the last paint.
    QRegion pending() const;
    // Whether a layer is one of the pieces.
    bool isPiece(const layers::Layer* layer) const;
    // Lays the pictures the view shows of the pieces, in the holder's order, onto `target` (device pixels
    // `pixels` of the view), which holds what lies under them: as a paint from them draws the pieces
    // but without the copy of what lies over each. False when a piece that reaches there is not shown
    // from its pictures (its layers are drawn the ordinary way), or a layer of the holder that is no
    // piece shows above one.
    bool layPictures(QImage& target, const QRect& pixels, double mediaTime);
    // `region` (widget points, within what the pieces asked for) as the areas to paint one by one: each
    // piece's requests in it as the few rectangles they make, then the rest.
    std::vector<QRect> paintAreas(const QRegion& region) const;

    // Fills `target` (device pixels of widget rectangle `area`) from the kept pictures of the piece that
    // asked for `area`; false when none can (the caller draws the area the ordinary way).
    bool paint(QImage& target, const QRect& area, double mediaTime);

    // An area drawn the ordinary way: what lies under a piece there may have changed, and what shows of
    // the piece there is no longer the picture last blitted.
    void drawnElsewise(const QRegion& area);
    // The paint is over: the requests it answered are done.
    void painted();
    void forget();

    // How many pictures are kept and their bytes, and how many were drawn from the layers since the
    // start (a piece shown in parts that are all kept draws none).
    std::size_t frameCount() const { return m_frames.size(); }
    std::size_t frameBytes() const { return m_bytes; }
    int framesDrawn() const { return m_drawn; }
    // How many poses are worked out ahead of their moments now, over all pieces.
    std::size_t posesAhead() const;

    // One picture of a piece: device pixels of the whole view, `origin` its top-left pixel; a null image
    // when nothing shows.
    struct Frame {
        QImage image;
        QPoint origin;
        QRect rect() const { return image.isNull() ? QRect() : QRect(origin, image.size()); }
    };

    // A piece's pose: a key that two moments share when they look the same to within an eighth of a
    // pixel and a level of opacity, and the device pixels its layers may cover. Not cacheable when the
    // subtree holds a layer that draws on its own clock or through a mask.
    struct Part {
        const layers::Layer* layer = nullptr;
        uint64_t key = 0;
        QRectF area;
    };
    struct Pose {
        uint64_t key = 0;
        QRectF deviceArea;
        bool cacheable = true;
        // When the piece's root draws nothing of its own: its sublayers, each with a key of its own, and
        // the root's time and placement they are drawn under.
        bool inParts = false;
        std::vector<Part> parts;
        double partTime = 0;
        QTransform partToDevice;
    };
    // The pose into `out`, whose parts keep their room from one frame to the next.
    static void pose(const layers::Layer& piece, double parentTime, const QTransform& toDevice, Pose& out);
    // The device pixels where two pictures differ, within the union of their rectangles.
    static QRect difference(const Frame& a, const Frame& b);

private:
    // A pose worked out ahead of its moment, with the pictures it shows.
    struct Planned {
        double time = 0;
        Pose pose;
        std::shared_ptr<const Frame> frame;
        std::vector<std::shared_ptr<const Frame>> parts;
    };

    struct Piece {
        std::weak_ptr<layers::Layer> layer;
        bool handled = false;
        // The picture now wanted and whether the view shows it: one whole picture, or for a piece in
        // parts its sublayers' pictures from the bottom up, each with its key. `picture` is the device
        // pixels either covers.
        bool pictured = false;
        std::shared_ptr<const Frame> frame;
        std::vector<std::shared_ptr<const Frame>> parts;
        std::vector<uint64_t> partKeys;
        QRect picture;
        uint64_t key = 0;
        bool shown = false;
        // The media time of its last pose, and its subtree's revision and what placed it then.
        double posedAt = 0;
        uint64_t posedRevision = 0;
        uint64_t posedAround = 0;
        // The poses of the moments to come at the piece's pace, worked out together: posing the tree and
        // drawing its pictures frame after frame touches the same code and layers each time, which after
        // a tenth of a second of idleness must all come from memory again; a run of moments worked out
        // in one go pays for that once. They hold while the piece's subtree and the tree around it stay
        // as they were. `ahead` is how many the next run covers: fewer after a run that changes cut
        // short, more after one used up.
        std::vector<Planned> planned;
        std::size_t plannedNext = 0;
        uint64_t plannedRevision = 0;
        uint64_t plannedAround = 0;
        int ahead = 2;
        int unplanned = 0;
        // Every pixel this piece's pictures covered since it was last forgotten (device pixels).
        QRect extent;
        QRegion pending;
        // What lies under and over the piece in `backRect` (widget points), as device pixels.
        QRect backRect;
        QImage under;
        QImage over;
    };

    std::shared_ptr<const Frame> frameFor(const layers::Layer& piece, const Pose& pose, double mediaTime);
    // Shows a pose from its pictures, drawn now or, with `planned`, worked out ahead.
    bool showWhole(Piece& piece, const layers::Layer& layer, const Pose& pose, double mediaTime, QRect& dirty,
        const Planned* planned);
    bool showParts(Piece& piece, const Pose& pose, QRect& dirty, const Planned* planned);
    // The pose worked out ahead for `mediaTime`, or null when none holds for it.
    const Planned* plannedAt(
        Piece& piece, const layers::Layer& layer, uint64_t around, double mediaTime, double interval);
    // Works out the poses of the next moments `interval` apart after `mediaTime`, and their pictures.
    void planAhead(Piece& piece, const layers::Layer& layer, const layers::Layer& holder, uint64_t around,
        const QTransform& toDevice, double mediaTime, double interval);
    // Ends the run worked out ahead, and sizes the next one by how much of this one was shown.
    static void retirePlan(Piece& piece);
    // Lays the piece's picture and what lies over it onto `target` (device pixels `pixels` of the view),
    // which holds what lies under; `from` is where `pixels` begins in the copies around the piece.
    // Without `withOver` the copy of what lies over the piece is left out.
    void drawPicture(const Piece& piece, QImage& target, const QRect& pixels, const QPoint& from, bool withOver = true);
    std::shared_ptr<const Frame> partFrame(const Pose& pose, const Part& part);
    // The painter on a canvas of at least `size` device pixels; null when none can be made.
    QPainter* canvas(QSize size);
    // The picture cut to its ink; a picture kept whole is moved out of `picture`.
    std::shared_ptr<Frame> inked(QImage& picture, const QRect& points) const;
    // A clear picture of `size` device pixels for a new pose of a whole piece, from a spare one of that
    // size when there is one: a spare keeps its buffer and Qt's paint engine.
    QImage blank(QSize size);
    void recycle(QImage picture);
    std::shared_ptr<const Frame> kept(uint64_t key);
    void keep(uint64_t key, const layers::Layer* owner, std::shared_ptr<const Frame> frame);
    bool makeBack(Piece& piece, const layers::Layer& layer, const QRect& area, double mediaTime);
    bool holderDrawsNothing(double mediaTime) const;
    QRect toPoints(const QRect& device) const;
    RectF viewRect(const QRect& points) const;

    std::weak_ptr<layers::Layer> m_root;
    std::weak_ptr<layers::Layer> m_holder;
    Prepare m_prepare;
    QSize m_size;
    double m_dpr = 1;
    std::vector<Piece> m_pieces;

    // Pictures by pose key, the most recently used at the front of the list, each with the layer it
    // shows; the bytes each layer's pictures hold.
    struct Kept {
        std::shared_ptr<const Frame> frame;
        std::list<uint64_t>::iterator use;
        const layers::Layer* owner = nullptr;
    };
    static std::size_t bytesOf(const Frame& frame);
    std::unordered_map<uint64_t, Kept> m_frames;
    std::list<uint64_t> m_uses;
    std::unordered_map<const layers::Layer*, std::size_t> m_ownerBytes;
    std::size_t m_bytes = 0;
    int m_drawn = 0;

    // Room reused from frame to frame: the pose, the parts about to be shown, and a picture the parts
    // are laid together on where they overlap.
    Pose m_pose;
    std::vector<std::shared_ptr<const Frame>> m_nextParts;
    std::vector<uint64_t> m_nextKeys;
    QImage m_laying;
    // The canvas new poses of parts are drawn on, and its painter, open while the canvas lasts.
    QImage m_canvas;
    std::unique_ptr<QPainter> m_canvasPainter;
    // Pictures whose ink was copied out, the most recently drawn last.
    static constexpr std::size_t spareCount = 4;
    std::vector<QImage> m_spares;
};
