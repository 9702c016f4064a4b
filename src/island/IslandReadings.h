#pragma once

#include "foundation/ProviderID.h"
#include "foundation/QuotaRecords.h"
#include "widgets/WidgetContext.h"

#include <QDateTime>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTimer;
class WeChatWatcher;
struct IslandSharedServices;

// What the island shows of the world outside it: the quota lines and the primary provider's snapshot
// (with its stale mark and the note for a missing reading), the provider's name, the battery and its
// estimates, the chat apps' badges, the music centre's revision and the wall clock's minute. The frame's
// widget context is filled from here; nothing in a frame asks the services themselves.
//
// The services' own change callbacks feed it: the quota board's (which carries every client's change),
// the chat watcher's, the music centre's, the battery's refresh and one wall-minute timer of its own;
// the owner also reads the quota again when the provider list, the defaults or the language change.
// A setter that changes what is held calls `arrived`, through which the owning island asks its frames
// for Need::readings. The primary island owns one; a further island reads the primary's. Main thread only.
class IslandReadings {
public:
    struct Quota {
        std::optional<QuotaSnapshot> snapshot;
        bool stale = false;
        ProviderID provider = ProviderID::grok;
        QString providerName;
        // What the primary provider's line says while it has no numbers.
        QString note;
        std::vector<QuotaReading> lines;

        bool operator==(const Quota&) const = default;
    };

    struct Chats {
        WeChatStatus wechat;
        // A simulated badge shows in place of a read one.
        bool simulated = false;
        std::vector<ChatReading> readings;

        bool operator==(const Chats&) const = default;
    };

    explicit IslandReadings(std::function<void()> arrived = {});
    ~IslandReadings();
    IslandReadings(const IslandReadings&) = delete;
    IslandReadings& operator=(const IslandReadings&) = delete;

    void setQuota(Quota quota);
    void setChats(Chats chats);
    void setBattery(std::optional<BatteryStatus> battery);
    // Taken with every battery reading, whether or not the reading itself moved.
    void setBatteryTimes(BatteryTimes times);
    void setMusicRevision(qint64 revision);
    void setWallMinute(QDateTime minute);

    const Quota& quota() const { return m_quota; }
    const Chats& chats() const { return m_chats; }
    const std::optional<BatteryStatus>& battery() const { return m_battery; }
    const BatteryTimes& batteryTimes() const { return m_batteryTimes; }
    qint64 musicRevision() const { return m_musicRevision; }
    // The local date and time at the start of the current minute; invalid before the clock starts.
    const QDateTime& wallMinute() const { return m_wallMinute; }

    // The quota as the shared services hold it now: the primary client's snapshot, or `lastNoted` for a
    // stand-in without a client, and the provider `preferred` names when there is no quota service.
    static Quota readQuota(
        const IslandSharedServices& services, ProviderID preferred, const std::optional<QuotaSnapshot>& lastNoted);
    // The watcher's badges; none without a watcher.
    static Chats readChats(const WeChatWatcher* watcher);
    // The start of the minute that holds `msecs` since 1970, in local time.
    static QDateTime minuteOf(qint64 msecs);

    // Sets the wall minute from `clock` (milliseconds since 1970) now, and again at every minute's turn.
    // A turn is looked for at least every 10 s, so a wall clock that jumps (a resume, a clock set) shows
    // within that.
    void startWallClock(std::function<qint64()> clock);

private:
    void scheduleWallClock();
    void changed();

    std::function<void()> m_arrived;
    Quota m_quota;
    Chats m_chats;
    std::optional<BatteryStatus> m_battery;
    BatteryTimes m_batteryTimes;
    qint64 m_musicRevision = 0;
    QDateTime m_wallMinute;
    std::function<qint64()> m_clock;
    std::unique_ptr<QTimer> m_minuteTimer;
};
