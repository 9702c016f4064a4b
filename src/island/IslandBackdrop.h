#pragma once

#include "foundation/BackgroundConfig.h"
#include "foundation/Geometry.h"
#include "island/BackdropSources.h"
#include "platform/layers/Layer.h"

#include <QImage>
#include <QObject>
#include <QPainterPath>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class NotificationCenter;
class ScreenState;
class SerialQueue;
namespace layers {
class ShapeLayer;
}
namespace BackdropMedia {
struct Decoded;
}

// The island's backdrop: the user's picture, animated GIF or muted looping film, shown inside the open
// island's outline under the glass and the island drawing. It never dims or tints itself; the island
// drawing decides how strongly it shows through by making its fill translucent by `config.strength`.
//
// Layers: the island view's backdrop slot → `container` (masked by `shape`, the outline) → `media`,
// placed on the cover rectangle grown by `bleed`. Pictures and GIF frames are decoded and blurred on a
// worker; a film's frames arrive from the media framework and, when blurred, are blurred on a worker at
// reduced size. Playback runs only while the backdrop shows and the screen is unlocked, awake and its
// session active.
//
// The same object makes cover stills of the background for the settings preview: the frame a picture
// or GIF shows now, or a frame taken out of the film at its playback time, blurred like the live layer.
// Requests are de-duplicated by family (file, blur, cover size), throttled, and a family that failed is
// not tried again; every change is announced as "tarnlight.backdrop.snapshot.changed" on the main
// thread, only while a consumer is on screen.
//
// Main thread only, apart from the workers' own copies of what they were given.
class IslandBackdrop : public QObject {
    Q_OBJECT
public:
    struct Environment {
        // The lock, sleep and session state; null means ScreenState::shared().
        ScreenState* screen = nullptr;
        // The folder the media files are in ("background" in the data folder).
        std::function<QString()> folder;
        // Island time, for the still-frame throttle.
        std::function<double()> uptime;
        std::function<std::unique_ptr<BackdropVideo>(const QString& path)> openVideo;
        std::shared_ptr<BackdropFrameGrabber> grabber;
        NotificationCenter* center = nullptr;
        // Decoding, blurring and their results run on the calling thread at once instead of on the
        // workers and a later turn of the main thread (for tests).
        bool inlineWork = false;

        static Environment standard();
    };

    // A still-frame family: the same film, blur and cover size.
    struct SnapshotFamily {
        QString file;
        double blur = 0;
        double width = 1;
        double height = 1;
        bool operator==(const SnapshotFamily&) const = default;
    };
    struct SnapshotRequest {
        SnapshotFamily family;
        // The playback time, rounded down to a multiple of 0.5 s.
        double seconds = 0;
        bool operator==(const SnapshotRequest&) const = default;
    };

    static const QString snapshotDidChange;

    explicit IslandBackdrop(Environment environment = Environment::standard(), QObject* parent = nullptr);
    ~IslandBackdrop() override;

    // Puts the container into the view's backdrop slot, whose bounds are the view's.
    void install(const layers::LayerPtr& slot);
    // The backing scale of the island's screen (2 until told).
    void setBackingScale(double scale);

    // Takes a configuration: loads its media when the kind, the file or the blur changed or nothing
    // is loaded; otherwise only records it. `revision` grows every time.
    void apply(const BackgroundConfig& config);
    // Per frame: the island outline, the cover rectangle (view points) and the reveal (the drawn open
    // progress).
    void update(const QPainterPath& path, const RectF& cover, double reveal);

    // Asks for a cover still of a rectangle this large (points); the answer, if any, comes later
    // through the notification.
    void requestSnapshotFrame(SizeF coverSize);
    bool snapshotConsumerVisible() const { return m_snapshotConsumerVisible; }
    void setSnapshotConsumerVisible(bool visible);
    // Abandons the extraction in flight; its answer, if one still comes, is dropped.
    void cancelSnapshotRequest();

    // The image blur of stills and GIF frames (radius in pixels, sigma = radius × 0.5).
    static QImage blurred(const QImage& image, double radius);

    // What the island and the settings read.
    const BackgroundConfig& config() const { return m_config; }
    bool hasMedia() const { return m_media != nullptr; }
    const layers::LayerPtr& media() const { return m_media; }
    const layers::LayerPtr& container() const { return m_container; }
    int revision() const { return m_revision; }
    const QString& loadError() const { return m_loadError; }
    bool visible() const { return m_visible; }
    double bleed() const { return m_bleed; }
    bool playing() const { return m_playing; }
    // Where the film is, in seconds; 0 without one.
    double playbackPosition() const;
    bool gifAnimated() const { return m_gifAnimated; }
    bool screenLocked() const { return m_screenLocked; }
    bool screensAsleep() const { return m_screensAsleep; }
    // A picture is still being decoded.
    bool loading() const { return m_loading; }
    int snapshotRevision() const { return m_snapshotRevision; }
    const QString& snapshotError() const { return m_snapshotError; }
    const QImage& cachedSnapshotFrame() const { return m_cachedSnapshotFrame; }
    const std::optional<SnapshotRequest>& snapshotPending() const { return m_snapshotPending; }
    const std::optional<SnapshotRequest>& snapshotCompleted() const { return m_snapshotCompleted; }

    // The diagnostic sink; the island connects it to its input log.
    std::function<void(const QString&)> log = [](const QString&) { };
    // Told when what the island's fill reads moves: a new configuration, or media arriving or going
    // (a picture decoded on a worker lands later). The island asks for its look stage.
    std::function<void()> fillChanged = [] { };

private:
    QString mediaPath(const BackgroundConfig& config) const;
    static std::optional<QString> fileName(const BackgroundConfig& config);
    void tearDownMedia();
    void loadVideo(const QString& path);
    // Null when nothing decoded.
    void installDecoded(const BackdropMedia::Decoded* decoded);
    void finishLoad();
    void videoFrame(std::function<QImage()> frame);
    void videoFailed(const QString& error);
    void screenChanged();
    void syncPlayback();
    void publishSnapshotChange();
    void storeSnapshot(const SnapshotRequest& request, int generation, std::optional<QImage> image, const QString& error);
    enum class Queue { load, video, preview };
    SerialQueue& queue(Queue which);
    // Runs `work` on a worker and what it returns back on the main thread, or both at once when
    // working inline.
    void offMain(Queue which, std::function<std::function<void()>()> work);

    Environment m_env;
    ScreenState* m_screen;
    std::unique_ptr<SerialQueue> m_loadQueue;
    std::unique_ptr<SerialQueue> m_videoQueue;
    std::unique_ptr<SerialQueue> m_snapshotQueue;

    int m_snapshotRevision = 0;
    QString m_snapshotError;
    QImage m_cachedSnapshotFrame;
    bool m_snapshotConsumerVisible = false;
    int m_snapshotGeneration = 0;
    std::unique_ptr<BackdropFrameGrabber::Job> m_snapshotGenerator;
    std::optional<SnapshotRequest> m_snapshotPending;
    std::optional<SnapshotRequest> m_snapshotCompleted;
    std::optional<SnapshotFamily> m_snapshotFailedFamily;
    bool m_snapshotPosting = false;
    double m_lastSnapshotRequest = -10;
    double m_lastSnapshotCompletion = -10;

    layers::LayerPtr m_container;
    std::shared_ptr<layers::ShapeLayer> m_shape;
    layers::LayerPtr m_media;
    std::unique_ptr<BackdropVideo> m_player;
    bool m_gifAnimated = false;
    BackgroundConfig m_config;
    int m_revision = 0;
    QString m_loadError;
    bool m_visible = false;
    double m_bleed = 0;
    bool m_playing = false;
    bool m_screenLocked = false;
    bool m_screensAsleep = false;

    double m_backingScale = 2;
    // Counts media loads; a decode or film frame of an older load is dropped.
    int m_loadGeneration = 0;
    // Asks the decode of the current load to stop between frames: set when the load is replaced and
    // when the backdrop goes, so quitting never waits for a long animation.
    std::stop_source m_loadStop;
    bool m_loading = false;
    // One film frame is worked at a time; the newest one waiting replaces any older.
    bool m_videoBusy = false;
    std::function<QImage()> m_videoWaiting;
};
