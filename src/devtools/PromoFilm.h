#pragma once

#include "cat/CatState.h"
#include "foundation/Geometry.h"
#include "widgets/LayoutModel.h"

#include <QImage>
#include <QString>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class PromoIsland;
class PromoStage;

// The promo film: a scripted 30-second film of the island, 1800 frames at 60 per second. Each frame is
// composed here from a captured image of the island (render) into one 1920 × 1080 frame buffer, which the
// film writes into its Encoder as it stands.
class PromoFilm {
public:
    static constexpr int frameWidth = 1920;
    static constexpr int frameHeight = 1080;
    static constexpr std::size_t frameByteCount = std::size_t(frameWidth) * frameHeight * 4;

    // One shot of the script; it lasts until the next one's start, the last until 30 s.
    struct Shot {
        double t = 0; // film seconds at which the shot starts
        bool open = false; // the island is asked to open
        int layout = 0; // widget layout 0, 1 or 2
        CatState cat = CatState::fishing;
        int cam = 0; // 0 centred, 1 raised, 2 end-card position
        bool hard = false; // a closing island and the camera snap instead of easing
        bool swell = false; // the pointer rests on the island
        int level = 0; // 0 no HUD, 1 volume drag, 2 brightness drag, 3 HUD dismissed
        bool approval = false; // the demo approval request exists from this shot on
        bool approve = false; // the demo approval is approved from this shot on
    };

    // One caption, shown while t0 <= t < t1. kind 0 is a title card, 1 a terminal line, any other a
    // caption under the island.
    struct Cap {
        double t0 = 0;
        double t1 = 0;
        QString a;
        QString b;
        int kind = 0;
    };

    static const std::vector<Shot>& shotScript();
    static const std::vector<Cap>& captionScript();

    static constexpr double fps = 60;
    static constexpr int standardFrames = 1800;
    // The source file the demo approval edits; the approval card, its diff and the done notice show it.
    static const char* const demoFileName;

    // The layout the film installs for 0, 1 or 2; any other number is layout 0.
    static LayoutModel layoutModel(int layout);
    // The index of the shot active at film time t.
    static std::size_t shotIndexAt(double t);
    // Whether frame i of a film of `frames` leaves a check frame: every 30th, the last and each shot start.
    static bool isCheckFrame(int i, int frames);

    PromoFilm();
    ~PromoFilm();
    PromoFilm(const PromoFilm&) = delete;
    PromoFilm& operator=(const PromoFilm&) = delete;

    // Composes one frame into the frame buffer: `image` the captured island (pixels), `plate` the captured
    // rectangle and `island` the island's current rectangle, both in the island view's points, `t` the
    // film time and `shot` the active shot. Reads displayScale, camBlend, icon and webAddress. The frame
    // buffer is made, zero-filled, on the first call.
    void render(const QImage& image, const RectF& plate, double t, const Shot& shot, const RectF& island);

    // The frame buffer: BGRA in memory, rows from the top, 7680 bytes a row; null before the first render.
    const unsigned char* frameBytes() const { return m_bytes.get(); }
    // The frame buffer as an image (no copy); null before the first render.
    const QImage& frame() const { return m_frame; }

    // The island the film drives; not owned. Nothing happens without one.
    void setIsland(PromoIsland* island) { m_island = island; }

    // One film time's shot: layout, open or closed, cat, pointer, approval, level display and camera.
    void apply(double t);
    // What a film run reads from its environment; a variable that is set is used as it stands, even empty.
    struct Settings {
        std::string outDir;
        std::string qaDir; // TARNLIGHT_PROMO_QA, else outDir + "/qa"
        int frames = standardFrames; // TARNLIGHT_PROMO_MAX_FRAMES
        std::string mp4; // TARNLIGHT_PROMO_MP4, else promo/grok-out/tarnlight-promo-v2.mp4 in the developer folder
        std::string audio; // TARNLIGHT_PROMO_AUDIO, else promo/grok-out/bed.wav there
        std::string iconPath; // assets/tarnlight.icns in the developer folder
        bool flip = false; // TARNLIGHT_PROMO_FLIP is "1"
        QString webAddress; // TARNLIGHT_PROMO_URL; none by default
        std::vector<std::string> encoders; // the ffmpeg programs tried
    };
    static Settings settingsFromEnvironment(const std::string& outDir);
    // A decimal integer with an optional sign; 1800 when it is not one, 0 when it is negative.
    static int frameCount(const std::optional<std::string>& text);

    // The promo clock as the film moves it: started at the system uptime, stepped by exactly 1/60, and
    // the film time of the frame being made.
    struct Clock {
        std::function<void()> start;
        std::function<void()> step;
        std::function<void(double film)> setFilm;
    };

    // Runs the whole film on the island: settle, then every frame applied, stepped, grabbed, composed and
    // written into the encoder; check frames, notes and the DONE file in the output folder. The process
    // exit status: 0 only when the encoder exited with 0.
    int play(PromoStage& stage, const Settings& settings, const Clock& clock);

    // Installs a layout and, unless the scale is locked, fits the film's scale to it.
    void applyLayout(int layout);
    // Fixes one scale for the whole film: the smallest of the three layouts', at most 8.
    void lockScale();
    // Writes the demo approval request for the waiting demo session.
    void writeApproval();
    // Marks the waiting demo session done with the demo file.
    void markWaitDone();
    // One line of the film's report: standard error and the log file.
    void note(const QString& line);
    // The frame buffer as a JPEG check frame, named by index and film time.
    void writeQA(int index, double t);
    // The application icon drawn at 256 × 256 pixels; nothing (and a note) when the file is missing.
    QImage loadIcon(const std::string& path);

    double displayScale = 1.0; // film pixels per captured pixel
    double camBlend = 0; // camera position, 0 centred to 1 raised
    QImage icon; // the application icon on the end card; none: the card shows only its lines
    QString webAddress; // the product's address on the end card; empty: the card shows none

    int layoutID = -1; // the layout installed last
    int levelMode = -1; // the level shot applied last
    bool levelReleased = false; // the drag of the current level shot has been let go
    bool approvalArmed = false; // the demo approval request has been written
    bool didApprove = false;
    std::optional<CatState> lastCat;
    bool scaleLocked = false;
    std::string qaDir;

    std::string dataRoot; // the data folder the demo sessions and approvals live in
    std::string logPath; // the film log; empty: notes go to standard error only
    std::function<double()> wallNow; // seconds since 1970 for the files the film writes

private:
    bool makeFrame();
    const QImage& backdrop();

    void advance(PromoStage& stage, const Clock& clock);

    PromoIsland* m_island = nullptr;
    std::unique_ptr<unsigned char[]> m_bytes;
    QImage m_frame;
    QImage m_backdrop; // the still backdrop and vignette, drawn once
};
