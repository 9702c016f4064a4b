#pragma once

#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class NowPlayingHelper;
class SerialQueue;

// One snapshot of what the machine plays.
struct SystemPlayhead {
    QString bundle; // never empty
    QString title;
    QString artist;
    QString album;
    double duration = 0; // seconds, 0 when unknown
    double elapsed = 0; // playhead in seconds when the snapshot was taken in
    bool playing = false;
    double sampledAt = 0; // uptime of taking in
    double reportedAt = 0; // seconds since 1970 the playhead was measured at

    bool operator==(const SystemPlayhead&) const = default;
};

// Takes in the now-playing helper's snapshots (its file and its reports), keeps the latest and keeps
// the helper running, trying again after 2, 4, 8, 16, 32 and then every 60 s while it is down. The
// latest snapshot is guarded by the queue "tarnlight.nowplaying", so it may be read from any thread;
// everything else runs on the main thread.
class SystemNowPlaying {
public:
    struct Services {
        std::shared_ptr<NowPlayingHelper> helper; // the MPRIS-fed helper when left empty
        std::function<double()> uptime;
        std::function<double()> wallClock; // seconds since 1970
        std::string snapshotFile; // "now-playing.json" in the default data folder when left empty
    };

    explicit SystemNowPlaying(Services services = {});
    ~SystemNowPlaying();

    void setLog(std::function<void(const QString&)> log) { m_log = std::move(log); }
    void setOnUpdate(std::function<void()> onUpdate) { m_onUpdate = std::move(onUpdate); }

    void start();
    void poll();
    std::optional<SystemPlayhead> latest() const;
    bool helperRunning() const;

    void readFile();
    // Takes a snapshot in; one without a non-empty "bundle" text changes nothing.
    void apply(const std::optional<QVariantMap>& snapshot);
    void launchHelper();

    double launchDelay() const { return m_launchDelay; }
    double nextLaunch() const { return m_nextLaunch; }

    static constexpr double longestDelay = 60;

private:
    Services m_services;
    std::unique_ptr<SerialQueue> m_queue;
    std::optional<SystemPlayhead> m_latestBox; // on m_queue only
    bool m_loggedMissing = false;
    std::function<void()> m_onUpdate;
    std::function<void(const QString&)> m_log;
    double m_launchDelay = 1;
    double m_nextLaunch = 0;
};
