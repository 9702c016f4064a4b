#pragma once

#include "foundation/IslandPrefs.h"
#include "foundation/ProviderID.h"
#include "foundation/QuotaRecords.h"
#include "foundation/WidgetCanvas.h"
#include "island/ActivityDrop.h"
#include "widgets/WidgetContext.h"
#include "widgets/WidgetKind.h"
#include "widgets/music/MusicCatalog.h"

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QPainterPath>
#include <memory>
#include <optional>
#include <vector>

class IslandController;
class NowPlayingSource;
class Surface;
struct MusicChoice;
struct WidgetAnchor;
class QFont;
enum class IslandStyle;

// The promo film's stand-in quota reading, shown instead of the live one while the film runs.
struct QuotaOverrideReading {
    ProviderID provider = ProviderID::grok;
    std::optional<QImage> mark;
    std::optional<QuotaSnapshot> snapshot;
    // The film's lines, every provider's.
    std::vector<QuotaReading> lines;
};

// A widget drag of the layout editor as the drawing sees it.
struct EditorDragState {
    WidgetKind kind = WidgetKind::usage;
    bool started = false;
};

// A fading copy of a widget the editor moved in or out, with its fade evaluated at the frame clock.
struct GhostDrawing {
    WidgetKind kind = WidgetKind::usage;
    Placement placement = Placement::body;
    // View point of its top-left corner, its widget size and the scale it was shown at.
    PointF topLeft;
    SizeF size;
    double scale = 1;
    bool card = false;
    bool content = false;
    double fade = 0;
};

// What the frame drawing takes from its neighbours: the chrome and backdrop, the band and level display,
// the notice, the layout editor, the music centre, the terminals input and the promo film's stand-ins.
// Every default shows nothing, so an island draws its body, widgets and percent before the neighbours
// join. The services' readings come from the island's IslandReadings.
class IslandDrawingSources {
public:
    virtual ~IslandDrawingSources() = default;

    // The chrome's effective glass background and the island style (which sets the classic glass).
    virtual IslandPrefs::Background effectiveBackground(IslandController& c);
    virtual IslandStyle islandStyle(IslandController& c);
    // The backdrop's strength while it shows media, else 0.
    virtual double backdropStrength(IslandController&) { return 0; }
    // A snapshot image stands in for the widgets: by default when the snapshot part holds one.
    virtual bool snapshotHeld(IslandController& c);

    // By default the notice row of the island's notice.
    virtual void drawNotice(IslandController& c, Surface& surface, const RectF& island);
    // By default the band part's.
    virtual void drawActivityRight(IslandController& c, Surface& surface, const RectF& island);
    // By default the band part's.
    virtual void drawBand(IslandController& c, Surface& surface);
    // By default the island's own display, hanging under the island.
    virtual void drawLevelHUD(IslandController& c, Surface& surface, const RectF& island);
    // The music ear's runtime has a foreground-app text or a main activity.
    virtual bool activityRuntimeBusy(IslandController& c);

    // The layout editor's drag and ghosts, by default the island's editor's.
    virtual std::optional<EditorDragState> drag(IslandController& c);
    virtual std::vector<GhostDrawing> ghosts(IslandController& c);
    // The edit mode's drawing, by default the island's editor's; without an editor the widget draws its
    // own content and the rest draws nothing.
    virtual void drawEmptySlots(IslandController& c, Surface& surface, double alpha);
    virtual void drawPlaceholder(IslandController& c, Surface& surface, WidgetKind kind, double alpha);
    virtual void drawEditingWidget(
        IslandController& c, Surface& surface, WidgetKind kind, const WidgetCanvas& canvas, SizeF size, Placement placement);
    virtual void drawPalette(IslandController& c, Surface& surface, double progress);
    virtual void drawPreview(IslandController& c, Surface& surface);
    // The editor's palette in view coordinates while it shows.
    virtual std::optional<RectF> paletteFrame(IslandController& c);
    // What the palette drawn at `progress` fills with opaque paint.
    virtual std::vector<RectF> paletteOpaqueArea(IslandController& c, double progress);

    virtual NowPlayingSource* music() { return nullptr; }
    virtual std::optional<QImage> artwork(MusicPlayerID) { return std::nullopt; }
    // The player's tint for the drop's glow.
    virtual QColor musicTint(MusicPlayerID player) { return MusicPlayerIDs::accent(player); }
    // The symbol of a music player, or nothing.
    virtual QImage musicIcon(MusicPlayerID player);

    // The terminals widget's input: the island's session part's, which the context carries to it.
    virtual TerminalsInput terminalsInput(IslandController& c);
    virtual std::optional<QuotaOverrideReading> quotaOverride() { return std::nullopt; }
    // The promo film's date while it runs.
    virtual std::optional<QDateTime> promoDate() { return std::nullopt; }
    virtual bool reduceMotion();
};

// One frame of the island, drawn through a Surface in the order the picture needs: the activity drops
// under the body, the body, then inside the island's outline the widgets, the collapsed percent, name
// and light, the compact readouts, the band, the notice and the hover highlight, and outside the outline
// the layout editor's overlay and the level display. It also answers what the frame covers, the widget
// context of a frame and the activity drops that drawing, hit testing and the repaint key share. It keeps
// nothing between frames (the body alpha is the palette's), so it changes no stage and asks for none.
// Every island has one (the Environment's drawing); the program's draws over ProgramDrawingSources. Main
// thread only, inside the frame loop or from the controller, with the island it is for.
class IslandDrawing {
public:
    explicit IslandDrawing(std::shared_ptr<IslandDrawingSources> sources = std::make_shared<IslandDrawingSources>());

    IslandDrawingSources& sources() { return *m_sources; }

    // Draws the frame; the frame state's `dirty` holds the rectangle being repainted.
    void draw(IslandController& c, Surface& surface);
    // The widget context of this frame, from the island's readings; nothing keeps the last one.
    WidgetContext makeContext(IslandController& c);
    // The laid-out activity drops beside `island`, in view coordinates.
    std::vector<ActivityDrop> activityDrops(IslandController& c, const RectF& island);
    // What the frame covers, for the panel's bounding shape (grown by the chrome's reach under a
    // compositor): the island's outline, its drops, the level display and the editor's palette, as
    // rectangles; nothing while the island has no finite rectangle, which leaves the shape as it is.
    std::optional<std::vector<RectF>> drawnArea(IslandController& c);
    // What the next frame fills with opaque paint whatever lies under it (view rectangles), which the
    // view need not clear before drawing: the body inside its corners while it is filled opaque, and the
    // editor's palette card once fully shown.
    std::vector<RectF> opaqueArea(IslandController& c);

    // a + (b − a)·t per channel in sRGB with t clamped to 0…1, opaque.
    static QColor mix(const QColor& a, const QColor& b, double t);
    static void drawLight(Surface& surface, PointF center, double level, double alpha);
    static void drawBadge(Surface& surface, PointF center, double alpha);
    // How much of the glass shows through the open body for a background and island style.
    static double glassStrength(IslandPrefs::Background background, IslandStyle style);
    // (1 − g·p)·(1 − s·p).
    static double bodyAlpha(double glass, double backdrop, double open);

    // The placed widgets alone, at a fade; what a widget snapshot renders.
    void drawWidgets(IslandController& c, Surface& surface, double fade);
    // The glass tint g of the chrome's background and style, and the backdrop strength s while the
    // backdrop shows media; the open body is filled at alpha (1 − g) × (1 − s).
    double glassTint(IslandController& c);
    double backdropStrength(IslandController& c);
    void drawDrop(IslandController& c, Surface& surface, const RectF& island);
    void drawIslandHover(IslandController& c, Surface& surface, const RectF& island, double open);
    void drawEditOverlay(IslandController& c, Surface& surface, const RectF& island, const QPainterPath& path);

    // Where the usage widget draws its own percent, in view coordinates.
    std::optional<WidgetAnchor> usageAnchor(IslandController& c);
    // Where the collapsed percent is drawn at open progress t.
    PointF percentTravel(IslandController& c, double t, const QFont& font, const std::optional<WidgetAnchor>& anchor);
    PointF collapsedGrokAnchor(IslandController& c, double width);
    PointF collapsedLightCenter(IslandController& c);

private:
    void drawPercent(IslandController& c, Surface& surface, double open, double fade);
    void drawProviderName(IslandController& c, Surface& surface, double open);
    void drawLightStep(IslandController& c, Surface& surface, double open);
    void drawMusicDrop(Surface& surface, const RectF& drop, double dropAlpha, double contentAlpha,
        const MusicChoice& choice, double uptime);
    void drawCapsuleDrop(Surface& surface, const ActivityDrop& drop, double dropAlpha, double contentAlpha);

    std::shared_ptr<IslandDrawingSources> m_sources;
};
