#pragma once

#include "widgets/photos/PhotosFile.h"

#include <QHash>
#include <QImage>
#include <QLocale>
#include <QSet>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QObject;
class SerialQueue;

// The photo wall's source: the pictures of one folder the user picked, shown one at a time as small
// thumbnails, stepping on a timer while the card is visible and keeping the outgoing picture for a
// 0.6 s cross-fade. Every change the card can show raises `revision` and posts "PhotoWallDidChange".
//
// The folder is listed on the "tarnlight.photos" queue (which also decodes ahead) and the picture
// about to be shown is decoded on "tarnlight.photos-show", so a show never waits behind a long scan.
// Each scan and decode carries the generation of the folder setting it was started for; a result
// that arrives after the folder or the subfolder flag changed again is dropped. Main thread only.
class PhotoWall {
public:
    // A running repeating timer; destroying it stops it.
    class Ticker {
    public:
        virtual ~Ticker() = default;
    };

    struct Environment {
        std::function<void(const PhotosFile&)> save;
        std::function<void()> post;
        // System uptime in seconds: the fade's clock.
        std::function<double()> uptime;
        std::function<bool()> reduceMotion;
        std::function<void(const QString& line)> log;
        // Seeds the shuffle of one scan.
        std::function<std::uint64_t()> seed;
        std::function<QLocale()> locale;
        // Work away from the main thread: listing and decoding ahead; decoding the picture asked for.
        // The named queues unless a test runs the work itself.
        std::function<void(std::function<void()>)> scanQueue;
        std::function<void(std::function<void()>)> showQueue;
        // Hands a result back to the main thread; runOnMain on the wall's own context unless replaced.
        std::function<void(std::function<void()>)> toMain;
        std::function<std::unique_ptr<Ticker>(double seconds, std::function<void()> tick)> startTimer;
        std::function<QImage(const QString& path)> thumbnail;
        std::function<void(const QString& path)> reveal;

        // WidgetStore, the notification centre, the desktop's reduce-motion wish, the island log, a
        // coarse QTimer, the file manager.
        static Environment standard();
    };

    inline static const QString didChange = QStringLiteral("PhotoWallDidChange");
    inline static const std::string fileName = "photos.json";
    static constexpr std::size_t cacheLimit = 7;
    static constexpr double fadeSeconds = 0.6;

    // The picture extensions, lower case.
    static const QSet<QString>& exts();

    static PhotoWall& shared();

    // Loads "photos.json"; starts nothing.
    explicit PhotoWall(Environment environment);
    ~PhotoWall();
    PhotoWall(const PhotoWall&) = delete;
    PhotoWall& operator=(const PhotoWall&) = delete;

    const PhotosFile& file() const { return m_file; }
    std::int64_t revision() const { return m_revision; }
    const std::vector<QString>& files() const { return m_files; }
    int index() const { return m_index; }
    const std::optional<QImage>& current() const { return m_current; }
    const std::optional<QImage>& previous() const { return m_previous; }
    double fadeStart() const { return m_fadeStart; }
    bool visible() const { return m_visible; }
    bool scanned() const { return m_scanned; }
    bool timerRunning() const { return m_timer != nullptr; }
    std::size_t cacheSize() const { return m_cache.size(); }
    bool cached(const QString& path) const { return m_cache.contains(path); }
    // The fade's clock, for the widget.
    double uptime() const { return m_env.uptime(); }

    // The only way the settings change: mutates the record, clamps the interval, saves, and lists the
    // folder again when the folder or the subfolder flag changed (visible or not).
    void update(const std::function<void(PhotosFile&)>& change);
    // The island starts or stops showing the card: the timer runs only while it does.
    void setVisible(bool visible);
    // Shows the picture at `position` (nothing when out of range), cross-fading when `animated`.
    void load(int position, bool animated);
    // The picture at `index` selected in the file manager.
    void revealCurrent();

    static QImage thumbnail(const QString& path);

private:
    void scan();
    void applyScan(std::uint64_t generation, std::vector<QString> list, const QString& folderName);
    void restartTimer();
    void tick();
    void show(int position, std::optional<QImage> image, bool animated);
    void preload(int position);
    void remember(const QString& path, const QImage& image);
    void changed();

    Environment m_env;
    std::unique_ptr<QObject> m_context;
    std::unique_ptr<SerialQueue> m_scanQueue;
    std::unique_ptr<SerialQueue> m_showQueue;

    PhotosFile m_file;
    std::int64_t m_revision = 0;
    std::vector<QString> m_files;
    int m_index = 0;
    std::optional<QImage> m_current;
    std::optional<QImage> m_previous;
    double m_fadeStart = 0;
    std::unique_ptr<Ticker> m_timer;
    bool m_visible = false;
    bool m_scanned = false;
    QHash<QString, QImage> m_cache;
    // Raised whenever the folder or the subfolder flag changes; results of older work are dropped.
    std::uint64_t m_generation = 0;
};
