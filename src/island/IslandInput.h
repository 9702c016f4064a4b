#pragma once

#include "foundation/Geometry.h"
#include "island/IslandParts.h"
#include "island/PointerInput.h"
#include "platform/PointerMonitor.h"
#include "widgets/music/MusicCatalog.h"

#include <QRegion>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class MenuTarget;
class NowPlayingSource;
class SettingsWindowLink;
enum class ApprovalMode;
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

// The island's pointer input: which points it takes (its hit rule and the panel's input shape), the
// press, drag and release chain on the island, clicks elsewhere that close it, and the input log's
// event lines. One per island; every handler does nothing once its island's panel is gone.
class IslandInput : public IslandInputPart {
public:
    // Every island is given the program's settings link and its input sources, so no settings request
    // or music control falls on an empty one.
    IslandInput(std::shared_ptr<SettingsWindowLink> settings, std::shared_ptr<IslandInputSources> sources);
    ~IslandInput() override;

    IslandInputSources& sources() { return *m_sources; }
    // The link to the settings window, which a further island made beside this one is given too.
    const std::shared_ptr<SettingsWindowLink>& settings() const { return m_settings; }

    // The settings window through the link: on a widget's page, on the page it was left at, and its
    // model brought up to date after a change the window shows.
    void showSettings(IslandController& c, SettingsPane pane) override;
    void showSettingsWindow(IslandController& c) override;
    void refreshSettings(IslandController& c) override;

    bool accepts(IslandController& c, PointF p) override;
    // The area accepts() takes, in view points: whole pixels of the panel at its scale, so the server's
    // input shape and the hit rule agree away from edge pixels.
    std::vector<RectF> acceptedRegion(IslandController& c);
    // How often the region was built anew since this part was made.
    int regionBuilds() const { return m_regionBuilds; }

    void refreshMouseAcceptance(IslandController& c, PointF screenPoint, bool fromMonitor) override;
    // The panel's flag at the pointer, as the input log shows it.
    bool ignoresMouseEvents() const { return m_ignores; }

    void installOutsideMonitor(IslandController& c) override;
    void removeOutsideMonitor(IslandController& c) override;
    bool outsideMonitorsInstalled() const { return m_globalMonitor || m_localMonitor; }
    // A click anywhere while the monitors run; `screenPoint` as for mouse acceptance.
    void outsideClick(IslandController& c, PointF screenPoint);
    void closeIsland(IslandController& c, bool explicitly) override;

    void mouseDown(IslandController& c, PointF p) override;
    void mouseDragged(IslandController& c, PointF p) override;
    void mouseUp(IslandController& c, PointF p) override;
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
    void rightMouseDown(IslandController& c, PointF p) override;
    bool keyDown(IslandController& c, int keyCode) override;
    // Stores one approval mode in "approval.json"; a failed write keeps the mode the hook still follows.
    void setApproval(IslandController& c, bool shell, ApprovalMode mode);
    void scrollWheel(IslandController& c, const ScrollInput& scroll, PointF p) override;
    // The band's content width, its width limit and how far it may scroll.
    double bandContentWidth(IslandController& c);
    double bandWidthLimit(IslandController& c);

    // In-place text entry for a widget: the island stays open while the widget area's editor takes the
    // keyboard, and a press in another program ends the entry, as does any press on the island outside
    // the editor and closing the island.
    void beginWidgetText(IslandController& c, const WidgetEditorRequest& request) override;
    void syncWidgetEditor(IslandController& c) override;
    void endWidgetEditor(IslandController& c) override;
    bool editorMonitorInstalled() const { return m_editorMonitor != nullptr; }

    void logEvent(IslandController& c, const QString& name, PointF p) override;
    void logDragged(IslandController& c, PointF p) override;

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
