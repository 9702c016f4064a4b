#pragma once

#include "foundation/Geometry.h"
#include "foundation/L10n.h"
#include "foundation/ProviderID.h"
#include "foundation/WidgetCanvas.h"
#include "island/PlacedCanvas.h"
#include "widgets/WidgetKind.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class IslandController;

// A widget drag of the layout editor as the geometry sees it; the editor owns the record.
struct WidgetDragView {
    WidgetKind kind = WidgetKind::usage;
    bool started = false;
    // The pointer in view points and where the card was grabbed, from its top left.
    PointF pointer;
    PointF grab;
    SizeF size;
    // The lift tween's value now.
    double lift = 0;
};

// A fading copy of a dropped or removed widget.
struct GhostView {
    PointF topLeft;
    SizeF size;
    double scale = 1;
};

// The volume and brightness display under the island.
struct LevelPresence {
    double value = 0;
    double target = 0;
    bool dragged = false;
};

// What the geometry asks of the island's neighbours: notices, the band, activity drops, the cat label,
// the layout editor, the island hover and the session detail page. Every answer but the page's is by
// default the island's own part's (or its state's), which is what the program runs too.
class IslandGeometrySources {
public:
    virtual ~IslandGeometrySources() = default;
    // The closed island grown for the notice being shown.
    virtual RectF withNotice(IslandController& c, const RectF& closed);
    // The closed island widened toward the hover band by its swell; by default the band part's.
    virtual RectF banded(IslandController& c, const RectF& closed);
    // Width of the live activity beside the notch, when one shows.
    virtual std::optional<double> activityRightWidth(IslandController& c);
    virtual bool musicEarOn(IslandController& c);
    // By default the cat part's.
    virtual double catLabelWidth(IslandController& c);
    // The session detail page occupies the island: the open radius narrows, body widgets stop following
    // the band's scroll and the panel keeps the page's height. The session area answers; no default.
    virtual bool detailPageActive(IslandController&) = 0;
    // By default the island drawing's drops.
    virtual std::vector<RectF> activityDrops(IslandController& c, const RectF& island);
    // The palette card's height for a width: the island's editor's.
    virtual double paletteCardHeight(IslandController& c, double width);
    // The layout editor's drag and ghosts, by default the island's editor's.
    virtual std::optional<WidgetDragView> drag(IslandController& c);
    virtual std::vector<GhostView> ghosts(IslandController& c);
    // Moves the editor's stored view points (drag and ghosts) by dy after a panel height change.
    virtual void shiftEditorPoints(IslandController& c, double dy);
    // By default the island's level display as it stands.
    virtual LevelPresence levelPresence(IslandController& c);
    // The widget the island hover is on; by default the island's own hover record.
    virtual std::optional<WidgetKind> hoveredWidget(IslandController&);
};

// The island's rectangles, radii and hit test, recomputed from the island's owners at every call (the
// open shape is the motion's springs), so callers always see the frame being built; it keeps only the
// closed readouts' text widths, the closed shape's defaults and the last hit test, each keyed on
// everything it follows. The frame loop, the drawing, the input, the layout, the session area and the
// developer tools ask it; it resizes the panel and snaps the open frame for the controller. View
// coordinates: origin at the panel's bottom left, y up, one unit per point. Main thread only.
class IslandGeometry {
public:
    explicit IslandGeometry(std::shared_ptr<IslandGeometrySources> sources);

    IslandGeometrySources& sources() { return *m_sources; }

    bool contains(IslandController& c, PointF p);
    RectF collapsedRect(IslandController& c);
    RectF targetExpandedRect(IslandController& c);
    RectF currentIsland(IslandController& c);
    std::optional<RectF> paintBounds(IslandController& c);
    std::vector<RectF> paintAreas(IslandController& c);

    // The bottom corner radius of this frame; publishes the top radius as the live one.
    double currentRadius(IslandController& c);
    // How open the island looks, 0 to 1.
    static double visualT(const IslandController& c);
    // While the island opens or closes, the widgets keep clear of the band row above the body: the
    // row's strip (the layout's `bodyTop`, from the island's top) stays whole and what lies under it is
    // squeezed into the rest of the island. The vertical scale for an island `island` points high whose
    // open frame is `open` high (1 once the island is at its open height), and the view y of the
    // body's top edge.
    static double bodyScale(double island, double open, double bodyTop);
    static double bodyLine(const RectF& island, double open, double bodyTop);

    // The notch hole in view coordinates; its top edge is the panel's.
    static RectF hole(const IslandController& c);
    static SizeF panelSize(const IslandController& c);
    // The closed island's height before the capsule drop.
    static double closedHeight(const IslandController& c);
    // A card of width w centred on the hole, kept 10 points inside the panel.
    static double clampedCardX(const IslandController& c, double width);

    std::optional<RectF> activityDropBounds(IslandController& c, const RectF& island);
    static RectF levelHUDFrame(const IslandController& c, const RectF& island);
    double levelWindowFloor(IslandController& c);
    static double shakeOffset(const IslandController& c);
    double hoverScale(IslandController& c, WidgetKind kind);
    static double closedBandMidY(const IslandController& c);
    // The middle line of the closed island as drawn: the band's, lowered with the capsule.
    static double closedIslandMidY(const IslandController& c);
    std::optional<WidgetCanvas> terminalsCanvas(IslandController& c);
    // The canvas a placed widget draws into this frame; nothing unless it has an animated frame, a
    // placement and a laid-out frame.
    std::optional<PlacedCanvas> widgetCanvas(IslandController& c, WidgetKind kind, double fade);

    // Resizes the panel, which keeps hanging from the screen's top edge.
    void setWindowHeight(IslandController& c, double height);
    std::optional<double> pinnedWindowHeight(IslandController& c);
    // Moves stored view points by a height change, so presses and drags stay under the pointer.
    void shiftStoredPoints(IslandController& c, double dy);
    // Relayouts and jumps the open frame to its target.
    void snapCardToHole(IslandController& c);

private:
    // The closed island's readout widths: the provider's name, and the percent with its stale mark.
    struct ReadoutWidths {
        double name = 0;
        double right = 0;
    };
    struct ReadoutKey {
        ProviderID provider;
        std::optional<double> percent;
        bool stale;
        std::optional<AppLanguage> language;
        quint64 revision;
        bool operator==(const ReadoutKey&) const = default;
    };
    const ReadoutWidths& readoutWidths(ProviderID provider, std::optional<double> percent, bool stale);

    // What the closed island's shape reads from the defaults (its height and width offsets, the sides'
    // styles and the capsule shape), for the inputs it was last asked with. The closed island asks for
    // its shape several times a frame; the defaults are read again only after a write to them.
    struct ClosedShape {
        // The defaults' revision it was read at.
        std::uint64_t writes = 0;
        double base = 0;
        double minimum = 0;
        double height = 0;
        RectF rectBase;
        RectF rectHole;
        double available = 0;
        RectF rect;
        bool capsule = false;
    };
    ClosedShape& closedShape(IslandController& c);
    double closedHeightOf(IslandController& c);
    bool capsule(IslandController& c);
    std::shared_ptr<IslandGeometrySources> m_sources;
    std::optional<std::pair<ReadoutKey, ReadoutWidths>> m_readouts;
    std::optional<ClosedShape> m_closedShape;

    // Whether a point lies inside the outline of an island, with the last answer kept.
    struct OutlineHit {
        RectF island;
        double radius = 0;
        double top = 0;
        PointF point;
        bool operator==(const OutlineHit&) const = default;
    };
    bool insideOutline(const RectF& island, double radius, PointF p);
    std::optional<std::pair<OutlineHit, bool>> m_lastHit;
};
