/*
 * Shows a picture, an animated GIF or a film behind the island and supplies stills of it for a
 * cover. apply() compares the new configuration with the old one and, if needed, tears the media
 * down and loads again; update() places and masks the layer and starts or stops playback as it
 * appears or vanishes. Slow work goes through offMain(), whose results come back to the main
 * thread, where the fields are changed. Two generation counters, one for loads and one for stills,
 * let such a result recognise that it has been overtaken.
 */
#include "island/IslandBackdrop.h"

#include "foundation/BackgroundFiles.h"
#include "foundation/L10n.h"
#include "island/BackdropMedia.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/NumberText.h"
#include "platform/Picture.h"
#include "platform/ScreenState.h"
#include "platform/SerialQueue.h"
#include "platform/layers/KeyframeAnimation.h"
#include "platform/layers/MediaClock.h"
#include "platform/layers/ShapeLayer.h"
#include "platform/layers/Transaction.h"
#include "records/MonotonicClock.h"

#include <QFileInfo>
#include <QPointer>
#include <cmath>

// Posted with the backdrop as the sender, so an observer can tell which island's still, error or
// loading state to read again.
const QString IslandBackdrop::snapshotDidChange = QStringLiteral("tarnlight.backdrop.snapshot.changed");

namespace {

QString unreadable()
{
    return L(QStringLiteral("这个文件打不开"));
}

RectF grown(const RectF& r, double by)
{
    // The rectangle keeps its centre: one at 0, 0 of 100 × 40 grown by 6 lies at -6, -6 and
    // measures 112 × 52.
    return { r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by };
}

// Stills are taken out of films at most this large on either side.
constexpr int snapshotMaxPixels = 3000;

}

IslandBackdrop::Environment IslandBackdrop::Environment::standard()
{
    Environment env;
    env.folder = [] { return BackgroundFiles::folder(); };
    env.uptime = monotonicNow;
    env.openVideo = [](const QString& path) { return BackdropVideo::open(path); };
    env.grabber = BackdropFrameGrabber::ffmpeg();
    env.center = &NotificationCenter::defaultCenter();
    return env;
}

IslandBackdrop::IslandBackdrop(Environment environment, QObject* parent)
    : QObject(parent)
    , m_env(std::move(environment))
    , m_screen(m_env.screen ? m_env.screen : &ScreenState::shared())
    , m_container(layers::Layer::create())
    , m_shape(layers::ShapeLayer::create())
{
    // The clock and the center are used later without a check, so they must be filled in here. The
    // folder, the video opener and the grabber may stay empty and are tested where they are used.
    if (!m_env.uptime)
        m_env.uptime = monotonicNow;
    if (!m_env.center)
        m_env.center = &NotificationCenter::defaultCenter();
    m_container->setMasksToBounds(true);
    // The shape masks the container, not the media, so the media layer can be larger than the
    // island's outline and still be cut to it.
    m_container->setMask(m_shape);
    m_container->setHidden(true);
    // Starting values for screenChanged, which acts on a difference from these two flags. Without
    // them a backdrop made on a locked screen would play until the next change.
    m_screenLocked = m_screen->locked() || m_screen->simulatedLock();
    m_screensAsleep = m_screen->asleep() || m_screen->inactive();
    // The connection ends with this object, so a change never reaches a backdrop that is gone.
    connect(m_screen, &ScreenState::changed, this, &IslandBackdrop::screenChanged);
}

IslandBackdrop::~IslandBackdrop()
{
    // The workers finish what runs and drop the rest before anything they were given goes away; a decode
    // under way stops at its next frame.
    m_loadStop.request_stop();
    for (auto* queue : { &m_loadQueue, &m_videoQueue, &m_snapshotQueue })
        if (*queue)
            (*queue)->stop();
    if (m_snapshotGenerator)
        m_snapshotGenerator->cancel();
    m_container->removeFromSuperlayer();
}

void IslandBackdrop::install(const layers::LayerPtr& slot)
{
    if (slot)
        slot->addSublayer(m_container);
}

void IslandBackdrop::setBackingScale(double scale)
{
    // Takes effect with the next load; a layer already on screen keeps the scale it was made with.
    if (std::isfinite(scale) && scale > 0)
        m_backingScale = scale;
}

QImage IslandBackdrop::blurred(const QImage& image, double radius)
{
    return BackdropMedia::blurred(image, radius);
}

// Returns the file that belongs to the current kind, so a change to the film's name does not cause
// a reload while a picture is shown.
std::optional<QString> IslandBackdrop::fileName(const BackgroundConfig& config)
{
    switch (config.kind) {
    case BackgroundKind::image:
        return config.imageFile;
    case BackgroundKind::video:
        return config.videoFile;
    case BackgroundKind::none:
        break;
    }
    return std::nullopt;
}

QString IslandBackdrop::mediaPath(const BackgroundConfig& config) const
{
    const std::optional<QString> name = fileName(config);
    // An empty path stands for no file; callers that load have checked the name first.
    if (!name || !m_env.folder)
        return {};
    return m_env.folder() + QLatin1Char('/') + *name;
}

SerialQueue& IslandBackdrop::queue(Queue which)
{
    // Made on first use: most islands never load a picture or a film.
    switch (which) {
    case Queue::load:
        if (!m_loadQueue)
            m_loadQueue = std::make_unique<SerialQueue>("tarnlight.background.load", SerialQueue::Priority::Utility);
        return *m_loadQueue;
    case Queue::video:
        if (!m_videoQueue)
            m_videoQueue = std::make_unique<SerialQueue>("tarnlight.background.video");
        return *m_videoQueue;
    case Queue::preview:
        break;
    }
    if (!m_snapshotQueue)
        m_snapshotQueue = std::make_unique<SerialQueue>("tarnlight.background.preview", SerialQueue::Priority::Utility);
    return *m_snapshotQueue;
}

// The work is in two halves: the function given runs on the chosen queue and returns a second one,
// which runs on the main thread and may touch the fields. An empty second half is allowed. With
// inlineWork both run at once on the caller's thread, before this returns.
void IslandBackdrop::offMain(Queue which, std::function<std::function<void()>()> work)
{
    if (m_env.inlineWork) {
        if (std::function<void()> done = work())
            done();
        return;
    }
    SerialQueue& queue = this->queue(which);
    // The destructor stops the queue before this object goes, so `this` is alive while the work runs;
    // the result is dropped when it is gone by the time the main thread gets to it.
    queue.async([this, work = std::move(work)] {
        if (std::function<void()> done = work())
            runOnMain(this, std::move(done));
    });
}

void IslandBackdrop::apply(const BackgroundConfig& next)
{
    // 1. Reload for another kind, file or blur, or when nothing is loaded (a failed load retries).
    const bool reload = next.kind != m_config.kind || fileName(next) != fileName(m_config) || next.blur != m_config.blur
        || !m_media;
    // Replaced after the comparison above, which needs the old configuration. The revision rises
    // even when no reload follows, as when only the strength changes.
    m_config = next;
    ++m_revision;
    fillChanged();
    if (!reload) {
        publishSnapshotChange();
        return;
    }

    // The old still, its error and the failed mark belong to the previous media. Clearing the mark
    // also allows grabbing from a file that failed before.
    cancelSnapshotRequest();
    m_cachedSnapshotFrame = QImage();
    m_snapshotCompleted.reset();
    m_snapshotFailedFamily.reset();
    m_snapshotError.clear();
    ++m_snapshotRevision;
    tearDownMedia();
    m_loadError.clear();

    const std::optional<QString> name = fileName(m_config);
    if (m_config.kind == BackgroundKind::none || !name) {
        publishSnapshotChange();
        return;
    }
    // The stored name is joined to the folder: one that is not a plain file name would leave it.
    const QString path = mediaPath(m_config);
    if (!BackdropMedia::plainFileName(*name) || !QFileInfo(path).isFile()) {
        m_loadError = L(QStringLiteral("找不到背景文件"));
        log(QStringLiteral("background missing ") + QFileInfo(*name).fileName());
        publishSnapshotChange();
        return;
    }

    if (m_config.kind == BackgroundKind::video) {
        loadVideo(path);
        finishLoad();
        publishSnapshotChange();
        return;
    }

    // Pictures and GIFs decode and blur on a worker: a large animation takes a while.
    const double blur = m_config.blur;
    // The radius is converted from points to pixels: a blur of 8 at scale 2 gives 16. Values up to
    // 0.5 count as no blur, as they do in the film and still paths.
    const double radius = blur > 0.5 ? blur * m_backingScale : 0;
    BackdropMedia::Limits limits;
    // The size limit is known once the container sits in a layer tree: a slot of 600 × 200 at
    // scale 2 gives 1200 × 400. Before that the default limits apply.
    if (m_container->superlayer()) {
        const RectF view = m_container->superlayer()->bounds();
        limits.largestCover = QSize(int(std::ceil(view.width * m_backingScale)), int(std::ceil(view.height * m_backingScale)));
    }
    // Copied so that the result can be compared with the counter when it arrives. The stop token
    // ends the decode early, but a result already on its way to the main thread is caught by this
    // number.
    const int generation = m_loadGeneration;
    m_loading = true;
    const std::stop_token stop = m_loadStop.get_token();
    offMain(Queue::load, [this, path, radius, limits, generation, stop]() -> std::function<void()> {
        // Held by a shared pointer so that copying the function that carries the result does not
        // copy the decoded frames.
        auto decoded = std::make_shared<std::optional<BackdropMedia::Decoded>>(
            BackdropMedia::decode(path, radius, limits, stop));
        return [this, decoded, generation] {
            if (generation != m_loadGeneration)
                return;
            installDecoded(*decoded ? &**decoded : nullptr);
            finishLoad();
            publishSnapshotChange();
        };
    });
    // Tells observers that the load has begun; the result half publishes again when it is done.
    publishSnapshotChange();
}

void IslandBackdrop::tearDownMedia()
{
    // Raising the counter makes results of the previous load return without effect.
    ++m_loadGeneration;
    m_loadStop.request_stop();
    // A stop that has been requested cannot be taken back, so the next load needs a fresh source.
    m_loadStop = std::stop_source();
    m_loading = false;
    if (m_player) {
        // The callbacks are taken off before pausing and releasing, so the player cannot deliver
        // into the teardown.
        m_player->onFrame = nullptr;
        m_player->onError = nullptr;
        m_player->pause();
        m_player.reset();
    }
    // Must be cleared here: the result of an overtaken frame returns before it resets this flag,
    // and the next film would then queue its frames without ever showing one.
    m_videoBusy = false;
    m_videoWaiting = nullptr;
    m_playing = false;
    m_gifAnimated = false;
    if (m_media) {
        m_media->removeFromSuperlayer();
        m_media.reset();
    }
    m_bleed = 0;
    if (!m_container->isHidden())
        m_container->setHidden(true);
}

void IslandBackdrop::loadVideo(const QString& path)
{
    if (!m_env.openVideo)
        return;
    m_player = m_env.openVideo(path);
    // No player means no media layer. finishLoad then logs loaded=false, and the next apply()
    // tries again because m_media is empty.
    if (!m_player)
        return;
    m_media = layers::Layer::create();
    m_media->setContentsGravity(layers::ContentsGravity::ResizeAspectFill);
    m_media->setMasksToBounds(true);
    m_media->setContentsScale(m_backingScale);
    // Blurring reaches past the edges, so the layer is made larger than the cover on all sides: a
    // blur of 8 adds 24 points, one of 0.6 adds 2.
    if (m_config.blur > 0.5)
        m_bleed = std::ceil(m_config.blur * 3);
    m_container->addSublayer(m_media);
    QPointer<IslandBackdrop> self(this);
    m_player->onFrame = [self](std::function<QImage()> frame) {
        if (self)
            self->videoFrame(std::move(frame));
    };
    m_player->onError = [self](const QString& error) {
        if (self)
            self->videoFailed(error);
    };
}

void IslandBackdrop::videoFrame(std::function<QImage()> frame)
{
    if (!m_media || !frame)
        return;
    // One frame is converted at a time and one may wait, a newer one replacing it. If B and C
    // arrive while A is being worked on, B is dropped unconverted and C follows A, so a slow blur
    // skips frames instead of piling them up.
    if (m_videoBusy) {
        m_videoWaiting = std::move(frame);
        return;
    }
    m_videoBusy = true;
    const int generation = m_loadGeneration;
    const double blur = m_config.blur > 0.5 ? m_config.blur : 0;
    // Read here because the layer belongs to the main thread; the worker gets a copy of the size.
    const RectF bounds = m_media->bounds();
    const QSizeF cover(bounds.width, bounds.height);
    offMain(Queue::video, [this, frame = std::move(frame), generation, blur, cover]() -> std::function<void()> {
        QImage image = frame();
        if (blur > 0 && !image.isNull()) {
            // Before the layer is placed the frame counts as shown one pixel to the point.
            const QSizeF shown = cover.isEmpty() ? QSizeF(image.size()) : cover;
            image = BackdropMedia::blurredVideoFrame(image, blur, shown);
        }
        return [this, image, generation] {
            if (generation != m_loadGeneration)
                return;
            m_videoBusy = false;
            if (m_media && !image.isNull()) {
                layers::Transaction transaction;
                // Without this, replacing the contents would start an implicit animation for each
                // frame.
                transaction.setDisableActions(true);
                m_media->setContents(image);
            }
            // The slot is emptied before the call, so the waiting frame is taken once and a later
            // one finds room.
            if (m_videoWaiting)
                videoFrame(std::exchange(m_videoWaiting, nullptr));
        };
    });
}

void IslandBackdrop::videoFailed(const QString& error)
{
    // A second error after the teardown finds no player and is ignored, so the failure is logged
    // and published once.
    if (!m_player)
        return;
    const QString name = fileName(m_config) ? QFileInfo(*fileName(m_config)).fileName() : QString();
    tearDownMedia();
    fillChanged();
    // Kept in step with the container, which the teardown has hidden; a later load then counts as
    // newly shown and starts to play.
    m_visible = false;
    m_loadError = unreadable();
    log(QStringLiteral("background video failed file=") + name + QStringLiteral(" error=") + error);
    publishSnapshotChange();
}

void IslandBackdrop::installDecoded(const BackdropMedia::Decoded* decoded)
{
    m_loading = false;
    // m_media stays empty after a failure, and that is what makes the next apply() load again even
    // with an unchanged configuration.
    if (!decoded || decoded->frames.empty()) {
        m_loadError = unreadable();
        return;
    }
    layers::Transaction transaction;
    transaction.setDisableActions(true);
    m_media = layers::Layer::create();
    m_media->setContentsGravity(layers::ContentsGravity::ResizeAspectFill);
    m_media->setMasksToBounds(true);
    m_media->setContentsScale(m_backingScale);
    // The first frame is the whole content of a still picture, and what an animation has beneath
    // it.
    m_media->setContents(decoded->frames.front());
    if (decoded->animated() && decoded->total > 0) {
        // Frozen at its start until playback runs: speed 0 before the animation goes on, so it begins
        // at the layer's time 0.
        m_media->setSpeed(0);
        m_media->setTimeOffset(0);
        layers::KeyframeAnimation gif("contents");
        std::vector<layers::AnimValue> values;
        layers::NumberList keyTimes;
        values.reserve(decoded->frames.size());
        for (size_t i = 0; i < decoded->frames.size(); ++i) {
            values.emplace_back(decoded->frames[i]);
            // Key times are fractions of the whole run: frames starting at 0, 0.1 and 0.3 s in a
            // run of 0.4 s get 0, 0.25 and 0.75.
            keyTimes.push_back(decoded->starts[i] / decoded->total);
        }
        gif.setValues(std::move(values));
        gif.setKeyTimes(std::move(keyTimes));
        // Each frame stands until the next one starts; there is no blending between them.
        gif.setCalculationMode(layers::KeyframeAnimation::CalculationMode::Discrete);
        gif.setDuration(decoded->total);
        gif.setRepeatCount(layers::Animation::infinity);
        gif.setRemovedOnCompletion(false);
        gif.setBeginTime(0);
        m_media->addAnimation(gif, "gif");
        m_gifAnimated = true;
    }
    m_container->addSublayer(m_media);
    fillChanged();
}

void IslandBackdrop::finishLoad()
{
    // Reset so that the next update() that shows the media sees a change and calls syncPlayback;
    // otherwise media loaded while the island is visible would stay paused.
    m_visible = false;
    const std::optional<QString> name = fileName(m_config);
    log(QStringLiteral("background kind=") + BackgroundKinds::rawValue(m_config.kind) + QStringLiteral(" file=")
        + (name ? QFileInfo(*name).fileName() : QString()) + QStringLiteral(" strength=")
        + decimalQText(m_config.strength) + QStringLiteral(" blur=") + decimalQText(m_config.blur)
        + QStringLiteral(" loaded=") + (m_media ? QStringLiteral("true") : QStringLiteral("false")));
}

void IslandBackdrop::update(const QPainterPath& path, const RectF& cover, double reveal)
{
    // Needs both loaded media and a reveal above 0.01; below that the container is hidden and
    // playback stops.
    const bool show = m_media && reveal > 0.01;
    {
        // The inner block ends the transaction before playback is touched. Implicit animations are
        // off so that mask and picture follow the island's outline without lagging behind it.
        layers::Transaction transaction;
        transaction.setDisableActions(true);
        if (show) {
            const RectF bounds = m_container->superlayer() ? m_container->superlayer()->bounds() : m_container->bounds();
            if (m_container->frame() != bounds)
                m_container->setFrame(bounds);
            m_shape->setFrame(m_container->bounds());
            m_shape->setPath(path);
            // The film's bleed is added outside the cover, which puts the soft edges of a blurred
            // frame beyond it. The frame is set again only if it differs.
            const RectF frame = grown(cover, m_bleed);
            if (m_media->frame() != frame)
                m_media->setFrame(frame);
        }
        if (m_container->isHidden() != !show)
            m_container->setHidden(!show);
    }
    // Playback is synced when visibility flips, not on every frame of an opening island.
    if (show != m_visible) {
        m_visible = show;
        syncPlayback();
    }
}

void IslandBackdrop::screenChanged()
{
    const bool locked = m_screen->locked() || m_screen->simulatedLock();
    const bool asleep = m_screen->asleep() || m_screen->inactive();
    // The signal also arrives for changes that leave these two combined flags as they were;
    // nothing is done then.
    if (locked == m_screenLocked && asleep == m_screensAsleep)
        return;
    m_screenLocked = locked;
    m_screensAsleep = asleep;
    syncPlayback();
}

void IslandBackdrop::syncPlayback()
{
    const bool shouldPlay = m_visible && !m_screenLocked && !m_screensAsleep;
    // A film is told to play or pause when the wanted state differs from the last one, so repeated
    // calls neither restart it nor fill the log.
    if (m_player && shouldPlay != m_playing) {
        m_playing = shouldPlay;
        if (shouldPlay)
            m_player->play();
        else
            m_player->pause();
        log(QStringLiteral("background video ") + (shouldPlay ? QStringLiteral("play") : QStringLiteral("pause"))
            + QStringLiteral(" locked=") + (m_screenLocked ? QLatin1Char('1') : QLatin1Char('0'))
            + QStringLiteral(" asleep=") + (m_screensAsleep ? QLatin1Char('1') : QLatin1Char('0')));
    }
    if (m_gifAnimated && m_media) {
        const double speed = shouldPlay ? 1 : 0;
        if (m_media->speed() == speed)
            return;
        layers::Transaction transaction;
        transaction.setDisableActions(true);
        if (shouldPlay) {
            // Resumes where it stopped. The begin time has to be 0 while the clock is converted,
            // and is then set back by the time already played: paused at 1.5 with the clock at
            // 100, the animation begins at 98.5 and goes on from 1.5.
            const double paused = m_media->timeOffset();
            m_media->setSpeed(1);
            m_media->setTimeOffset(0);
            m_media->setBeginTime(0);
            m_media->setBeginTime(m_media->convertTime(layers::mediaTime(), nullptr) - paused);
        } else {
            // The layer's own time is read while it still runs, then kept as the offset; with
            // speed 0 it stands at that frame.
            const double t = m_media->convertTime(layers::mediaTime(), nullptr);
            m_media->setSpeed(0);
            m_media->setTimeOffset(t);
        }
        m_playing = shouldPlay;
    }
}

double IslandBackdrop::playbackPosition() const
{
    return m_player ? m_player->position() : 0;
}

// Cover stills.

void IslandBackdrop::setSnapshotConsumerVisible(bool visible)
{
    if (visible == m_snapshotConsumerVisible)
        return;
    m_snapshotConsumerVisible = visible;
    // A hidden consumer has no use for a grab under way. Becoming visible requests nothing by
    // itself; the consumer calls requestSnapshotFrame.
    if (!visible)
        cancelSnapshotRequest();
}

void IslandBackdrop::requestSnapshotFrame(SizeF coverSize)
{
    // The posting flag ignores a request made by an observer during the notification, which could
    // otherwise set off another notification in turn.
    if (!m_snapshotConsumerVisible || m_snapshotPosting || !m_media)
        return;
    const std::optional<QString> name = fileName(m_config);
    if (!name)
        return;

    if (m_config.kind == BackgroundKind::image) {
        // The frame on screen now; the cover size plays no part.
        const QImage contents = m_media->presentation(layers::mediaTime()).contents;
        if (!contents.isNull()) {
            // The cache key tells whether it is the same image without comparing pixels. An
            // unchanged picture publishes nothing, so calling this often is cheap, and a GIF
            // publishes when its frame has moved on.
            if (contents.cacheKey() != m_cachedSnapshotFrame.cacheKey() || m_cachedSnapshotFrame.isNull()) {
                m_cachedSnapshotFrame = contents;
                m_snapshotError.clear();
                ++m_snapshotRevision;
                publishSnapshotChange();
            }
        } else if (m_snapshotError.isEmpty()) {
            m_snapshotError = unreadable();
            ++m_snapshotRevision;
            publishSnapshotChange();
        }
        return;
    }

    // The film is paused then, so the still already held stays in use.
    if (m_screenLocked || m_screensAsleep)
        return;
    // A film that is not playing is grabbed at its start, as is one whose position is not a usable
    // number.
    double s = m_player ? m_player->position() : 0;
    if (!(m_playing && s > 0 && std::isfinite(s)))
        s = 0;
    // Positions are grouped in half seconds for comparison: 3.7 gives 3.5, as does anything from
    // 3.5 up to 4. The grab itself uses the exact position.
    const double q = std::floor(2 * s) * 0.5;
    // A family is what the still depends on apart from the position. Sizes are rounded up to whole
    // numbers of at least 1, so 320.4 × 0 becomes 321 × 1 and small changes in layout do not make
    // a new family.
    const SnapshotFamily family { mediaPath(m_config), m_config.blur,
        std::max(std::ceil(std::isfinite(coverSize.width) ? coverSize.width : 0), 1.0),
        std::max(std::ceil(std::isfinite(coverSize.height) ? coverSize.height : 0), 1.0) };
    const SnapshotRequest request { family, q };
    if (m_snapshotCompleted == request)
        return;
    // A family that failed is not tried again until the media is reloaded or another family's
    // result replaces the mark.
    if (m_snapshotFailedFamily == family)
        return;
    if (m_snapshotPending && m_snapshotPending->family == family)
        return;
    const double now = m_env.uptime();
    // Successive stills of one family keep half a second from both the last request and the last
    // completion, so slow grabs do not run back to back. Another file, blur or size is not held
    // up.
    if (m_snapshotCompleted && m_snapshotCompleted->family == family
        && (now - m_lastSnapshotRequest < 0.5 || now - m_lastSnapshotCompletion < 0.5))
        return;

    // Cancelling raises the generation, so the number has to be read after it; read before, the
    // new result would be taken for an old one.
    cancelSnapshotRequest();
    const int generation = m_snapshotGeneration;
    // Recorded before the grab starts, because storeSnapshot accepts a result only if it matches
    // the pending request.
    m_snapshotPending = request;
    m_lastSnapshotRequest = now;
    if (!m_env.grabber)
        return;
    QPointer<IslandBackdrop> self(this);
    m_snapshotGenerator = m_env.grabber->grab(family.file, s, snapshotMaxPixels,
        [self, family, request, generation](BackdropFrameGrabber::Result result) {
            if (!self)
                return;
            // Decoding and blurring on the preview queue; the backdrop's fields stay on the main thread.
            self->offMain(Queue::preview,
                [self = self.data(), family, request, generation, result = std::move(result)]() -> std::function<void()> {
                    std::optional<QImage> image;
                    // The grabber hands over either a finished image or encoded bytes. If neither
                    // yields a picture, the still stays empty and is stored as a failure.
                    if (!result.image.isNull())
                        image = result.image;
                    else if (!result.encoded.isEmpty()) {
                        QImage decoded = Picture::decode(result.encoded, Picture::Limits {});
                        if (!decoded.isNull())
                            image = decoded;
                    }
                    if (image && family.blur > 0.5)
                        image = BackdropMedia::blurredCoverStill(*image, family.blur, family.width, family.height);
                    const QString error = result.error;
                    return [self, request, generation, image, error] {
                        self->storeSnapshot(request, generation, image, error);
                    };
                });
        });
}

void IslandBackdrop::storeSnapshot(
    const SnapshotRequest& request, int generation, std::optional<QImage> image, const QString& error)
{
    // Drops a result that comes after the consumer was hidden, the request cancelled or a newer
    // one made.
    if (!m_snapshotConsumerVisible || generation != m_snapshotGeneration || m_snapshotPending != request)
        return;
    m_snapshotGenerator.reset();
    m_snapshotPending.reset();
    // A failure is recorded as completed as well, with the failed mark set below. The earlier
    // still is given up then, so an error and an old picture are not held together.
    m_snapshotCompleted = request;
    m_lastSnapshotCompletion = m_env.uptime();
    if (image && !image->isNull()) {
        m_cachedSnapshotFrame = *image;
        m_snapshotError.clear();
        m_snapshotFailedFamily.reset();
    } else {
        m_cachedSnapshotFrame = QImage();
        m_snapshotError = error.isEmpty() ? unreadable() : error;
        m_snapshotFailedFamily = request.family;
    }
    ++m_snapshotRevision;
    publishSnapshotChange();
}

void IslandBackdrop::cancelSnapshotRequest()
{
    // The counter also guards announcements that publishSnapshotChange has queued, so cancelling
    // drops those along with the grab. That is why apply() cancels first and publishes afterwards.
    ++m_snapshotGeneration;
    if (m_snapshotGenerator) {
        m_snapshotGenerator->cancel();
        m_snapshotGenerator.reset();
    }
    m_snapshotPending.reset();
}

void IslandBackdrop::publishSnapshotChange()
{
    // Taken when the change is made and compared when the main thread delivers it. A consumer
    // hidden in the meantime is not notified.
    const int generation = m_snapshotGeneration;
    runOnMain(this, [this, generation] {
        if (generation != m_snapshotGeneration || !m_snapshotConsumerVisible)
            return;
        m_snapshotPosting = true;
        m_env.center->post(snapshotDidChange, this);
        m_snapshotPosting = false;
    });
}
