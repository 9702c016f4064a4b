#pragma once

#include "island/FrameRequests.h"
#include "island/FrameState.h"
#include "island/IslandGeometry.h"
#include "island/IslandInspection.h"
#include "island/IslandMotion.h"
#include "island/IslandReadings.h"
#include "island/IslandServices.h"
#include "island/IslandSnapshot.h"
#include "island/LayoutEditor.h"
#include "island/NotchScreen.h"
#include "island/OpenState.h"
#include "island/StandInPointer.h"
#include "sessions/NoticeIntake.h"
#include "shelf/FileShelfAnchors.h"

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class DevToolsPort;
class FrameDriver;
class FrameWitness;
class InputLog;
class InputLogPlace;
class IslandBand;
class IslandBattery;
class IslandCat;
class IslandChromeDriver;
class IslandDrawing;
class IslandEditorPart;
class IslandInput;
class IslandNotices;
class IslandPanel;
class IslandPreferences;
class IslandShelf;
class IslandView;
class IslandWidgetSnapshot;
class IslandLayout;
class NotificationCenter;
class PerfProbe;
class PointerSource;
class Prefs;
class QTimer;
class SessionAreaPort;
class StickyBoard;
class WeChatWatcher;
class SystemLevels;
class TerminalWindowSource;
struct ExternalNotice;
struct LevelChange;
class UserDefaults;
struct PointerState;

// One island: the panel on one screen with its views and frame loop, the owners of its state, and the
// services all islands share. A coordinator: each piece of the island's state has one owner (the open
// state, the editor, the notices, the band, the layout, the session area …) that keeps it private and
// changes it only through its verbs, which ask the frame stages they affect. Main thread only.
//
// The shell makes one controller per chosen screen, the first without a primary, then starts the
// primary with start() and the others with startSecondary(). A controller that goes away leaves the
// registry of live islands and drops its observers by itself.
class IslandController : public QObject, public ExternalNoticeIsland, public FileShelfIsland {
    Q_OBJECT
public:
    // What an island takes from the program, so tests can stand in for every piece of it.
    struct Environment {
        UserDefaults* defaults = nullptr;
        NotificationCenter* center = nullptr;
        Prefs* prefs = nullptr;
        // Reads an environment variable; nothing when unset.
        std::function<std::optional<std::string>(const char*)> environment;
        // Island time: seconds of uptime.
        std::function<double()> uptime;
        // The wall clock the island's minutes turn by: milliseconds since 1970.
        std::function<qint64()> wallClock;
        std::shared_ptr<PointerSource> pointer;
        std::shared_ptr<IslandServiceFactory> services;
        InputLogPlace* inputLogPlace = nullptr;
        // The screen's refresh rate in Hz, which caps the frame driver; 0 when unknown.
        std::function<double()> refreshRate;
        // The owners the island is made of, each always given (the island will not start without one):
        // concrete owners that keep their own state, and two ports where the island calls up a floor.
        std::shared_ptr<IslandGeometry> geometry;
        std::shared_ptr<IslandLayout> layout;
        std::shared_ptr<IslandMotion> motion;
        std::shared_ptr<IslandPreferences> preferences;
        std::shared_ptr<IslandWidgetSnapshot> snapshot;
        std::shared_ptr<IslandInput> input;
        std::shared_ptr<IslandChromeDriver> chrome;
        std::shared_ptr<IslandNotices> notices;
        std::shared_ptr<SessionAreaPort> sessions;
        std::shared_ptr<IslandBand> band;
        std::shared_ptr<IslandEditorPart> widgets;
        std::shared_ptr<IslandCat> cat;
        std::shared_ptr<IslandShelf> shelf;
        std::shared_ptr<IslandBattery> battery;
        std::shared_ptr<DevToolsPort> devtools;
        std::shared_ptr<IslandDrawing> drawing;
        // The frame loop's timing probe; the shared one when not given.
        PerfProbe* probe = nullptr;
        // Whether the primary's start() points the shared services' log hooks at its logs (the
        // program's own services, not a test's).
        bool installLogHooks = false;
        // What the notice intake reaches beyond the island; the program's own when not given.
        std::function<NoticeIntake::Services()> noticeServices;
        // The system volume and brightness the primary's start() watches; none in most tests.
        SystemLevels* levels = nullptr;
        // The terminal window list of this desktop; none lists no windows.
        std::shared_ptr<TerminalWindowSource> terminalWindows;
        // The sticky-note board whose due notes the primary reports; none in most tests.
        StickyBoard* stickies = nullptr;
        // The chat apps' unread watcher whose changes the primary turns into notices; none in most tests.
        WeChatWatcher* chats = nullptr;
        // Hears the frame witness's reports (TARNLIGHT_FRAME_WITNESS=1); without it a report ends the
        // program.
        std::function<void(const std::string&)> frameWitnessFailed;
    };

    // The program's own environment is ProgramIsland::environment(); every island is given one.
    IslandController(const NotchScreen& notch, IslandController* primary, Environment environment);
    ~IslandController() override;
    // What the next frame must step, asked for by what changed. Recorded each frame; the frame does not
    // read it yet and steps everything.
    FrameRequests& requests() { return m_requests; }
    // The stages asked for by the time the last frame began.
    NeedSet lastNeeds() const { return m_lastNeeds; }
    // Whether the frame witness watches this island's frames (TARNLIGHT_FRAME_WITNESS=1).
    bool frameWitnessOn() const { return m_witness != nullptr; }
    // How far the island is open and why; its verbs open and close the island.
    OpenState& open() { return m_open; }
    // The island's layout editor: its verbs for the presses, keys, menu, frame loop, settings window and
    // developer tools, and its readers for everything that shows or depends on the edit mode.
    LayoutEditor& editor() { return *m_editor; }
    const LayoutEditor& editor() const { return *m_editor; }
    // The pointer the self-test and the promo film put in place of the display's; its verbs place it.
    StandInPointer& standInPointer() { return m_standIn; }
    const StandInPointer& standInPointer() const { return m_standIn; }
    // The owners, to read only.
    IslandInspection inspect() const
    {
        return IslandInspection(m_open, band(), m_frame, preferences(), m_standIn, cat(), *m_env.battery,
            layout(), *m_env.sessions, motion(), input(), *m_env.chrome);
    }
    // What the island shows of the services: the primary's own, which a further island reads too.
    const IslandReadings& readings() const;
    // The primary's, for the owners that feed it (the battery).
    IslandReadings& readings();
    // The band, its swell, split, scroll and level display; the frame loop and the other owners call its
    // verbs.
    IslandBand& band() { return *m_env.band; }
    const IslandBand& band() const;
    // The widget snapshot, whether it renders and the picture it keeps; the frame loop, the motion and the
    // layout call its verbs.
    IslandWidgetSnapshot& widgetSnapshot() { return *m_env.snapshot; }
    const IslandWidgetSnapshot& widgetSnapshot() const;
    // The frame loop's own state: its rate, its clock and what the last repaint drew; changed only by the
    // frame loop and the repaint verbs below.
    const FrameState& frame() const { return m_frame; }
    // The next frame repaints the whole island, whatever its repaint key says (a change the key does not
    // hold, or pictures cached under it that went stale).
    void repaintInFull();
    // The next full repaint also clears `area`, in view coordinates: the panel took a new size and what
    // the last repaint covered no longer says what lies on it.
    void clearOnNextRepaint(const RectF& area);
    // The next frame's clock step measures from media time `media`.
    void startFrameClockAt(double media);
    // While it lives, the paint in progress repaints `area` (view coordinates): a drawing made outside
    // the view's own paint (a snapshot, a preview) says what it covers. The area before comes back after.
    class PaintArea {
    public:
        PaintArea(IslandController& c, const RectF& area)
            : m_c(c)
            , m_was(std::exchange(c.m_frame.dirty, area))
        {
        }
        ~PaintArea() { m_c.m_frame.dirty = m_was; }
        PaintArea(const PaintArea&) = delete;
        PaintArea& operator=(const PaintArea&) = delete;

    private:
        IslandController& m_c;
        RectF m_was;
    };
    // How settings reach the island, and the behaviour, settings signature and width cap it keeps.
    IslandPreferences& preferences() { return *m_env.preferences; }
    const IslandPreferences& preferences() const;
    // Developer mode (BRIGHTMOOR_DEBUG or TARNLIGHT_PROMO "1"), as the island was made.
    bool debugEnabled() const { return m_debugEnabled; }
    // The cat's mood, look and switch; the frame loop, the notices and the developer tools call its verbs.
    IslandCat& cat() { return *m_env.cat; }
    const IslandCat& cat() const;
    // The widget area's layout: the stored model, the shown layout, the widget context and the widgets'
    // frames; readers and verbs are the layout's own.
    IslandLayout& layout();
    const IslandLayout& layout() const;
    // The motion, its shape springs, runtime display and light; the frame loop and the drawing call its
    // verbs.
    IslandMotion& motion() { return *m_env.motion; }
    const IslandMotion& motion() const;
    // The island's shapes and rectangles, which every owner that places or draws reads.
    IslandGeometry& geometry() { return *m_env.geometry; }
    // The outline's layers, the cat's label and the backdrop; the frame loop, the preferences and the
    // notices call its verbs.
    IslandChromeDriver& chrome() { return *m_env.chrome; }
    // What the island draws into its view and the area it covers; the view's paint, the snapshots and the
    // presses call it.
    IslandDrawing& drawing() { return *m_env.drawing; }
    // The widget area: its stored arrangement, the widget under a point and the widget text editor; the
    // presses, the menu and the input call it.
    IslandEditorPart& widgetArea() { return *m_env.widgets; }
    // The battery's reading and its low-battery sound; the frame loop and the self-test commands call it.
    IslandBattery& battery() { return *m_env.battery; }
    // The session area, the agents' floor as the island reaches it; the frame loop and the other owners
    // call it.
    SessionAreaPort& sessionArea() { return *m_env.sessions; }
    // The developer tools: the log, the geometry report, the self-test commands and the promo film.
    DevToolsPort& devtools() { return *m_env.devtools; }
    const NotchScreen& notch() const { return m_notch; }
    IslandPanel* window() const { return m_window; }
    IslandView* canvas() const { return m_canvas; }
    // The island's pointer input: the presses, the hover, the menu and the sideways offset, with its
    // verbs; and the same to read.
    IslandInput& input() { return *m_env.input; }
    const IslandInput& input() const { return *m_env.input; }
    // The island's side of the file shelf.
    IslandShelf& shelf() { return *m_env.shelf; }
    // The island's notices: the one shown, its badge and the chat slot; the intake, the frame loop and
    // the presses call its verbs.
    IslandNotices& notices() { return *m_env.notices; }
    const IslandNotices& notices() const { return *m_env.notices; }
    const IslandSharedServices& services() const { return m_services; }
    IslandController* primaryController() const { return m_primary.data(); }
    bool isPrimary() const { return m_isPrimary; }
    // Whether a frame runs now whose widget stage is still to come: a change of the layout it makes is
    // stepped and painted by the same frame, and asks for no frame of its own.
    bool widgetsStepAhead() const { return m_widgetsAhead; }
    UserDefaults& defaults() const { return *m_env.defaults; }
    Prefs& prefs() const { return *m_env.prefs; }
    // Nothing in tests that give no centre.
    NotificationCenter* center() const { return m_env.center; }
    // The system volume and brightness; nothing in tests that give none.
    SystemLevels* levels() const { return m_env.levels; }
    PointerSource& pointer() const { return *m_env.pointer; }
    IslandServiceFactory& serviceFactory() const { return *m_env.services; }
    FrameDriver* frameDriver() const { return m_frameDriver; }
    QTimer* displayTimer() const { return m_displayTimer; }
    QTimer* quotaTimer() const { return m_quotaTimer; }
    QTimer* terminalTimer() const { return m_terminalTimer; }
    QTimer* batteryTimer() const { return m_batteryTimer; }
    TerminalWindowSource& terminalWindows() const { return *m_env.terminalWindows; }
    // Reads an environment variable through the island's environment; nothing when unset.
    std::optional<std::string> environmentValue(const char* name) const;

    // Every live island, in the order they were made.
    static std::vector<IslandController*> liveControllers();
    // How many islands live; a frame asks without building the list.
    static std::size_t liveCount();

    // The panel of a screen: its full width, hanging from the top edge, 64 points shorter than the
    // screen and at least 1 point high. In Qt's global coordinates.
    static QRect panelFrame(const RectF& screenFrame);
    static bool framesMatch(const RectF& a, const RectF& b);
    // Whether two screens describe the same notch: frames, holes and heights within half a point and
    // scales within 0.01; whether the notch is synthetic does not count.
    static bool describesSameNotch(const NotchScreen& a, const NotchScreen& b);

    // Points the four widget-host hooks at this island (the primary's start), each holding it weakly.
    void installWidgetHost();
    // Re-points the text-editing, settings and log hooks at this island; first thing of every press.
    void activateWidgetHost();
    // A widget notice: dropped with notices off unless it is the pomodoro's, else shown at once.
    void presentWidgetNotice(const QString& title, const QString& detail, const QString& symbol);
    // Hands the union of every live island's visibleWidgets to the widget host.
    void publishWidgetVisibility();
    // Observes what the widgets and the band read from outside the frames: a widget's change notice asks
    // for the widgets stage while this island places it, a band's for the band stage, and a skin chosen
    // asks for the widgets stage.
    void observeWidgetChanges();

    // Refits the island's views to the panel after its size changed.
    void fitRootToWindow();

    // Writes "tarnlight.island.hidden" and hides the panel, or shows it without activating anything.
    void setIslandHidden(bool hidden);

    // One line of the diagnostic input log.
    void logInput(const QString& text) override;
    // A notice from another program (a link or a notice file): the cat's look, a sound, a log line and,
    // when the user wants notices, the notice itself.
    void noteExternal(const ExternalNotice& notice);

    // The notice intake's view of the island: its clock, the cat's holds and texts, and presenting.
    double islandNow() override { return now(); }
    void setExternalParts(const QStringList& parts) override;
    void holdUntil(Hold hold, double until) override;
    // Makes the notice current at island time `now`, replacing any other.
    void present(const Notice& notice, double now) override;
    // The file shelf's view of the island: its window and screen in screen points (y up), its shape now
    // and whether it wants to be open.
    QObject* shelfGuard() override { return this; }
    RectF shelfWindowFrame() override;
    std::optional<RectF> shelfScreenFrame() override;
    RectF currentIsland() override;
    bool wantsOpen() override;
    std::optional<PointerState> framePointer() override { return m_framePointer; }
    // Presents the notice of a newer version and redraws.
    void noteUpdate(const QString& version);
    // Presents the notice that later starts cannot reach this copy through the channel at `path`.
    void noteChannelUnavailable(const QString& path);
    // Passes a system level change to the level display.
    void noteSystemLevel(const LevelChange& change);
    // One line of the developer log; nothing unless developer mode is on.
    void debug(const QString& text);

    // Island time and media time of this frame; the promo film's clock while it runs. Island time
    // stands still through a frame and through a paint soon after it: every step of the frame, and the
    // drawing, see the moment the chrome's and the snapshot's layers were posed for.
    double now() const;
    // While it lives, island time is what a paint of the island sees: the last frame's moment, when
    // that was a moment ago.
    class PaintMoment {
    public:
        explicit PaintMoment(IslandController& c)
            : m_c(c)
            , m_was(std::exchange(c.m_inPaint, true))
        {
        }
        ~PaintMoment() { m_c.m_inPaint = m_was; }
        PaintMoment(const PaintMoment&) = delete;
        PaintMoment& operator=(const PaintMoment&) = delete;

    private:
        IslandController& m_c;
        bool m_was;
    };
    double mediaTime() const;

    // The frame driver, the timers and the panel: the primary runs all timers, a further island only its
    // frames and one slow fallback timer.
    void start();
    void startSecondary(IslandController& primary);
    // Stops the frames and timers, leaves the registry and orders the panel out. A stopped island is
    // never started again.
    void stopDrawing();
    // Moves a live island onto its screen's notch as it is now; nothing when nothing changed.
    void adopt(const NotchScreen& notch);
    // Orders the panel out when the user hid the island from the menu-bar item.
    void applySavedIslandVisibility();
    // The promo film's frame rate: TARNLIGHT_PROMO_FPS when it reads as a positive number, else 30.
    static double promoFrameRate(const std::optional<std::string>& text);
    // What the fallback display timer and the primary's 1 s terminal timer do when they fire.
    void displayTimerFired();
    // A frame of the driver, to be shown at `target` (host seconds): ticks and pushes the fallback back.
    void driverFired(double target);
    // A frame of the driver pushes the fallback ticker back by its interval.
    void deferFallback();
    void terminalTimerFired();
    // Reads the battery again (or takes the simulated reading), sounds a low battery and stores it.
    void refreshBattery();

    // Still images of the island for the settings preview: a key of everything they show, the island
    // forced into a preview state (0 collapsed, 1 hover, 2 expanded), and the open island as a flat card.
    std::uint64_t snapshotSignature();
    std::optional<IslandSnapshot> snapshotRuntimeState(int state, double scale);
    std::optional<IslandSnapshot> snapshotOpenIsland(double scale);

    // One frame; nothing while the promo film renders its own.
    void tick();
    void tickBody();
    void updateFrameRate();
    void releaseIdleCache();

    // The pointer of this frame in the canvas's view coordinates, from screen points (y up).
    PointF canvasPoint(PointF screenPoint) const;

private:
    void configureWindow();
    // Cuts the panel to the drawn area, grown by the chrome's reach where a compositor blends
    // transparency.
    void updateBoundingShape();
    // View rectangles grown on every side by `by` and joined, within `within`.
    static std::vector<RectF> grownArea(const std::vector<RectF>& area, double by, const RectF& within);
    // Marks what the island paints as needing display, as a new picture of it would: not the rest of
    // the panel, which spans the screen. The whole canvas when that area is unknown.
    void markIslandNeedsDisplay();
    void observePreferences();
    void userDefaultsChanged();
    // The primary's readings, read again from the shared services after they changed.
    void readQuota();
    void readChats();
    // Asks this island's frames, and those of the islands that read its readings, for the readings stage.
    void askReadingsFrames();
    void stepStalePress(const PointerState& pointer, double now);
    // Reads the pointer again `seconds` from now, outside the frames, and asks the pointer stage when it
    // is no longer `seen`; 0 stops reading.
    void recheckPointer(double seconds, const PointerState& seen);
    bool holdsOpen(double now);
    // The island time of this instant, whatever frame or paint runs.
    double liveTime() const;
    void repaint(const PaintKey& key, const AnimationFrame& animation);
    void repaintTexts(const std::vector<AnimationFrame::Text>& texts);
    void mark(const char* label);
    void measureFrame(PerfProbe& probe);
    void leaveRegistry();
    std::function<double()> refreshRate() const;

    Environment m_env;
    NotchScreen m_notch;
    // The pointer read for the frame being stepped.
    std::optional<PointerState> m_framePointer;
    // The island time the last frame began at, and whether a frame or a paint runs now.
    std::optional<double> m_frameNow;
    bool m_inFrame = false;
    bool m_inPaint = false;
    // The frame running now has yet to step its widgets.
    bool m_widgetsAhead = false;
    QPointer<IslandController> m_primary;
    bool m_isPrimary = true;
    FrameState m_frame;
    FrameRequests m_requests;
    OpenState m_open { m_requests };
    StandInPointer m_standIn { m_requests };
    NeedSet m_lastNeeds;
    // The frame witness, in its mode; the pointer source's activity watch.
    std::unique_ptr<FrameWitness> m_witness;
    int m_pointerWatch = 0;
    std::unique_ptr<LayoutEditorPort> m_editorPort;
    std::unique_ptr<LayoutEditor> m_editor;
    IslandReadings m_readings;
    IslandSharedServices m_services;
    IslandPanel* m_window = nullptr;
    IslandView* m_canvas = nullptr;
    std::unique_ptr<InputLog> m_inputLog;
    FrameDriver* m_frameDriver = nullptr;
    QTimer* m_displayTimer = nullptr;
    QTimer* m_quotaTimer = nullptr;
    QTimer* m_terminalTimer = nullptr;
    QTimer* m_batteryTimer = nullptr;
    QTimer* m_brightnessTimer = nullptr;
    // Asks the window server, every 0.4 s, whether the front application covers this island's screen.
    QTimer* m_fullscreenTimer = nullptr;
    // Takes the primary cat's full mood step every half second, outside the frames.
    QTimer* m_moodTimer = nullptr;
    // The pointer read again between frames, and what the last frame saw.
    QTimer* m_pointerTimer = nullptr;
    PointerState m_pointerSeen;
    quint64 m_prefsObserver = 0;
    bool m_probeOn = false;
    bool m_debugEnabled = false;
};
