#include "island/IslandReadings.h"

#include "island/IslandServices.h"
#include "quota/QuotaClient.h"
#include "widgets/chat/WeChatWatcher.h"

#include <QTimer>
#include <algorithm>

namespace {

constexpr qint64 msecsPerMinute = 60 * 1000;
// The longest the wall clock goes unread between turns.
constexpr qint64 longestWallClockWait = 10 * 1000;

qint64 minuteStart(qint64 msecs)
{
    const qint64 minute = msecs >= 0 ? msecs / msecsPerMinute : (msecs - msecsPerMinute + 1) / msecsPerMinute;
    return minute * msecsPerMinute;
}

} // namespace

IslandReadings::IslandReadings(std::function<void()> arrived)
    : m_arrived(std::move(arrived))
{
}

IslandReadings::~IslandReadings() = default;

void IslandReadings::changed()
{
    if (m_arrived)
        m_arrived();
}

void IslandReadings::setQuota(Quota quota)
{
    // Kept even when equal: the lines' marks are pictures, which the comparison leaves out.
    const bool moved = !(quota == m_quota);
    m_quota = std::move(quota);
    if (moved)
        changed();
}

void IslandReadings::setChats(Chats chats)
{
    if (chats == m_chats)
        return;
    m_chats = std::move(chats);
    changed();
}

void IslandReadings::setBattery(std::optional<BatteryStatus> battery)
{
    if (battery == m_battery)
        return;
    m_battery = battery;
    changed();
}

void IslandReadings::setBatteryTimes(BatteryTimes times)
{
    if (times == m_batteryTimes)
        return;
    m_batteryTimes = times;
    changed();
}

void IslandReadings::setMusicRevision(qint64 revision)
{
    if (revision == m_musicRevision)
        return;
    m_musicRevision = revision;
    changed();
}

void IslandReadings::setWallMinute(QDateTime minute)
{
    if (minute == m_wallMinute && minute.isValid() == m_wallMinute.isValid())
        return;
    m_wallMinute = std::move(minute);
    changed();
}

IslandReadings::Quota IslandReadings::readQuota(
    const IslandSharedServices& services, ProviderID preferred, const std::optional<QuotaSnapshot>& lastNoted)
{
    Quota quota;
    QuotaClient* client = services.quota ? services.quota->client() : nullptr;
    quota.snapshot = client ? client->snapshot() : lastNoted;
    quota.stale = services.quota && services.quota->stale();
    quota.provider = services.quota ? services.quota->provider() : preferred;
    quota.providerName = ProviderIDs::displayName(quota.provider);
    quota.note = client ? client->noteForMissing() : QString();
    if (services.quotaBoard)
        quota.lines = services.quotaBoard->lines();
    return quota;
}

IslandReadings::Chats IslandReadings::readChats(const WeChatWatcher* watcher)
{
    if (!watcher)
        return {};
    return Chats { watcher->status(), watcher->anySimulated(), watcher->readings() };
}

QDateTime IslandReadings::minuteOf(qint64 msecs)
{
    return QDateTime::fromMSecsSinceEpoch(minuteStart(msecs));
}

void IslandReadings::startWallClock(std::function<qint64()> clock)
{
    m_clock = std::move(clock);
    if (!m_minuteTimer) {
        m_minuteTimer = std::make_unique<QTimer>();
        m_minuteTimer->setSingleShot(true);
        // A coarse timer may fire a little early, before the turn it waits for.
        m_minuteTimer->setTimerType(Qt::PreciseTimer);
        QObject::connect(m_minuteTimer.get(), &QTimer::timeout, [this] { scheduleWallClock(); });
    }
    scheduleWallClock();
}

void IslandReadings::scheduleWallClock()
{
    const qint64 now = m_clock();
    setWallMinute(minuteOf(now));
    const qint64 untilTurn = minuteStart(now) + msecsPerMinute - now;
    m_minuteTimer->start(int(std::clamp<qint64>(untilTurn, 1, longestWallClockWait)));
}
