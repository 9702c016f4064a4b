#pragma once

#include "foundation/Geometry.h"
#include "island/IslandKeptLayer.h"
#include "island/IslandSprites.h"
#include "platform/layers/LayerHost.h"
#include "platform/layers/PaintBuffer.h"

#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <optional>
#include <array>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class IslandController;
class PerfProbe;
class QMimeData;
class Surface;
class WindowPixels;

// The island's drawing and input view: it fills the panel and shows one layer tree with a slot for each
// level of the island's picture, bottom to top: glass, backdrop, the chrome's layers under the island,
// the island drawing, the widget snapshot, and the chrome's layers over it. Repaints cover only what
// changed: the rectangles the frame loop asks for, the area of running layer animations, and the
// layers that changed. Coordinates are view points, origin bottom-left, y up.
class IslandView : public layers::LayerHost {
    Q_OBJECT
public:
    enum class Slot {
        glass,
        backdrop,
        under,
        drawing,
        snapshot,
        over,
    };

    // Draws the island into the drawing slot. `dirty` is the part being repainted; drawing outside it
    // is clipped away.
    using Drawer = std::function<void(Surface& surface, const RectF& dirty)>;
    // What the drawer's next picture fills with opaque paint, whatever lies under it: view rectangles
    // whose pixels a paint leaves as they are instead of clearing them first.
    using OpaqueArea = std::function<std::vector<RectF>()>;
    // Where the window shows the view at all (view rectangles), or none where it shows all of it: a
    // window cut to the island shows nothing of the glows round it.
    using ShownArea = std::function<std::optional<std::vector<RectF>>()>;

    explicit IslandView(QWidget* parent = nullptr);
    ~IslandView() override;

    // A slot's layer, always as large as the view (also while the view is hidden, when Qt holds its
    // resize events back).
    const layers::LayerPtr& slot(Slot slot) const;
    void setDrawer(Drawer drawer);
    const Drawer& drawer() const;
    void setOpaqueArea(OpaqueArea area);
    void setShownArea(ShownArea area);

    QPointer<IslandController> island;
    // The timing probe each paint reports its drawing time to; none measures nothing.
    PerfProbe* probe = nullptr;

    RectF bounds() const { return { 0, 0, double(width()), double(height()) }; }
    // A view rectangle in the widget's own coordinates (y down), grown to whole points.
    QRect toWidget(const RectF& rect) const;

    // Asks for a repaint of a view rectangle at the next paint.
    void setNeedsDisplay(const RectF& rect);
    void setNeedsDisplay();

    // A frame of the display link runs between these: what it asks to repaint (its own rectangles and
    // the animation frame it carries) is gathered and painted in one go when it ends, without another
    // turn of the event loop. Frames may nest; the outermost one paints. `islandFrame` says whether the
    // outermost one is one of the island's own or one between them for a faster animation.
    void beginFrame(bool islandFrame = true)
    {
        if (m_frameDepth++ == 0)
            m_islandFrame = islandFrame;
    }
    void endFrame();
    bool inFrame() const { return m_frameDepth > 0; }

    // What was asked for since the last paint (the union) and how many times; what the last paint
    // covered. In view coordinates, for tests and the timing probe.
    RectF requestedArea() const { return m_requested; }
    int requestCount() const { return m_requests; }
    void forgetRequests()
    {
        m_requested = {};
        m_requests = 0;
    }
    RectF lastPaintedArea() const { return m_lastPainted; }
    // What the next paint draws the ordinary way, whatever else it is asked to paint: the requests above,
    // the areas of the layers that changed and those of the animation frames. Widget coordinates.
    QRegion ordinaryRepaintArea() const { return m_ordinaryDirty; }
    int paintCount() const { return m_paints; }
    // A large paint buffer goes this long after the last paint that needed it: long enough to outlast
    // an animation's frames, which then allocate nothing. The paint asks its island for a frame at that
    // time, and the frame lets the buffer go.
    static constexpr int bufferShrinkMs = 3000;
    void releaseBufferIfDue(double islandTime);
    // The memory the view keeps to paint into, for tests.
    qsizetype paintBufferBytes() const { return m_buffer.bytes(); }

    // What the running layer animations repaint: the frames of the animating layers, in widget
    // coordinates, but for the pieces repainted from their kept pictures.
    QRegion animationRepaintArea() const override;

    // The small moving things of the over slot (the notch cat, its label) that repaint on their own from
    // kept pictures; see IslandSprites.
    void setPieces(const std::vector<layers::LayerPtr>& pieces);
    const IslandSprites& pieces() const { return m_pieces; }

    // A layer of a slot below the drawing that animates for long stretches on its own (the cat's
    // waiting aura): its frames repaint only the pixels where it changes, from its own picture and kept
    // copies of what lies around it; see IslandKeptLayer. None: every frame of it repaints its area the
    // ordinary way.
    void setKeptLayer(const layers::LayerPtr& layer) { m_kept.setLayer(layer); }
    const IslandKeptLayer& keptLayer() const { return m_kept; }
    // A rectangle of the view (widget points) as the kept layer's picture and copies show it, with the
    // pieces in their pose of this moment; null when they cannot. Device pixels of this view.
    QImage drawnFromKeptLayer(const QRect& area);

    // Where a frame that only moves the pieces puts their pictures, straight onto the window and past
    // Qt's repaint: the window's own pixels on an X11 display, from the start. None sends every frame
    // through a repaint.
    void setWindowPixels(std::unique_ptr<WindowPixels> pixels);
    // How often the island's own frames come (the frame link carrying this view's frames): while a
    // faster animation leads, a piece that takes the island's frames keeps to them. None: unknown.
    void setIslandRate(std::function<double()> rate) { m_islandRate = std::move(rate); }
    // How often frames come now and the island's own frames, as the pieces are posed by.
    IslandSprites::Rates frameRates() const;

    // How the paints since the last reset went: those drawn the ordinary way (the layer tree with the
    // island drawer) and those blitted from the pieces' kept pictures, with the areas each covered
    // (widget points). For tests and the timing probe. The areas are gathered from the first reset on:
    // a view nobody tallies keeps no region growing with every paint.
    // Of the paints from kept pictures (the pieces' and the kept layer's), `put` went straight onto the
    // window; `fromKeptLayer` counts the kept layer's. `largestPaint` is the most
    // points one paint covered, all its areas together, however they were drawn.
    struct PaintTally {
        int ordinary = 0;
        int fromPieces = 0;
        int fromKeptLayer = 0;
        int put = 0;
        QRegion ordinaryArea;
        QRegion piecesArea;
        QRegion keptLayerArea;
        qint64 largestPaint = 0;
    };
    const PaintTally& paintTally() const { return m_tally; }
    void resetPaintTally()
    {
        m_tally = {};
        m_tallyAreas = true;
    }

    // A rectangle of the view (widget points) drawn as a paint would draw it now: the ordinary way, or
    // from the pieces' kept pictures (null when they cannot draw it). Device pixels of this view.
    QImage drawnOrdinarily(const QRect& area);
    QImage drawnFromPieces(const QRect& area);

    // The rectangles a paint of a region draws, each on its own: the region's rectangles, with those
    // whose joint bounding box wastes little joined (a widget moved a few points is one rectangle, not
    // three bands), so distant changes never repaint the room between them. Widget coordinates.
    static std::vector<QRect> paintRects(const QRegion& region);

    // The pixels of a piece being painted (widget coordinates, `dpr` pixels a point, in a view `viewHeight`
    // points high) that lie wholly inside opaque view rectangles, as rectangles of the piece's own pixels.
    static std::vector<QRect> opaquePixels(
        const std::vector<RectF>& opaque, const QRect& area, double viewHeight, double dpr);
    // Clears a piece's pixels to transparent but for `kept`, which stay as they are.
    static void clearAround(QImage& target, const std::vector<QRect>& kept);
    // The inside of a rectangle with rounded corners, clear of its corners and 1 point in from its edges,
    // where a fill of it covers every pixel wholly: a band across and a band down.
    static std::vector<RectF> insideCorners(const RectF& rect, double topRadius, double bottomRadius);

protected:
    void animationFrame() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    // Each event goes to the island in view points; once the island is gone it does nothing (keys go on
    // to the base view).
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void layersChanged(const layers::Layer& changed);
    // The layer changes gathered so far repainted where the changed layers showed and show, at the next
    // turn of the event loop.
    void gatherChange();
    // The pieces changed since the last turn of the event loop shown in their new poses.
    void showPieceChanges();
    // What the layers changed since the last look repaint: for each, the area its subtree showed then
    // and shows now (widget coordinates). Remembers what shows now for the next look.
    QRegion changedArea();
    void fitSlots() const;
    void paintArea(QPainter& painter, const QRect& area);
    void renderArea(QImage& target, const QRect& area);
    bool paintPieceArea(QPainter& painter, const QRect& area);
    bool paintKeptArea(QPainter& painter, const QRect& area);
    // What of the kept layer the screen does not show, in widget points: what opaque paint over it
    // hides wholly (nothing when the drawing does not reach the picture directly), and what lies
    // outside the window's shape.
    QRegion coveredOverKeptLayer() const;
    QRegion opaqueOverKeptLayer() const;
    QRegion layerArea() const;
    RectF toView(const QRect& area) const;
    // Asks Qt for a repaint of a widget area: at once when the frame ends, or at the next paint outside
    // a frame.
    void requestRepaint(const QRegion& area);
    // Shows a frame's repaint through the window's pixels when only the pieces asked for it and each
    // can be drawn from its kept pictures; false when the frame must be repainted the ordinary way.
    bool putPieces(const QRegion& area);
    // What every paint ends with, however it went.
    void paintDone(double drawStart);

    std::array<layers::LayerPtr, 6> m_slots;
    Drawer m_drawer;
    OpaqueArea m_opaqueArea;
    ShownArea m_shownArea;
    // Each area paints into its top-left corner.
    layers::PaintBuffer m_buffer;
    // Lets go of a large buffer a while after the last paint that needed it.
    // Island time at which a large paint buffer goes, while one is kept.
    std::optional<double> m_bufferShrinkAt;
    bool m_changePending = false;
    // The layers changed since the last look, only ever compared, never followed: a removed one may be
    // gone. And where each visible layer's subtree showed at the last look (widget coordinates).
    std::unordered_set<const layers::Layer*> m_changedLayers;
    std::unordered_map<const layers::Layer*, QRect> m_shownAreas;
    // What the last animation frame repainted the ordinary way.
    QRegion m_lastAnimationArea;
    // A layer that draws beyond its frame (an emitter's particles) drew at the last look: the next change
    // repaints the whole view once more, to clear it.
    mutable bool m_drewBeyondFrames = true;
    RectF m_requested;
    int m_requests = 0;
    RectF m_lastPainted;
    int m_paints = 0;
    IslandSprites m_pieces;
    IslandKeptLayer m_kept;
    // What the kept layer asked to repaint the ordinary way since the last paint, and what everything
    // else did: where only the kept layer changed, its copies of what lies around it still hold.
    QRegion m_keptOrdinary;
    QRegion m_othersOrdinary;
    std::unique_ptr<WindowPixels> m_windowPixels;
    std::function<double()> m_islandRate;
    // What was asked to repaint the ordinary way since the last paint, and whether the layer tree changed
    // with its repaint not yet asked for: the pieces' kept copies may not stand in there.
    QRegion m_ordinaryDirty;
    bool m_treeChanged = false;
    std::vector<const layers::Layer*> m_changedPieces;
    bool m_piecesChangePending = false;
    PaintTally m_tally;
    bool m_tallyAreas = false;
    // The points the paint running now covered so far.
    qint64 m_paintPoints = 0;
    int m_frameDepth = 0;
    bool m_islandFrame = true;
    // What the frame running now asked to repaint.
    QRegion m_frameArea;
};
