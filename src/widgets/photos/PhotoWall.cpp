/*
 * Runs the slideshow. scan lists the folder on a worker and applyScan takes the result on the main
 * thread; load then finds a picture in the cache or has it decoded, and show puts it up, announces
 * it and preloads the one after. Workers use captured copies and touch the wall's fields only
 * through toMain, where a result from an older m_generation is dropped. The timer drives the same
 * path through tick, and setVisible and update decide when it is armed.
 */
#include "widgets/photos/PhotoWall.h"

#include "foundation/L10n.h"
#include "foundation/ReduceMotion.h"
#include "platform/FileReveal.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/SerialQueue.h"
#include "records/MonotonicClock.h"
#include "widgets/WidgetHost.h"
#include "widgets/WidgetStore.h"
#include "widgets/photos/PhotoListing.h"
#include "widgets/photos/PhotoThumbnail.h"

#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QRandomGenerator>
#include <QTimer>
#include <cmath>
#include <nlohmann/json.hpp>

namespace {

class CoarseTicker final : public PhotoWall::Ticker {
public:
    CoarseTicker(double seconds, std::function<void()> tick)
    {
        // A coarse timer lets the system batch wake-ups; a picture a few hundred ms late is unseen.
        m_timer.setTimerType(Qt::CoarseTimer);
        m_timer.setInterval(static_cast<int>(std::lround(seconds * 1000)));
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, std::move(tick));
        m_timer.start();
    }

private:
    QTimer m_timer;
};

}

const QSet<QString>& PhotoWall::exts()
{
    static const QSet<QString> set { QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
        QStringLiteral("heic"), QStringLiteral("heif"), QStringLiteral("gif"), QStringLiteral("webp"),
        QStringLiteral("tif"), QStringLiteral("tiff"), QStringLiteral("bmp") };
    return set;
}

// scanQueue, showQueue and toMain stay empty here, because they need objects the wall owns; its
// constructor fills them in.
PhotoWall::Environment PhotoWall::Environment::standard()
{
    Environment env;
    env.save = [](const PhotosFile& file) { WidgetStore::save(file, fileName); };
    env.post = [] { NotificationCenter::defaultCenter().post(didChange); };
    env.uptime = monotonicNow;
    env.reduceMotion = [] { return ReduceMotion::on(); };
    env.log = [](const QString& line) { WidgetHost::log(line); };
    env.seed = [] { return QRandomGenerator::global()->generate64(); };
    env.locale = [] { return L10n::locale(); };
    env.startTimer = [](double seconds, std::function<void()> tick) -> std::unique_ptr<Ticker> {
        return std::make_unique<CoarseTicker>(seconds, std::move(tick));
    };
    env.thumbnail = [](const QString& path) { return PhotoThumbnail::make(path); };
    env.reveal = [](const QString& path) { FileReveal::reveal(path); };
    return env;
}

PhotoWall& PhotoWall::shared()
{
    static PhotoWall* instance = new PhotoWall(Environment::standard());
    return *instance;
}

QImage PhotoWall::thumbnail(const QString& path)
{
    return PhotoThumbnail::make(path);
}

PhotoWall::PhotoWall(Environment environment)
    : m_env(std::move(environment))
    , m_context(std::make_unique<QObject>())
{
    if (!m_env.scanQueue) {
        m_scanQueue = std::make_unique<SerialQueue>("tarnlight.photos", SerialQueue::Priority::Utility);
        m_env.scanQueue = [q = m_scanQueue.get()](std::function<void()> work) { q->async(std::move(work)); };
    }
    if (!m_env.showQueue) {
        m_showQueue = std::make_unique<SerialQueue>("tarnlight.photos-show");
        m_env.showQueue = [q = m_showQueue.get()](std::function<void()> work) { q->async(std::move(work)); };
    }
    if (!m_env.toMain)
        m_env.toMain = [context = m_context.get()](std::function<void()> work) { runOnMain(context, std::move(work)); };
    if (std::optional<PhotosFile> stored = WidgetStore::load<PhotosFile>(fileName))
        m_file = std::move(*stored);
}

PhotoWall::~PhotoWall()
{
    // The workers hand results to this object: they must be done before its fields go.
    if (m_scanQueue)
        m_scanQueue->stop();
    if (m_showQueue)
        m_showQueue->stop();
    m_timer.reset();
    // Queued work holds a toMain that uses this raw pointer, so the context goes only after both
    // queues have stopped.
    m_context.reset();
}

void PhotoWall::changed()
{
    // Raised before the notice, so a listener that reads revision() while handling it sees the new
    // number.
    ++m_revision;
    if (m_env.post)
        m_env.post();
}

void PhotoWall::update(const std::function<void(PhotosFile&)>& change)
{
    const std::optional<QString> folder = m_file.folder;
    const bool subfolders = m_file.subfolders;
    change(m_file);
    m_file.interval = PhotosFile::clampInterval(m_file.interval);
    if (m_env.save)
        m_env.save(m_file);
    if (m_file.folder != folder || m_file.subfolders != subfolders) {
        // Raised before scan() captures it; work already under way keeps the older number and is
        // dropped on arrival.
        ++m_generation;
        m_scanned = false;
        m_current.reset();
        m_previous.reset();
        m_cache.clear();
        scan();
    }
    if (m_visible)
        restartTimer();
    changed();
}

void PhotoWall::scan()
{
    if (!m_file.folder) {
        m_files.clear();
        changed();
        return;
    }
    // Set when the listing starts, not when it ends, so hiding and showing the card meanwhile does
    // not start a second one.
    m_scanned = true;
    const QString folder = *m_file.folder;
    const bool subfolders = m_file.subfolders;
    const bool shuffle = m_file.shuffle;
    const QLocale locale = m_env.locale ? m_env.locale() : QLocale();
    const std::uint64_t seed = m_env.seed ? m_env.seed() : 0;
    const std::uint64_t generation = m_generation;
    // cleanPath removes a trailing slash, with which fileName() would be empty: "/home/Trips/"
    // gives "Trips".
    const QString folderName = QFileInfo(QDir::cleanPath(folder)).fileName();
    m_env.scanQueue([this, toMain = m_env.toMain, folder, subfolders, shuffle, locale, seed, generation, folderName] {
        std::vector<QString> list = PhotoListing::scan(folder, subfolders, shuffle, locale, seed);
        toMain([this, generation, list = std::move(list), folderName]() mutable {
            applyScan(generation, std::move(list), folderName);
        });
    });
}

void PhotoWall::applyScan(std::uint64_t generation, std::vector<QString> list, const QString& folderName)
{
    // A scan of a folder the user has already left would show the old folder's pictures under the
    // new setting until the next change.
    if (generation != m_generation)
        return;
    m_files = std::move(list);
    m_index = 0;
    if (m_env.log)
        m_env.log(QStringLiteral("photos scan %1 files in %2").arg(m_files.size()).arg(folderName));
    // show() announces the change once the picture is ready; an empty list has no picture to wait
    // for and announces itself below.
    if (!m_files.empty()) {
        load(0, false);
        return;
    }
    m_current.reset();
    changed();
}

void PhotoWall::restartTimer()
{
    // The old ticker goes before the new one is made, so two never run together.
    m_timer.reset();
    if (m_env.startTimer)
        m_timer = m_env.startTimer(PhotosFile::clampInterval(m_file.interval), [this] { tick(); });
}

void PhotoWall::tick()
{
    if (m_files.empty())
        return;
    // Wraps at the end: with 3 files, index 2 gives (2 + 1) % 3 = 0. The check above keeps the
    // divisor from being 0.
    load((m_index + 1) % static_cast<int>(m_files.size()), true);
}

void PhotoWall::setVisible(bool visible)
{
    m_visible = visible;
    if (!visible) {
        m_timer.reset();
        return;
    }
    // The first showing lists the folder; later ones keep the list and only load again when no
    // picture is held.
    if (!m_scanned)
        scan();
    else if (!m_current)
        load(m_index, false);
    restartTimer();
}

void PhotoWall::load(int position, bool animated)
{
    if (position < 0 || position >= static_cast<int>(m_files.size()))
        return;
    const QString path = m_files[static_cast<std::size_t>(position)];
    if (auto hit = m_cache.constFind(path); hit != m_cache.constEnd()) {
        show(position, *hit, animated);
        return;
    }
    const std::uint64_t generation = m_generation;
    m_env.showQueue([this, toMain = m_env.toMain, decode = m_env.thumbnail, path, position, animated, generation] {
        QImage image = decode ? decode(path) : QImage();
        toMain([this, path, position, animated, generation, image = std::move(image)] {
            if (generation != m_generation)
                return;
            // A failed decode is not cached, so it is tried again next time, but it still goes to
            // show() as no picture so that the index moves on.
            if (!image.isNull())
                remember(path, image);
            show(position, image.isNull() ? std::nullopt : std::optional<QImage>(image), animated);
        });
    });
}

void PhotoWall::show(int position, std::optional<QImage> image, bool animated)
{
    // Set along with the picture rather than in load(), so the caption keeps naming the picture on
    // view while the next one decodes.
    m_index = position;
    const bool reduced = m_env.reduceMotion && m_env.reduceMotion();
    if (animated && m_current && !reduced) {
        // Kept after the fade ends, until the next show(); readers must compare uptime() -
        // fadeStart() with fadeSeconds to know whether a fade is running.
        m_previous = m_current;
        m_fadeStart = m_env.uptime ? m_env.uptime() : 0;
    } else {
        m_previous.reset();
    }
    m_current = std::move(image);
    changed();
    const int count = static_cast<int>(m_files.size());
    // max keeps the divisor at 1 for an empty list; preload() then refuses position 0.
    preload((position + 1) % std::max(count, 1));
}

void PhotoWall::preload(int position)
{
    if (position < 0 || position >= static_cast<int>(m_files.size()))
        return;
    const QString path = m_files[static_cast<std::size_t>(position)];
    if (m_cache.contains(path))
        return;
    const std::uint64_t generation = m_generation;
    // This only fills the cache, so no change is announced. If load() asks for the same path
    // meanwhile, both decode it and the later result replaces the earlier.
    m_env.scanQueue([this, toMain = m_env.toMain, decode = m_env.thumbnail, path, generation] {
        QImage image = decode ? decode(path) : QImage();
        toMain([this, path, generation, image = std::move(image)] {
            if (generation == m_generation && !image.isNull())
                remember(path, image);
        });
    });
}

void PhotoWall::remember(const QString& path, const QImage& image)
{
    // QHash keeps no age order, so a full cache is emptied whole: with 7 held, the next one leaves
    // just itself. m_current has its own QImage and is not affected.
    if (m_cache.size() >= static_cast<qsizetype>(cacheLimit))
        m_cache.clear();
    m_cache.insert(path, image);
}

void PhotoWall::revealCurrent()
{
    if (m_index < 0 || m_index >= static_cast<int>(m_files.size()))
        return;
    if (m_env.reveal)
        m_env.reveal(m_files[static_cast<std::size_t>(m_index)]);
}
