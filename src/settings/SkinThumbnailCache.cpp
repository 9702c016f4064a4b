#include "settings/SkinThumbnailCache.h"

#include "foundation/L10n.h"
#include "platform/MainThread.h"
#include "platform/QPainterSurface.h"
#include "platform/RecordingSurface.h"
#include "platform/SerialQueue.h"
#include "settings/SkinThumbnail.h"
#include "widgets/IslandWidget.h"
#include "widgets/WidgetRegistry.h"
#include "widgets/WidgetSkins.h"

#include <QCoreApplication>
#include <algorithm>

namespace {

SkinThumbnailCache*& sharedSlot()
{
    static SkinThumbnailCache* cache = nullptr;
    return cache;
}

// Runs at the start of the application object's destruction, while Qt's fonts still exist: the
// worker thread, which painted text, must end before they go.
void releaseShared()
{
    delete sharedSlot();
    sharedSlot() = nullptr;
}

std::int64_t minuteOf(const QDateTime& time)
{
    const qint64 ms = time.toMSecsSinceEpoch();
    return ms >= 0 ? ms / 60000 : (ms - 59999) / 60000;
}

}

SkinThumbnailCache::SkinThumbnailCache(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_queue(std::make_unique<SerialQueue>("tarnlight.skin-thumbnails"))
{
    if (!m_services.widget)
        m_services.widget = [](WidgetKind kind) -> IslandWidget& { return WidgetRegistry::widget(kind); };
    if (!m_services.now)
        m_services.now = [] { return QDateTime::currentDateTime(); };
    if (!m_services.languageRevision)
        m_services.languageRevision = [] { return L10n::revision(); };
    if (!m_services.skinRevision)
        m_services.skinRevision = [] { return WidgetSkinStore::revision(); };
}

SkinThumbnailCache::~SkinThumbnailCache()
{
    // The worker's task posts back to this object; it must be done before the object goes.
    m_queue->stop();
}

SkinThumbnailCache& SkinThumbnailCache::shared()
{
    SkinThumbnailCache*& cache = sharedSlot();
    if (!cache) {
        cache = new SkinThumbnailCache();
        qAddPostRoutine(releaseShared);
    }
    return *cache;
}

SkinThumbnailCache::Key SkinThumbnailCache::key(WidgetKind kind, const QString& skin, double scale) const
{
    const IslandWidget& widget = m_services.widget(kind);
    return Key { kind, skin, m_services.skinRevision(), widget.revision(), minuteOf(m_services.now()),
        m_services.languageRevision(), scale };
}

SizeF SkinThumbnailCache::imageSize(WidgetKind kind) const
{
    return SkinThumbnail::imageSize(m_services.widget(kind));
}

std::optional<QImage> SkinThumbnailCache::find(const Key& key) const
{
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const auto& entry) { return entry.first == key; });
    if (it == m_entries.end())
        return std::nullopt;
    return it->second;
}

bool SkinThumbnailCache::pending(const Key& key) const
{
    return std::find(m_pending.begin(), m_pending.end(), key) != m_pending.end();
}

std::optional<QImage> SkinThumbnailCache::image(WidgetKind kind, const QString& skin, double scale)
{
    const Key k = key(kind, skin, scale);
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const auto& entry) { return entry.first == k; });
    if (it != m_entries.end()) {
        m_entries.splice(m_entries.begin(), m_entries, it);
        return m_entries.front().second;
    }
    if (pending(k))
        return std::nullopt;

    IslandWidget& widget = m_services.widget(kind);
    // Drawn at the start of the key's minute, so every image of one key is the same.
    const QDateTime now = m_services.now();
    const QDateTime at = now.addMSecs(k.minute * 60000 - now.toMSecsSinceEpoch());
    RecordingSurface drawing = SkinThumbnail::record(widget, skin, at).independentCopy();
    ++m_recordings;
    const SizeF size = SkinThumbnail::imageSize(widget);
    m_pending.push_back(k);
    // The destructor stops the queue before anything of the object goes, so `this` outlives the task;
    // what the task posts back is dropped when the object is gone by the time it would run.
    const bool queued = m_queue->async([this, k, size, drawing = std::move(drawing)] {
        QImage image = SkinThumbnail::raster(drawing, size, k.scale);
        QPainterSurface::releaseThreadCaches();
        runOnMain(this, [this, k, image = std::move(image)]() mutable { insert(k, std::move(image)); });
    });
    if (!queued)
        m_pending.erase(std::find(m_pending.begin(), m_pending.end(), k));
    return std::nullopt;
}

void SkinThumbnailCache::insert(const Key& key, QImage image)
{
    m_pending.erase(std::remove(m_pending.begin(), m_pending.end(), key), m_pending.end());
    m_entries.remove_if([&](const auto& entry) { return entry.first == key; });
    m_entries.emplace_front(key, std::move(image));
    while (int(m_entries.size()) > capacity)
        m_entries.pop_back();
    emit ready(key.kind, key.skin);
}

void SkinThumbnailCache::clear()
{
    m_entries.clear();
}
