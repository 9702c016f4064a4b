#pragma once

#include "widgets/music/MusicCatalog.h"
#include "widgets/music/NeteaseRecords.h"
#include "widgets/music/NowPlayingSource.h"

#include <QImage>
#include <QObject>
#include <QSet>
#include <QVariantMap>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class AppIconSource;
class InstalledApps;
class MprisPlayers;
class MusicReaders;
class NotificationCenter;
class QTimer;
class RunningApps;
class SerialQueue;
class UserDefaults;

// What the readers keep between readings; the centre holds it so that a quit can clear it at once.
struct MusicReaderState {
    std::optional<NeteaseReader::Song> neteaseHold;
    double neteaseStamp = -1;
    double neteaseAnchor = -1;
    double neteaseMissAt = 0;
    std::vector<NeteaseReader::Line> lyricLines;
    QString lyricForKey;
    std::vector<NeteaseReader::Line> qqLyricLines;
    QString qqLyricKey;
    QString qqLyricInflight;
    QString lyricInflight;
    double lyricRetryAt = 0;
    QString artInflight;
    double noControlNotedAt = 0;
    bool browserQueryRunning = false;
    double qqLyricRetryAt = 0;
};

// A running instance of a player's application.
struct RunningApplication {
    QString bundleID;
    qint64 pid = 0;
};

// The single source of now-playing information: one record per player, which players are installed
// and running, the choice of the player to show, and the change step every writer ends with (raise
// the revision, call the island's hook, post "MusicCenter.didChange"). Main thread only.
//
// Launches and quits are seen by comparing the running players and browsers at every tick, from one
// pass over the process table. A player's MPRIS property changes stand in for the change notification
// it posts on the original platform.
class MusicCenter final : public QObject, public NowPlayingSource {
    Q_OBJECT
public:
    // What the centre uses of the rest of the program; each one left empty is the machine's own.
    struct Services {
        std::shared_ptr<MprisPlayers> mpris;
        std::shared_ptr<const RunningApps> runningApps;
        std::shared_ptr<const InstalledApps> installedApps;
        std::shared_ptr<AppIconSource> icons;
        std::shared_ptr<MusicReaders> readers;
        UserDefaults* defaults = nullptr;
        NotificationCenter* notifications = nullptr;
        // Seconds of system uptime.
        std::function<double()> uptime;
        // Starts a program detached, without a shell.
        std::function<void(const QString& program, const QStringList& arguments)> launch;
    };

    struct Artwork {
        QString key; // the track the picture belongs to
        QImage image;
    };

    inline static const QString didChange = QStringLiteral("MusicCenter.didChange");
    inline static const QString preferredKey = QStringLiteral("music.preferred");

    static MusicCenter& shared();
    static const std::array<MusicPlayer, 11>& players();
    static const MusicPlayer& player(MusicPlayerID id);
    // The browsers a YouTube Music tab is looked for in, by bundle identifier.
    static const QStringList& browsers();

    // A Player-property read as the change notification the players post on the original platform.
    static QVariantMap notificationInfo(const QVariantMap& mprisProperties);

    // Over the machine's own services.
    MusicCenter();
    explicit MusicCenter(Services services, QObject* parent = nullptr);
    ~MusicCenter() override;

    void setLog(std::function<void(const QString&)> log) { m_log = std::move(log); }
    void setOnChange(std::function<void()> onChange) { m_onChange = std::move(onChange); }

    // Starts following players, launches and quits, and the one-second tick. Once per process.
    void start();

    std::optional<MusicChoice> current() override;
    bool isPlaying() const override;
    qint64 revision() const override { return m_revision; }
    QImage icon(MusicPlayerID player) override;
    void activate(MusicPlayerID player) override;

    // Nothing means automatic.
    void setPreferred(std::optional<MusicPlayerID> player);

    bool running(MusicPlayerID player) const;
    // The process ids of the running instances of an application, by bundle identifier.
    std::vector<qint64> processIDs(const QString& bundleID) const;
    std::optional<RunningApplication> runningApp(MusicPlayerID player) const;
    // The bundle identifier to address the player with.
    QString bundle(MusicPlayerID player) const;

    // The catalog player whose Linux client owns this MPRIS name: one of its names, or Chromium's name
    // with the number of one of the player's running processes.
    std::optional<MusicPlayerID> playerOnBus(const QString& busName) const;
    // The player's MPRIS name on the bus now; empty when it has none there.
    QString busName(MusicPlayerID player) const;
    // Whether the transport buttons reach the player now: by its scripting, or over the MPRIS interface
    // its client publishes while that is on the bus.
    bool controllable(MusicPlayerID player) const;
    // Whether the record came from the player's own MPRIS interface (its change signals or a script read
    // over it); the players' other readers leave such a record alone.
    static bool readOverBus(const NowPlaying& record);

    // The developer self-test's injection: a record that counts although its player does not run.
    // Without a player, every simulated record is removed.
    void simulate(std::optional<MusicPlayerID> player, PlayState state, const QString& title, const QString& artist,
        double duration, std::optional<double> position);
    void probeMediaRemote(const std::function<void(const QString&)>& done) const;

    // The previous, play/pause and next controls.
    void command(MusicCommand command, MusicPlayerID player);
    // Learns whether the player may be driven; `done` gets the status (never for a player without
    // scripting).
    void checkAutomation(MusicPlayerID player, bool ask, std::function<void(AutomationStatus)> done = {});

    // The player's change notification (on Linux: built by notificationInfo()).
    void playerNotification(MusicPlayerID player, const QVariantMap& info);
    // One step of the one-second timer.
    void tick();

    // For the readers. Every write of a record drops the cached choice; each reader ends its change
    // with changed().
    const std::map<MusicPlayerID, NowPlaying>& now() const { return m_now; }
    void setRecord(const NowPlaying& record);
    void removeRecord(MusicPlayerID player);
    void changed();
    const std::map<MusicPlayerID, QString>& installed() const { return m_installed; }
    const std::map<MusicPlayerID, Artwork>& artwork() const { return m_artwork; }
    void setArtwork(MusicPlayerID player, Artwork artwork) { m_artwork[player] = std::move(artwork); }
    void removeArtwork(MusicPlayerID player) { m_artwork.erase(player); }
    const std::map<MusicPlayerID, AutomationStatus>& automation() const { return m_automation; }
    void setAutomation(MusicPlayerID player, AutomationStatus status) { m_automation[player] = status; }
    MusicReaderState& readerState() { return m_readerState; }
    bool browserRunning() const { return m_browserRunning; }
    qint64 tickCount() const { return m_tickCount; }
    SerialQueue& scriptQueue();

    // The lyric line playing in the record's track, read 0.08 s ahead so a line shows as it is sung;
    // nothing without a playhead or without lyrics settled for that track.
    std::optional<QString> lyricLine(const NowPlaying& info) const;
    // Where the playhead is within the current lyric line: the line's start, the next line's start
    // (nothing for the last line) and the playhead itself.
    struct LyricTiming {
        double start = 0;
        std::optional<double> next;
        double pos = 0;
    };
    std::optional<LyricTiming> lyricTiming(const NowPlaying& info) const;
    double uptime() const { return m_services.uptime(); }
    void writeLog(const QString& line) const;

private:
    struct CachedChoice {
        double at = 0;
        std::optional<MusicChoice> value;
    };
    struct CachedRunning {
        double at = 0;
        QSet<QString> bundleIDs;
    };

    std::optional<MusicChoice> computeCurrent();
    bool available(MusicPlayerID player, const QSet<QString>& running) const;
    const QSet<QString>& runningNow() const;
    void takeRunning(QSet<QString> running) const;
    void checkInstalled();
    void refreshRunning();
    void noteLaunchesAndQuits();
    void appChanged(const QString& bundleID, bool launched);
    void mprisEvent(const QString& busName);
    void readPosition(const QString& busName, MusicPlayerID player);
    std::optional<MusicPlayerID> preferredPlayer() const;

    Services m_services;

    std::map<MusicPlayerID, QString> m_installed; // desktop-entry file of each installed player
    std::map<MusicPlayerID, NowPlaying> m_now;
    std::optional<CachedChoice> m_currentCache;
    std::map<MusicPlayerID, Artwork> m_artwork;
    std::map<MusicPlayerID, AutomationStatus> m_automation;
    qint64 m_revision = 0;
    bool m_browserRunning = false;
    std::function<void()> m_onChange;
    std::function<void(const QString&)> m_log;
    QTimer* m_timer = nullptr;
    qint64 m_tickCount = 0;
    double m_lastInstallCheck = 0;
    std::unique_ptr<SerialQueue> m_scriptQueue;
    std::map<MusicPlayerID, QImage> m_icons;
    MusicReaderState m_readerState;

    bool m_started = false;
    // Every bundle identifier of the catalog and the browsers, in catalog order, browsers last.
    QStringList m_watched;
    // The running set of the last tick, for telling launches and quits.
    QSet<QString> m_lastRunning;
    // The process table is read at most once per 0.1 s, the life of a cached choice.
    mutable std::optional<CachedRunning> m_runningCache;
};
