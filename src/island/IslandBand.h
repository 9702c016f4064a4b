#pragma once

#include "foundation/Cadence.h"
#include "foundation/Geometry.h"
#include "foundation/RuntimePrefs.h"
#include "foundation/WidgetCanvas.h"
#include "island/MusicEar.h"
#include "island/BandItem.h"
#include "island/IslandActivity.h"
#include "island/KeptDefault.h"
#include "island/LevelHUD.h"
#include "island/Tween.h"
#include "widgets/PaintKey.h"
#include "widgets/music/MusicCatalog.h"

#include <QColor>

#include "widgets/WidgetKind.h"

#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QString>
#include <cstdint>
#include <optional>
#include <memory>
#include <vector>

class IslandActivityPrefs;
class SystemLevels;

// The music module's lines: the player, its title, the artist or lyric line, the play state, whether
// the lyric line is shown, and the player's record.
struct BandMusicLines {
    MusicPlayerID player = MusicPlayerID::appleMusic;
    QString title;
    QString sub;
    PlayState state = PlayState::unknown;
    bool showsLyric = false;
    std::optional<NowPlaying> info;
};

// The pomodoro as the focus module reads it: seconds left, the share of the block done, a focus block
// running, the phase being idle and the block having an end time.
struct BandFocusReading {
    double remaining = 0;
    double progress = 0;
    bool focusing = false;
    bool idle = true;
    bool hasEnd = false;
};
class IslandController;
class IslandWidget;
class NowPlayingSource;
class Surface;
struct AgentSession;
struct WeatherNow;

// What the band asks of the island's neighbours. Every answer but the detail page's defaults to
// "nothing there" or to the island's own part.
class IslandBandSources {
public:
    virtual ~IslandBandSources() = default;
    // The session detail page occupies the open island: the modules give way as it opens, and the level
    // display keeps the panel at the page's height. The session area answers; no default.
    virtual bool detailPageActive(IslandController&) = 0;
    // The music state; nothing means no music.
    virtual NowPlayingSource* music() { return nullptr; }
    // A kind's widget; nothing means the widget is not there.
    virtual IslandWidget* widget(WidgetKind) { return nullptr; }
    // The readouts beside the notch: their repaint revision and whether one animates.
    virtual std::int64_t compactRevision() { return 0; }
    virtual bool compactAnimating() { return false; }
    // The notifications posted when what the band's modules and the readouts read moves outside the
    // island's frames (the pomodoro's tick, the sampler's reading, the weather, the shelf); none by default.
    virtual std::vector<QString> changeNotices() { return {}; }
    virtual std::uint64_t grokRevision() { return 0; }
    virtual std::uint64_t backdropRevision(IslandController&) { return 0; }
    // The music drop's progress step; by default the motion part's.
    virtual int dropProgressStep(IslandController& c);

    // The session store's sessions; by default the island's store.
    virtual std::vector<AgentSession> sessions(IslandController& c);
    // The name an agent is shown by ("claude" → "Claude Code"), as the rows, the cat and the notices name it.
    virtual QString agentName(const QString& agent);
    // The latest weather reading and how a temperature is written.
    virtual std::optional<WeatherNow> weather();
    virtual QString degrees(std::optional<double> celsius);
    // What the music module shows: the current player's lines (nothing without a player), the artwork
    // held for a player, and the uptime its playhead is read at.
    virtual std::optional<BandMusicLines> musicLines() { return std::nullopt; }
    virtual std::optional<QImage> musicArtwork(MusicPlayerID) { return std::nullopt; }
    virtual double musicUptime();
    // The pomodoro as the focus module reads it; idle with nothing left by default.
    virtual BandFocusReading focusReading() { return {}; }
    // Starts or pauses the pomodoro; whether it runs afterwards.
    virtual bool togglePomodoro() { return false; }
    // The current music player's raw value, or nothing without one; and bringing it forward.
    virtual std::optional<QString> musicPlayer() { return std::nullopt; }
    virtual void activateMusic() { }
    // The panel's device-pixel ratio.
    virtual double backingScale(IslandController& c);

    // The island's music ear, which owns the routing runtime; made once per island.
    virtual std::unique_ptr<MusicEar> makeMusicEar();
    // The live-activity settings; by default the shared ones.
    virtual IslandActivityPrefs& activityPrefs();
    // The island's panel shows.
    virtual bool windowVisible(IslandController& c);
    // The screen is locked, asleep or in the simulated lock.
    virtual bool screenUnavailable() { return false; }
    // The time left of a pomodoro phase in progress ("mm:ss"); nothing while idle.
    virtual std::optional<QString> pomodoroClock() { return std::nullopt; }
    // A player's tint, and handing it to the chrome.
    virtual QColor musicTint(MusicPlayerID player);
    virtual void setMusicTint(IslandController& c, const QColor& color);
    // The level display's presentation of a level (by default the island's display shows it), and
    // growing the window when the display needs room below the island: never shrinking it, and not
    // while the layout editor is on or leaving.
    virtual void presentLevel(IslandController& c, LevelKind kind, double value, bool muted, double previous, double now);
    virtual void accommodateLevelHUD(IslandController& c);
    // The system volume and brightness the display reads, polls and writes; by default the island's.
    virtual SystemLevels* systemLevels(IslandController& c);
};

// The program's own neighbours: the shared music centre, widget registry, readouts, session log and
// the wall clock. The detail page is the session area's, out of this layer's reach: the program's
// assembly completes these sources with it.
class ProgramBandSources : public IslandBandSources {
public:
    NowPlayingSource* music() override;
    IslandWidget* widget(WidgetKind kind) override;
    std::int64_t compactRevision() override;
    bool compactAnimating() override;
    std::vector<QString> changeNotices() override;
    std::uint64_t grokRevision() override;
    std::uint64_t backdropRevision(IslandController& c) override;
    std::optional<WeatherNow> weather() override;
    QString degrees(std::optional<double> celsius) override;
    bool togglePomodoro() override;
    std::optional<QString> musicPlayer() override;
    void activateMusic() override;
    std::unique_ptr<MusicEar> makeMusicEar() override;
    bool screenUnavailable() override;
    std::optional<BandMusicLines> musicLines() override;
    std::optional<QImage> musicArtwork(MusicPlayerID player) override;
    BandFocusReading focusReading() override;
    QColor musicTint(MusicPlayerID player) override;
    std::optional<QString> pomodoroClock() override;
};

// The neighbours of an island without a session area, whose band no detail page displaces: the band an
// island gets when its assembly names none.
class LoneBandSources : public IslandBandSources {
public:
    bool detailPageActive(IslandController&) override { return false; }
};

// What the band alone keeps of an island: the swell toward the band and the start of the rest that
// brings it, the split of the closed island into its activity drops, the level display with the
// brightness poll's cadence, and the sideways scroll of a fixed-width band wider than its room with its
// ease back and the range it was last fitted to.
struct BandState {
    Tween swellT;
    std::optional<double> bandSince;
    Tween splitT;
    LevelHUD levelHUD;
    // The backlight tells no one of a change: its brightness is read 30 times a second.
    Cadence brightnessPoll { 1.0 / 30 };
    double bandScroll = 0;
    Tween bandScrollReturn;
    bool bandScrollReturning = false;
    double bandScrollMaximum = 0;
};

// The band: the row of small modules the closed island widens into when the pointer rests on it, and
// which stays at the top of the open island. This owner decides the swell every frame and places the
// band and its modules; the modules and their widths are Band's. It owns the band's state, the split
// into drops and the level display under the island (`BandState`): its readers are const, and each
// verb that changes a value asks the island's frame requests for the band or level stage (and keeps
// it while its tween runs). The frame loop, the motion, input and preference parts, the self-test
// commands and the promo film call its verbs. View coordinates throughout. Main thread only.
class IslandBand {
public:
    explicit IslandBand(std::shared_ptr<IslandBandSources> sources);

    IslandBandSources& sources() { return *m_sources; }

    // The swell toward the band, 0 to 1 (a springing swell passes 1 briefly).
    const Tween& swell() const { return m_state.swellT; }
    // When the pointer's rest on the closed island began; nothing while it does not rest there.
    std::optional<double> restingSince() const { return m_state.bandSince; }
    // The closed island's split into its activity drops, 0 joined to 1 split.
    const Tween& split() const { return m_state.splitT; }
    // The level display under the island.
    const LevelHUD& levelDisplay() const { return m_state.levelHUD; }
    // The band's sideways scroll, its ease back (while `scrollReturning`), and the largest scroll the
    // band's width allowed when last fitted.
    double scroll() const { return m_state.bandScroll; }
    const Tween& scrollReturn() const { return m_state.bandScrollReturn; }
    bool scrollReturning() const { return m_state.bandScrollReturning; }
    double scrollMaximum() const { return m_state.bandScrollMaximum; }

    // Narrows the swell together with a closing island, over its `duration`.
    void narrowWithIsland(IslandController& c, double now, double duration);
    // Splits the closed island into its drops, or joins them again; a change already under way goes on.
    void splitIntoDrops(IslandController& c, double now);
    void joinDrops(IslandController& c, double now);
    // Stands the swell or the split at a value, with no motion: for the benches and the tests that
    // start from a drawn state.
    void restSwell(IslandController& c, double value);
    void restSplit(IslandController& c, double value);
    // Stands the sideways scroll at a value, with no ease back: for the same.
    void restScroll(IslandController& c, double value);

    // The scroll wheel's sideways scroll by `delta` within 0 … `maximum`: followed exactly inside the
    // range and with a rubber band beyond it.
    void scrollBy(IslandController& c, double delta, double maximum);
    // Eases the scroll back to `target` once the wheel's gesture is over.
    void easeScrollBack(IslandController& c, double target, double now);
    // One step of that ease at island time `now`.
    void stepScrollReturn(IslandController& c, double now);
    // Fits the scroll to the band's range `maximum` (0 in fit-content mode): a reset or a moved range
    // puts it back into the range, fit-content mode to 0. Whether the scroll was set.
    bool fitScroll(IslandController& c, double maximum, bool reset, bool fitContent);

    // The level display shown for a level at island time `now` (`previous` is the level it moves from).
    void showLevel(IslandController& c, LevelKind kind, double value, bool muted, double previous, double now);
    // A drag of the display as the promo film plays it: begun at a level, moved to a place along the
    // track (`raw`, as a fraction of `trackWidth`), and ended.
    void beginLevelDrag(IslandController& c, LevelKind kind, double value, bool muted, double now);
    void scrubLevelTo(IslandController& c, double raw, double trackWidth, double now);
    void endLevelDrag(IslandController& c, double now);
    // Hides the display at once, or starts its fade-out at island time `now`.
    void hideLevel(IslandController& c);
    void dismissLevel(IslandController& c, double now);

    // Stamps the start of a rest on the closed island and widens or narrows the swell.
    void stepBand(IslandController& c, bool inside, double now);
    // The swell this frame; a springing swell passes 1 briefly. A preview state of 1 shows it fully.
    double bandValue(IslandController& c);
    // The band's modules and their scale (0.8 to 1.5).
    std::vector<BandItem> bandItems(IslandController& c);
    double bandScale(IslandController& c);
    // The closed island widened toward the band by the swell, its top edge kept.
    RectF banded(IslandController& c, const RectF& closed);

    // The band's own width: its modules in fit-content mode, otherwise the fixed band (at most 640).
    static double bandWidth(IslandController& c);
    // Left edge of the first module and top edge of the row.
    static PointF bandRowOrigin(IslandController& c);
    // Each module's left edge relative to `originX`; spread over the open island in fit-content mode.
    std::vector<double> bandLefts(IslandController& c, double originX);
    // The fade of module `index`, 0 to 1.
    double bandModuleAlpha(IslandController& c, int index);
    // How far a module's box lies inside the island (its sides and its rounded bottom corners), in
    // points; negative where it reaches beyond. The top edge is the screen's and is not looked at.
    static double depthInside(const RectF& island, double bottomRadius, const RectF& box);
    // The room inside the island over which a module fades out as the island's edge closes in on it:
    // while the island shrinks under the row, no module is drawn across its outline.
    static constexpr double edgeFade = 8;

    // The island's music ear and its routing runtime.
    MusicEar& musicEar();
    IslandActivityRuntime& activity();

    // One routing step at island time `now`: configures the foreground activity every time and, at most
    // every 0.2 s, assigns the live activities to the main island and the satellites.
    void updateActivityRouting(IslandController& c, double now);
    // Takes a change of the activity settings into account at once.
    void refreshActivitySettings(IslandController& c);
    // The activities the routing sends to drops, and the drops being drawn.
    std::vector<IslandActivityItem> satellites(IslandController&);
    std::vector<IslandActivityItem> previousSatellites(IslandController&);
    void setPreviousSatellites(IslandController&, std::vector<IslandActivityItem> items);
    // Whether any activity kind has a placement other than automatic.
    bool customPlacements();

    // The text beside the notch, its width for the closed geometry (at most 144), whether it hides the
    // cat's label, and its drawing.
    std::optional<QString> activityRightText(IslandController& c);
    std::optional<double> activityRightWidth(IslandController& c);
    bool activitySuppressesCatLabel(IslandController& c);
    void drawActivityRight(IslandController& c, Surface& surface, const RectF& island);
    // The runtime has a foreground-app text or a main activity.
    bool activityRuntimeBusy(IslandController& c);
    bool musicEarOn(IslandController& c);
    // The music ear's root as the chrome places it.
    std::shared_ptr<ChromeAttachment> musicEarAttachment(IslandController& c);
    // The activity's part of the repaint key.
    std::int64_t activityPaintKey(IslandController& c);
    // Shows or hides the ear as it should, and gives it the current player and tint.
    void syncMusicEar(IslandController& c);
    // Shows the level display for a kind and value without changing the system level.
    void previewLevel(IslandController& c, LevelKind kind, double value, bool muted);

    // The level display under the island: system changes, the per-frame step with the brightness poll
    // on every second frame, and the press, drag and release that set the level.
    void noteSystemLevel(IslandController& c, const LevelChange& change);
    void stepLevelHUD(IslandController& c, double dt);
    // The display's presence above 0.02, a drag on it, or its overflow spring away from rest.
    bool levelBusy(IslandController& c);
    // The display shows (presence above 0.02) or is dragged.
    bool levelShown(IslandController& c);
    // Shown, on its frame grown by 4 points.
    bool levelHit(IslandController& c, PointF point);
    bool levelDragging(IslandController& c);
    // True when the press starts scrubbing the display.
    bool levelMouseDown(IslandController& c, PointF point);
    void levelScrub(IslandController& c, double x);
    void levelMouseUp(IslandController& c, double x);
    // Dragging, or the display showing or about to.
    bool levelNeedsRoom(const IslandController& c) const;
    // The display's frame under this frame's island.
    static RectF levelFrame(IslandController& c);
    // The self-test report's line for the display.
    QString levelGeometryLine(IslandController& c) const;

    // The text beside the notch: its font and widest extent.
    static QFont activityFont();
    static constexpr double activityMaxWidth = 144;

    // Everything the island would draw: the animated values of the frame and a hash of its content.
    PaintKey paintKey(IslandController& c);
    // A visible band module animates: the first music module while music plays, or a widget module
    // whose widget animates. Never under reduced motion.
    bool bandAnimating(IslandController& c);

    // One quota window the quota module can show.
    struct BandQuota {
        // Provider raw value, ":", the window's minutes (0 without a length).
        QString key;
        QString name;
        double used = 0;
        std::optional<QDateTime> reset;
        QString plan;

        bool operator==(const BandQuota&) const = default;
    };
    struct CurrentQuota {
        BandQuota quota;
        int count = 0;
    };
    // Every window of every reading, shortest first per provider, switched-off agents left out.
    std::vector<BandQuota> bandQuotas(IslandController& c);
    // The stored choice, else the primary quota's window, else the first.
    std::optional<CurrentQuota> bandQuota(IslandController& c);
    // Steps to the next candidate and remembers it.
    void cycleBandQuota(IslandController& c);

    // Draws the band's modules: the fixed ones from cached images, widgets live.
    void drawBand(IslandController& c, Surface& surface);
    // A press on a module, tried before the island's own click; whether it was taken.
    bool bandClick(IslandController& c, PointF point);
    void drawBandWidget(IslandController& c, Surface& surface, WidgetKind kind, WidgetSize size, WidgetCanvas canvas);
    void drawBandSessions(IslandController& c, Surface& surface, const WidgetCanvas& canvas, double width);
    void drawBandQuota(IslandController& c, Surface& surface, const WidgetCanvas& canvas, double width);
    void drawBandClock(IslandController& c, Surface& surface, const WidgetCanvas& canvas, double width);
    // The music module: artwork square with its play-state badge, three text lines and the time row.
    void drawBandMusic(IslandController& c, Surface& surface, const WidgetCanvas& canvas, double width);
    // The focus module: the pomodoro ring, the minutes left inside it and the state's label under it.
    void drawBandFocus(IslandController& c, Surface& surface, const WidgetCanvas& canvas, double width);
    // A playback time as minutes and two-digit seconds, no hours: 3725 s give "62:05". Seconds that are
    // negative or not a number count as 0.
    static QString bandClock(double seconds);
    // Whole minutes left, rounded up, as the focus module shows them ("2'" for 61 s).
    static QString focusMinutes(double seconds);

    // The cached module images, one per module (nothing for a widget), and the key they were drawn for.
    const std::vector<std::optional<QImage>>& bandImages() const { return m_bandImages; }
    std::optional<std::int64_t> bandImageKey() const { return m_bandImageKey; }
    int rebuilds() const { return m_rebuilds; }

    // The modules' height and the margins around the row.
    static constexpr double moduleHeight = 62;
    // The smallest size a module's line steps down to before it is cut.
    static constexpr double bandSmallestText = 7;
    static constexpr double sideMargin = 22;
    static constexpr double topGap = 8;
    static constexpr double bottomSpace = 14;

private:
    // Asks for the level stage now, while the display's tweens run and when its hold ends.
    void keepLevel(IslandController& c);
    // Asks for the band stage now and while the swell, the split and the scroll's ease run.
    void keepBand(IslandController& c);
    bool cardOrPage(IslandController& c);
    std::int64_t imageKey(IslandController& c, std::int64_t content);
    void rebuildImages(IslandController& c, const std::vector<BandItem>& items);
    void paintModule(IslandController& c, Surface& surface, const BandItem& item, const WidgetCanvas& canvas);

    std::vector<std::optional<QImage>> m_bandImages;
    std::optional<std::int64_t> m_bandImageKey;
    int m_rebuilds = 0;
    void appendValues(IslandController& c, std::vector<double>& values, std::vector<PaintKey::Run>& runs);
    std::int64_t contentHash(IslandController& c, std::vector<PaintKey::Group>& groups);
    KeptDefault<RuntimePrefs::CloseMode> m_closeMode;
    // The routing proper, once a sample is due.
    // The main island's activity and the satellites, as the live activities route now.
    struct ActivityRouting {
        std::optional<IslandActivityItem> main;
        std::vector<IslandActivityItem> satellites;
        bool operator==(const ActivityRouting&) const = default;
    };
    ActivityRouting routedActivities(IslandController& c, bool suppressed);
    std::unique_ptr<MusicEar> m_ear;
    struct MeasuredText {
        QString text;
        quint64 revision = 0;
        double width = 0;
    };
    std::optional<MeasuredText> m_activityWidth;

    std::shared_ptr<IslandBandSources> m_sources;
    BandState m_state;
};
