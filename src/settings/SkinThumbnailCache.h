#pragma once

#include "foundation/Geometry.h"

#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <vector>

class IslandWidget;
class SerialQueue;
enum class WidgetKind;

// Skin thumbnails, made once and kept. A missing one is recorded on the main thread (the widget draws
// there, with the skin forced for that one call), rasterised on the serial queue
// "tarnlight.skin-thumbnails" and handed back on the main thread, where `ready` announces it.
//
// The key holds everything a thumbnail's pixels follow: the kind, the skin, the skin store's revision,
// the widget's own revision, the minute of the time it is drawn at, the interface language's revision
// and the scale. So a kept image is what a fresh drawing would give, and it is drawn at the start of
// its minute. Up to `capacity` images are kept, least recently asked for out first.
//
// The skin picker and the widget library's skin panel share the program's one cache (shared()).
// Main thread only, apart from the rasterising the queue does on copies of its own.
class SkinThumbnailCache : public QObject {
    Q_OBJECT
public:
    static constexpr int capacity = 64;

    struct Key {
        WidgetKind kind;
        QString skin;
        std::int64_t skinRevision = 0;
        std::int64_t widgetRevision = 0;
        std::int64_t minute = 0; // minutes since 1970 (UTC)
        quint64 languageRevision = 0;
        double scale = 2;

        bool operator==(const Key&) const = default;
    };

    // Where the cache finds widgets, time and revisions; each empty function takes the program's own.
    struct Services {
        std::function<IslandWidget&(WidgetKind)> widget;
        std::function<QDateTime()> now;
        std::function<quint64()> languageRevision;
        std::function<std::int64_t()> skinRevision;
    };

    explicit SkinThumbnailCache(Services services = {}, QObject* parent = nullptr);
    ~SkinThumbnailCache() override;

    // The program's cache; stopped when the application object goes.
    static SkinThumbnailCache& shared();

    Key key(WidgetKind kind, const QString& skin, double scale) const;
    // The size in points of the kind's thumbnails.
    SizeF imageSize(WidgetKind kind) const;

    // The image for the current key when it is kept; otherwise nothing, and unless it is already on
    // its way the image is made (`ready` follows).
    std::optional<QImage> image(WidgetKind kind, const QString& skin, double scale);
    // The image of a key when kept, without making anything.
    std::optional<QImage> find(const Key& key) const;
    bool pending(const Key& key) const;

    int size() const { return int(m_entries.size()); }
    // How many thumbnails were recorded (widget drawings made) so far.
    int recordings() const { return m_recordings; }
    void clear();

signals:
    // A thumbnail of this kind and skin is now kept.
    void ready(WidgetKind kind, const QString& skin);

private:
    void insert(const Key& key, QImage image);

    Services m_services;
    std::unique_ptr<SerialQueue> m_queue;
    std::list<std::pair<Key, QImage>> m_entries; // most recently asked for first
    std::vector<Key> m_pending;
    int m_recordings = 0;
};
