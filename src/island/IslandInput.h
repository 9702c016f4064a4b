#pragma once

#include "foundation/Geometry.h"
#include "island/ActivityDrop.h"
#include "island/IslandHover.h"
#include "island/PointerInput.h"
#include "island/Tween.h"
#include "platform/PointerMonitor.h"
#include "widgets/music/MusicCatalog.h"

#include <QRegion>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class IslandController;
class MenuTarget;
class NowPlayingSource;
class RuntimeWidgetOverlay;
class SettingsWindowLink;
enum class ApprovalMode;
enum class SettingsPane;
struct WidgetEditorRequest;
class QObject;

// One of the music widget's controls: its command and its widget-local rectangle.
struct MusicControl {
    MusicCommand command = MusicCommand::playPause;
    RectF rect;
};

// What the island's input reaches beyond the island's own parts: the music centre, the pomodoro, the
// widgets, the screen state and the pointer monitor of the display. The defaults are the program's own;
// the music widget's controls have none, so whoever builds an island says where they come from.
class IslandInputSources {
public:
    virtual ~IslandInputSources() = default;
    virtual NowPlayingSource* music();
    virtual void musicCommand(MusicCommand command, MusicPlayerID player);
    // The music widget's controls for a widget size, when what it shows now can be controlled; none
    // otherwise.
    virtual std::vector<MusicControl> musicControls(SizeF size) = 0;
    virtual void togglePomodoro();
    // The sizes a widget offers, in its order.
    virtual std::vector<WidgetSize> widgetSizes(WidgetKind kind);
    // The widget's own click at a widget-local point; true when it took the click.
    virtual bool widgetClick(WidgetKind kind, PointF local, Placement placement, SizeF size, const WidgetContext& ctx);
    // The screen is locked, asleep or in the simulated lock.
    virtual bool screenUnavailable();
    virtual bool applicationActive();
    // Presses and moves anywhere on the display; nothing where the display offers no such monitor.
    virtual std::unique_ptr<PointerMonitor> makeMonitor(PointerMonitor::Handler handler);
};

// The ordinary press in progress: where it went down and what it went down on.
struct NormalPress {
    PointF point;
    std::optional<WidgetKind> kind;
    std::optional<std::uint32_t> row;
};

// A press that may become a long press.
struct LongPress {
    PointF point;
    double start = 0;
    std::optional<WidgetKind> kind;
};

// A sideways drag of the island: where it started and the offset it started from.
struct HorizontalDrag {
    PointF point;
    double offset = 0;
};

// What the island's input keeps between events and frames: where the pointer is and whether it is on the
// island, the presses in progress, the highlight under the pointer in the open island and its fade, the
// context menu being up, the sideways offset with its drag and ease back, and the content width the band
// scrolls over.
struct InputState {
    bool lastInside = false;
    bool pointerInside = false;
    std::optional<double> pressReleasedSince;
    std::optional<NormalPress> normalPress;
    std::optional<LongPress> longPress;
    PointF hoverPoint;
    std::optional<IslandHover> islandHover;
    Tween islandHoverT;
    bool menuOpen = false;
    // Drag events since the last press, for the input log's sampling.
    int dragEvents = 0;
    double horizontalOffset = 0;
    std::optional<HorizontalDrag> horizontalDrag;
    Tween horizontalReturn;
    double runtimeContentWidth = 0;
    // The live overlays over widgets (camera picture, cat rig), by kind; made on first need and kept.
    std::map<WidgetKind, std::shared_ptr<RuntimeWidgetOverlay>> overlays;
};

// The island's pointer input: which points it takes (its hit rule and the panel's input shape), the
// press, drag and release chain on the island, clicks elsewhere that close it, and the input log's
// event lines. One per island; every handler does nothing once its island's panel is gone.
//
// It owns the pointer's place, the presses, the hover highlight, the menu flag and the sideways offset
// (`InputState`): its readers are const, and each verb that changes one of them asks the island's frame
// requests for the stage that reads it (the pointer, open, look or band stage), keeping the stage while
// the highlight's fade or the offset's ease back runs. The island view hands it the pointer's events;
// the frame loop, the motion, geometry, layout and preference parts, the layout editor, the menu and the
// developer tools call its verbs. Main thread only.
class IslandInput {
public:
    // Every island is given the program's settings link and its input sources, so no settings request
    // or music control falls on an empty one.
    IslandInput(std::shared_ptr<SettingsWindowLink> settings, std::shared_ptr<IslandInputSources> sources);
    ~IslandInput();

    IslandInputSources& sources() { return *m_sources; }
    // The link to the settings window, which a further island made beside this one is given too.
    const std::shared_ptr<SettingsWindowLink>& settings() const { return m_settings; }

    // The pointer this frame in view points, and whether it lies on the island.
    PointF hoverPoint() const { return m_state.hoverPoint; }
    bool pointerInside() const { return m_state.pointerInside; }
    // The ordinary press and the long-press candidate in progress.
    const std::optional<NormalPress>& normalPress() const { return m_state.normalPress; }
    const std::optional<LongPress>& longPress() const { return m_state.longPress; }
    // The highlight under the pointer in the open island, and its fade (1 shown).
    const std::optional<IslandHover>& hover() const { return m_state.islandHover; }
    const Tween& hoverFade() const { return m_state.islandHoverT; }
    // The context menu runs over the island.
    bool menuOpen() const { return m_state.menuOpen; }
    // The live overlays over widgets, by kind, as the last sync left them.
    const std::map<WidgetKind, std::shared_ptr<RuntimeWidgetOverlay>>& overlays() const { return m_state.overlays; }
    // How far the island sits from its centred place, the sideways drag in progress and the ease back
    // inside the screen after one.
    double horizontalOffset() const { return m_state.horizontalOffset; }
    const std::optional<HorizontalDrag>& horizontalDrag() const { return m_state.horizontalDrag; }
    const Tween& horizontalReturn() const { return m_state.horizontalReturn; }
    // The width of the open layout's content, which a band wider than its room scrolls over.
    double contentWidth() const { return m_state.runtimeContentWidth; }

    // The frame's pointer: where it is and whether it lies on the island; true when it moved.
    bool notePointer(IslandController& c, PointF mouse, bool inside);
    // Whether the pointer crossed the island's edge since the last frame that asked.
    bool crossedEdge(bool inside);
    // A held press, button or drag whose button is seen up (`waiting`) for half a second lost its
    // release; true once, at that frame. Anything else restarts the wait.
    bool releaseOverdue(IslandController& c, bool waiting, double now);
    // The presses in progress are done with: both, the ordinary one, or the long-press candidate.
    void dropPresses(IslandController& c);
    void dropNormalPress(IslandController& c);
    void dropLongPress(IslandController& c);
    // The long-press candidate as if held past its threshold at `now` (the self-test's long press).
    void ripenLongPress(IslandController& c, double now);
    // The panel grew or shrank by `dy` under the stored press points.
    void shiftPresses(IslandController& c, double dy);
    // The highlight follows this frame's target under the pointer: a new one fades in, none fades out,
    // and a row whose detail page opened loses its highlight at once.
    void followHover(IslandController& c, const std::optional<IslandHover>& candidate, PointF mouse);
    // Puts the island at a sideways offset, at rest.
    void placeAt(IslandController& c, double offset);
    // The offset follows its ease back at `now`, unless a sideways drag holds it.
    void stepOffset(IslandController& c, double now);
    // The context menu came up over the island, or went.
    void noteMenuShown(IslandController& c, bool shown);
    // The layout's content width, after each layout.
    void noteContentWidth(IslandController& c, double width);

    // The settings window through the link: on a widget's page, on the page it was left at, and its
    // model brought up to date after a change the window shows.
    void showSettings(IslandController& c, SettingsPane pane);
    void showSettingsWindow(IslandController& c);
    void refreshSettings(IslandController& c);

    // What the island view hands on. Points are view points (origin bottom-left, y up).
    bool accepts(IslandController& c, PointF p);
    // The area accepts() takes, in view points: whole pixels of the panel at its scale, so the server's
    // input shape and the hit rule agree away from edge pixels.
    std::vector<RectF> acceptedRegion(IslandController& c);
    // How often the region was built anew since this part was made.
    int regionBuilds() const { return m_regionBuilds; }

    // `screenPoint` is the pointer in screen points, y up from the primary screen's bottom edge.
    void refreshMouseAcceptance(IslandController& c, PointF screenPoint, bool fromMonitor);
    // The panel's flag at the pointer, as the input log shows it.
    bool ignoresMouseEvents() const { return m_ignores; }

    void installOutsideMonitor(IslandController& c);
    void removeOutsideMonitor(IslandController& c);
    bool outsideMonitorsInstalled() const { return m_globalMonitor || m_localMonitor; }
    // A click anywhere while the monitors run; `screenPoint` as for mouse acceptance.
    void outsideClick(IslandController& c, PointF screenPoint);
    void closeIsland(IslandController& c, bool explicitly);

    void mouseDown(IslandController& c, PointF p);
    void mouseDragged(IslandController& c, PointF p);
    void mouseUp(IslandController& c, PointF p);
    // Opens the closed island on a click; true when it did.
    bool clickOpen(IslandController& c, PointF p);
    // The click-open state without checks or log lines.
    void holdOpenFromClick(IslandController& c);
    bool activityDropContains(IslandController& c, PointF p);
    bool clickActivityDrop(IslandController& c, PointF p);
    void musicClick(IslandController& c, PointF p);
    void widgetClick(IslandController& c, WidgetKind kind, PointF p);
    bool levelHit(IslandController& c, PointF p);

    // The sideways drag of the island, first in the press, drag and release chains; each true when it
    // took the event.
    bool beginHorizontalDrag(IslandController& c, PointF p);
    bool moveHorizontalDrag(IslandController& c, PointF p);
    bool finishHorizontalDrag(IslandController& c, PointF p);
    // How far the island may sit from its centred place on either side.
    double horizontalLimit(IslandController& c);

    // The context menu on a right click or Control-click, run modally; keys while the layout editor is on.
    void rightMouseDown(IslandController& c, PointF p);
    // True when the island consumed the key.
    bool keyDown(IslandController& c, int keyCode);
    // Stores one approval mode in "approval.json"; a failed write keeps the mode the hook still follows.
    void setApproval(IslandController& c, bool shell, ApprovalMode mode);
    void scrollWheel(IslandController& c, const ScrollInput& scroll, PointF p);
    // The band's content width, its width limit and how far it may scroll.
    double bandContentWidth(IslandController& c);
    double bandWidthLimit(IslandController& c);

    // In-place text entry for a widget: the island stays open while the widget area's editor takes the
    // keyboard, and a press in another program ends the entry, as does any press on the island outside
    // the editor and closing the island. Begins only while the island is open.
    void beginWidgetText(IslandController& c, const WidgetEditorRequest& request);
    bool widgetEditorHasRequest(IslandController& c);
    // Places the entry every frame.
    void syncWidgetEditor(IslandController& c);
    // Ends in-place text entry without submitting it, when one runs.
    void endWidgetEditor(IslandController& c);
    bool editorMonitorInstalled() const { return m_editorMonitor != nullptr; }
    // Places, shows, hides and pauses the widgets' live overlays (IslandWidgetOverlays.cpp).
    void syncWidgetOverlays(IslandController& c);

    // The input log's lines for presses and releases ("down", "ctrl-down", "up", "right-down") and drags.
    void logEvent(IslandController& c, const QString& name, PointF p);
    void logDragged(IslandController& c, PointF p);

    // A point given as x from the desktop's left edge and y from the top of the island's screen, as a
    // view point; toTopLeft is its inverse. The geometry report writes its points so.
    static PointF fromTopLeft(const IslandController& c, double x, double y);
    static PointF toTopLeft(const IslandController& c, PointF viewPoint);
    // The widget-local point of a view point on a canvas (origin top left, y down).
    static PointF widgetPoint(const WidgetCanvas& canvas, PointF p);

private:
    class LocalMonitor;

    void setClickOpenState(IslandController& c);
    void dropEditorMonitor();
    QString dragText(IslandController& c, bool withTarget);
    QRegion outlinePixels(IslandController& c, const RectF& island, double radius, double scale, double height);

    InputState m_state;
    std::shared_ptr<SettingsWindowLink> m_settings;
    std::shared_ptr<IslandInputSources> m_sources;
    bool m_ignores = true;
    std::unique_ptr<PointerMonitor> m_globalMonitor;
    std::unique_ptr<LocalMonitor> m_localMonitor;
    int m_regionBuilds = 0;

    // The island outline's pixels, rebuilt only when the outline changes.
    struct OutlineKey {
        RectF island;
        double radius = 0;
        double top = 0;
        double scale = 0;
        double height = 0;
        bool operator==(const OutlineKey&) const = default;
    };
    std::optional<OutlineKey> m_outlineKey;
    // The last menu's actions, alive until the next menu.
    std::unique_ptr<MenuTarget> m_menuTarget;
    std::unique_ptr<PointerMonitor> m_editorMonitor;
    QRegion m_outline;
};
