#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QVariantMap>
#include <functional>
#include <memory>

class InstalledApps;
class MprisPlayers;

// What reports the machine's now-playing state in snapshots: the bundle identifier of the playing
// application and its track, in the keys of the helper's file ("bundle", "playing", "elapsed", "at",
// "title", "artist", "album", "duration").
class NowPlayingHelper {
public:
    enum class Launch {
        started,
        failed,
        missing, // nothing to start it on
    };
    using Report = std::function<void(const QVariantMap& snapshot)>;

    virtual ~NowPlayingHelper() = default;

    // Starts reporting through `report`, on the main thread.
    virtual Launch launch(Report report) = 0;
    virtual bool running() const = 0;
    // Asks for a fresh snapshot of the player it follows; its playhead is read anew.
    virtual void refresh() { }
};

// The helper of this machine: what the system plays is MPRIS's to tell. It follows the players on the
// session bus and reports the one that plays (the one that started last when several do), else the
// one that changed last. The bundle identifier is the catalog's whose Linux build has the player's bus
// name (its desktop entry's name, as players name themselves), else the bus name itself.
class MprisNowPlayingHelper final : public QObject, public NowPlayingHelper {
    Q_OBJECT
public:
    // `connect` gives the bus to follow; the session bus when left empty.
    explicit MprisNowPlayingHelper(std::function<QDBusConnection()> connect = {},
        std::shared_ptr<const InstalledApps> installed = nullptr, QObject* parent = nullptr);
    ~MprisNowPlayingHelper() override;

    Launch launch(Report report) override;
    bool running() const override;
    void refresh() override;

    // The catalog bundle identifier of a player's bus name, else the bus name.
    QString bundleFor(const QString& busName) const;

private:
    struct Seen {
        quint64 changedAt = 0; // order of the last change
        quint64 playingSince = 0; // order of the change that made it play; 0 while not playing
    };

    void event(const QString& busName, bool vanished);
    QString chosen() const;

    std::function<QDBusConnection()> m_connect;
    bool m_sessionBus = false;
    std::shared_ptr<const InstalledApps> m_installed;
    std::unique_ptr<QDBusConnection> m_connection;
    std::shared_ptr<MprisPlayers> m_players;
    Report m_report;
    QHash<QString, Seen> m_seen;
    quint64 m_order = 0;
};
