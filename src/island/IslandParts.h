#pragma once

#include "foundation/BackgroundConfig.h"
#include "foundation/Geometry.h"
#include "foundation/ProviderID.h"
#include "foundation/WidgetCanvas.h"
#include "island/BandItem.h"
#include "island/IslandActivity.h"
#include "island/IslandNotices.h"
#include "island/IslandState.h"
#include "island/PointerInput.h"

#include <QImage>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CatLabel;
class CatRig;
class IslandBackdrop;
class IslandBand;
class ChromeAttachment;
class IslandController;
class IslandGeometry;
class IslandMotion;
class Surface;
struct FileShelfDrag;
struct LevelChange;
struct Notice;
struct WidgetEditorRequest;
enum class AuraKind;
enum class IslandStyle;
enum class SettingsPane;
class QColor;

// The seams through which the island's own parts and the other subsystems take part in an island.
// Each part is one small interface whose default contributes nothing, so an island runs (and tests
// run) before the part exists; the part's code installs its implementation when it joins. Seams the
// running program must fill have no default (said where they are). Every call
// comes on the main thread, inside the frame loop or from the controller, with the island it is for.

// A widget's canvas of this frame with its laid-out size and placement.
struct PlacedCanvas {
    WidgetCanvas canvas;
    SizeF size;
    Placement placement = Placement::body;
};

// The open island's layout.
class IslandLayoutPart {
public:
    virtual ~IslandLayoutPart() = default;
    virtual void refreshLayout(IslandController&) { }
    virtual void stepLayout(IslandController&, double /*dt*/) { }
    // The arrangement shown this frame; nothing means the stored one.
    virtual std::optional<LayoutModel> displayModel(IslandController&) { return std::nullopt; }
    // Puts every widget's animated frame at its laid-out frame.
    virtual void snapShownFrames(IslandController&) { }
};

// How settings reach a running island.
class IslandPrefsPart {
public:
    virtual ~IslandPrefsPart() = default;
    virtual void prefsChanged(IslandController&, const QString& /*change*/) { }
    virtual void refreshRuntimeSettings(IslandController&) { }
    // Forms the union of the live islands' visibleWidgets and hands it to the widget host. A part that
    // knows what its island shows stores that in visibleWidgets first, then calls this.
    virtual void updateWidgetVisibility(IslandController&);
    virtual void musicChanged(IslandController&) { }
    // Hands the stored style, border, hover glow and cat to the chrome.
    virtual void applyChromePrefs(IslandController&) { }
    // Keeps the closed band's scroll inside its range; `reset` puts it back to the start.
    virtual void reconcileBandScroll(IslandController&, bool /*reset*/) { }
};

// Snapshots of the widgets while the island moves.
class IslandSnapshotPart {
public:
    virtual ~IslandSnapshotPart() = default;
    virtual void stepSnapshot(IslandController&) { }
    virtual void prerenderSnapshot(IslandController&) { }
    // Whether the motion may show a snapshot of the widgets instead of drawing them live.
    virtual bool snapshotAllowed(IslandController&) { return false; }
    // Renders the snapshot the motion about to start shows.
    virtual void freshSnapshot(IslandController&) { }
    // A snapshot layer stands in for the widgets this frame, so the island drawing leaves them out.
    virtual bool holdsSnapshot(IslandController&) { return false; }
};

// Mouse acceptance, outside clicks, keys and the overlay views over the island.
class IslandInputPart {
public:
    virtual ~IslandInputPart() = default;
    // `screenPoint` is the pointer in screen points, y up from the primary screen's bottom edge.
    virtual void refreshMouseAcceptance(IslandController&, PointF /*screenPoint*/, bool /*fromMonitor*/) { }
    virtual void removeOutsideMonitor(IslandController&) { }
    // The widget text editor is the widget area's own: beginning, placing every frame and ending an entry
    // reach it by default, since there is no other editor for an input part to use in its place.
    virtual bool widgetEditorHasRequest(IslandController&);
    virtual void syncWidgetEditor(IslandController&);
    // Places, shows, hides and pauses the widgets' live overlays (IslandWidgetOverlays.cpp).
    virtual void syncWidgetOverlays(IslandController&);
    // Lays the text editor over a widget, when the island is open.
    virtual void beginWidgetText(IslandController&, const WidgetEditorRequest&);
    virtual void closeIsland(IslandController&, bool /*explicitly*/) { }
    // Shows the settings window on a page, when the island has its settings controller.
    virtual void showSettings(IslandController&, SettingsPane) { }
    // Refreshes the settings window's model, when a settings window is attached.
    virtual void refreshSettings(IslandController&) { }
    // Shows the settings window on the page it was left at, when the island has its settings controller.
    virtual void showSettingsWindow(IslandController&) { }

    // What the island view hands on. Points are view points (origin bottom-left, y up).
    virtual bool accepts(IslandController&, PointF) { return false; }
    virtual void mouseDown(IslandController&, PointF) { }
    virtual void mouseDragged(IslandController&, PointF) { }
    virtual void mouseUp(IslandController&, PointF) { }
    virtual void rightMouseDown(IslandController&, PointF) { }
    virtual void scrollWheel(IslandController&, const ScrollInput&, PointF) { }
    // True when the island consumed the key.
    virtual bool keyDown(IslandController&, int /*keyCode*/) { return false; }
    // The input log's lines for presses and releases ("down", "ctrl-down", "up", "right-down") and drags.
    virtual void logEvent(IslandController&, const QString& /*name*/, PointF) { }
    virtual void logDragged(IslandController&, PointF) { }
    virtual void installOutsideMonitor(IslandController&) { }
    // Ends in-place text entry without submitting it, when one runs.
    virtual void endWidgetEditor(IslandController&);
};

// The layer stack around the island and the backdrop behind it.
class IslandChromePart {
public:
    virtual ~IslandChromePart() = default;
    // Puts the chrome's layers into the island view's slots.
    virtual void install(IslandController&) { }
    virtual void setHover(IslandController&, bool /*hover*/, double /*now*/) { }
    // Shows the cat state on the chrome's cat rig, when it has one.
    virtual void setCatState(IslandController&, CatState, bool /*reduceMotion*/) { }
    // The notch cat and the label beside it; nothing before the chrome has them.
    virtual CatRig* catRig(IslandController&) { return nullptr; }
    virtual CatLabel* catLabel(IslandController&) { return nullptr; }
    virtual void applyBackground(IslandController&, const BackgroundConfig&) { }
    // The island's backdrop; nothing before the chrome has one.
    virtual IslandBackdrop* backdrop(IslandController&) { return nullptr; }
    // The backdrop's messages go to the island's input log through this sink.
    virtual void setBackdropLog(IslandController&, std::function<void(const QString&)>) { }
    virtual void updateBackdrop(IslandController&) { }
    // Rebuilds the layers for a look; `scale` is the panel's device pixel ratio.
    virtual void apply(
        IslandController&, IslandStyle, bool /*border*/, bool /*hoverGlow*/, bool /*catOn*/, double /*scale*/)
    {
    }
    // Pulses the outline in a notice tone's colours for `duration` seconds from island time `now`.
    virtual void pulse(IslandController&, NoticeTone, double /*duration*/, double /*now*/) { }
    virtual void stopPulse(IslandController&) { }
    // A spark burst from a view point, starting `delay` seconds from now.
    virtual void celebrate(IslandController&, PointF /*at*/, double /*delay*/) { }
    // The state glow the cat's mood picks, and the music ear's tint for the music glow.
    virtual void setAura(IslandController&, AuraKind) { }
    virtual void setMusicTint(IslandController&, const QColor&) { }
};

// Agent sessions in the island: rows, detail page, approvals, the ask field, and the session poll.
class SessionAreaPart {
public:
    virtual ~SessionAreaPart() = default;
    virtual void configureField(IslandController&) { }
    // Wires the ask client's completion and the field's submit to this island.
    virtual void installCallbacks(IslandController&) { }
    virtual void stepRowHover(IslandController&, PointF) { }
    virtual void stepJumpButtons(IslandController&, PointF) { }
    virtual void stepDetail(IslandController&, PointF) { }
    virtual void stepSessions(IslandController&, PointF) { }
    virtual void releaseKeysIfClosed(IslandController&) { }
    virtual void syncField(IslandController&) { }
    virtual void releaseRowPress(IslandController&) { }
    virtual void refreshTerminals(IslandController&) { }
    // The primary's first round when it starts: heartbeat, sessions, the window list and the rows.
    virtual void startSessions(IslandController&) { }
    // A further island takes the primary's terminal list and rows as they are.
    virtual void copyFromPrimary(IslandController& /*secondary*/, IslandController& /*primary*/) { }
    // Rebuilds the session rows from the window list, the sessions and the tty map.
    virtual void applyRows(IslandController&) { }
    // The session a row stands for: the most telling of the row's sessions.
    virtual std::optional<AgentSession> topSession(IslandController&, std::uint32_t /*rowID*/) { return std::nullopt; }
    // The terminals widget's input for this frame; the context the island builds carries it.
    virtual TerminalsInput terminalsInput(IslandController&) { return {}; }
    // The ask field's current text, and taking the field away (not editable, hidden) when the layout
    // editor keeps its text as the row's draft.
    virtual QString askFieldText(IslandController&) { return {}; }
    virtual void retireAskField(IslandController&) { }
    // The session area's hit tests and actions for presses and the wheel.
    virtual std::optional<IslandButton> buttonAt(IslandController&, PointF) { return std::nullopt; }
    virtual std::optional<std::uint32_t> rowAt(IslandController&, PointF) { return std::nullopt; }
    // Performs a button on its release.
    virtual void press(IslandController&, const IslandButton&) { }
    virtual void openDetail(IslandController&, std::uint32_t /*rowID*/) { }
    virtual void jumpRow(IslandController&, std::uint32_t /*rowID*/) { }
    virtual void jumpToApproval(IslandController&) { }
    // Scrolls the rows, the detail page or the approval diff under the point.
    virtual void scrollBy(IslandController&, PointF, double /*dy*/) { }
    // The X11 window that had the keyboard when text editing in the island took it.
    virtual void notePreviousApp(IslandController&, std::uint32_t /*window*/) { }
};

class IslandWidgetText;

// The island's widgets: the stored layout, the placed widget under a point and the widget text editor.
// The layout editor is not a part: every island owns one (IslandController::editor()).
class WidgetAreaPart {
public:
    virtual ~WidgetAreaPart() = default;
    virtual LayoutModel loadModel() { return {}; }
    // The island's widget text editor; nothing before it joins.
    virtual IslandWidgetText* widgetText(IslandController&) { return nullptr; }
    // Grows with every save of the stored layout; a further island that sees it move reloads.
    virtual int layoutRevision() = 0;
    // The topmost placed widget under a point.
    virtual std::optional<WidgetKind> hitWidget(IslandController&, PointF) { return std::nullopt; }
};

// The cat beside the notch and the desktop pet.
class CatAreaPart {
public:
    virtual ~CatAreaPart() = default;
    virtual void refreshCatLabel(IslandController&) { }
    virtual void stepPet(IslandController&, double /*now*/) { }
    virtual void stepCatFollow(IslandController&, PointF /*mouse*/, double /*now*/) { }
    // The width the closed island keeps for the cat's label.
    virtual double catLabelWidth(IslandController&) { return 0; }
    virtual bool desktopPetShown() { return false; }
    // `screenPoint` as for mouse acceptance.
    virtual void stepDesktopPet(PointF /*screenPoint*/, double /*now*/) { }
};

// The file shelf.
class ShelfAreaPart {
public:
    virtual ~ShelfAreaPart() = default;
    virtual bool keepsIslandOpen(IslandController&) { return false; }
    // The shelf panel is visible and its frame holds the screen point (y up, as for mouse acceptance).
    virtual bool shelfUnder(PointF /*screenPoint*/) { return false; }
    // A file drag over the island and dropped on it; true answers copy (entering, moving) or says the
    // shelf kept the files (dropping).
    virtual bool draggingEntered(IslandController&, const FileShelfDrag&) { return false; }
    virtual bool draggingUpdated(IslandController&, const FileShelfDrag&) { return false; }
    virtual void draggingExited(IslandController&) { }
    virtual bool performDrop(IslandController&, const FileShelfDrag&) { return false; }
    // An island that starts drawing joins the islands that may show the shelf; one that stops leaves.
    virtual void attach(IslandController&) { }
    virtual void detach(IslandController&) { }
    // Sets whether this island can anchor the shelf; whether that changed its entry.
    virtual bool setAnchorVisible(IslandController&, bool /*visible*/) { return false; }
    virtual bool ownedBy(IslandController&) { return false; }
    virtual void closeShelf() { }
    virtual void applyPreferences() { }
};

// The battery reading of the primary island.
class BatteryAreaPart {
public:
    virtual ~BatteryAreaPart() = default;
    // The first reading, when the primary island starts.
    virtual void startBattery(IslandController&) { }
    // A new reading: every 30 s, and after the self-test sets or clears the simulated one.
    virtual void refreshBattery(IslandController&) { }
};

// Developer tooling: the debug log, the self-test commands and the promo film.
class DevToolsPart {
public:
    virtual ~DevToolsPart() = default;
    virtual void debug(IslandController&, const QString& /*line*/) { }
    virtual void publishGeometry(IslandController&) { }
    virtual void pollCommands(IslandController&) { }
    // The promo film renders its own frames while this holds.
    virtual bool suppressLive() { return false; }
    // The film's clock, while it runs; both island time and media time then read it.
    virtual std::optional<double> promoTime() { return std::nullopt; }
    // One step of the promo capture, when it records.
    virtual void promoCapture(IslandController&, double /*mediaTime*/) { }
    // The promo film mode (TARNLIGHT_PROMO); its recorder starts with the primary island.
    virtual bool promoOn() { return false; }
    virtual void startPromo(IslandController&, const QString& /*folder*/, double /*fps*/) { }
};

// One laid-out activity drop: the activity and its rectangle in view coordinates.
struct ActivityDrop {
    IslandActivityItem item;
    RectF rect;

    bool operator==(const ActivityDrop&) const = default;
};

// The island's own picture: one frame drawn from the island's state, the widget context of a frame and
// the activity drops that drawing, hit testing and the repaint key share.
class IslandDrawingPart {
public:
    virtual ~IslandDrawingPart() = default;
    // Draws the frame; the state's `dirty` holds the rectangle being repainted.
    virtual void draw(IslandController&, Surface&) { }
    // The placed widgets alone, at a fade; what a widget snapshot renders.
    virtual void drawWidgets(IslandController&, Surface&, double /*fade*/) { }
    // The glass tint g of the chrome's background and style, and the backdrop strength s while the
    // backdrop shows media; the open body is filled at alpha (1 − g) × (1 − s).
    virtual double glassTint(IslandController&) { return 0; }
    virtual double backdropStrength(IslandController&) { return 0; }
    // The widget context of this frame; nothing keeps the last one.
    virtual std::optional<WidgetContext> makeContext(IslandController&) { return std::nullopt; }
    virtual std::vector<ActivityDrop> activityDrops(IslandController&, const RectF& /*island*/) { return {}; }
    // What the frame covers, for the panel's bounding shape (grown by the chrome's reach under a compositor);
    // nothing leaves the shape as it is.
    virtual std::optional<std::vector<RectF>> drawnArea(IslandController&) { return std::nullopt; }
    // What the next frame fills with opaque paint whatever lies under it (view rectangles), which the
    // view need not clear before drawing; nothing by default.
    virtual std::vector<RectF> opaqueArea(IslandController&) { return {}; }
};

// Every part of one island. The geometry, the layout, the input and the widget area have no default
// and are always given (the island will not start without them): an island left with inert ones would
// show, but neither lay out, take a press nor edit its widgets. The other parts default to the inert one;
// the notices, the band and the motion are their concrete owners, by default notices that play nothing
// and read no chat, a band that no session area's detail page displaces, and a motion that hears no
// music on a desktop without windows.
struct IslandParts {
    std::shared_ptr<IslandGeometry> geometry;
    std::shared_ptr<IslandLayoutPart> layout;
    std::shared_ptr<IslandMotion> motion;
    std::shared_ptr<IslandPrefsPart> prefs = std::make_shared<IslandPrefsPart>();
    std::shared_ptr<IslandSnapshotPart> snapshot = std::make_shared<IslandSnapshotPart>();
    std::shared_ptr<IslandInputPart> input;
    std::shared_ptr<IslandChromePart> chrome = std::make_shared<IslandChromePart>();
    std::shared_ptr<IslandNotices> notices = std::make_shared<IslandNotices>();
    std::shared_ptr<SessionAreaPart> sessions = std::make_shared<SessionAreaPart>();
    std::shared_ptr<IslandBand> band;
    std::shared_ptr<WidgetAreaPart> widgets;
    std::shared_ptr<CatAreaPart> cat = std::make_shared<CatAreaPart>();
    std::shared_ptr<ShelfAreaPart> shelf = std::make_shared<ShelfAreaPart>();
    std::shared_ptr<BatteryAreaPart> battery = std::make_shared<BatteryAreaPart>();
    std::shared_ptr<DevToolsPart> devtools = std::make_shared<DevToolsPart>();
    std::shared_ptr<IslandDrawingPart> drawing = std::make_shared<IslandDrawingPart>();
};
