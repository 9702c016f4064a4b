#include "widgets/music/SystemNowPlaying.h"

#include "platform/SerialQueue.h"
#include "records/JsonCodec.h"
#include "records/JsonFile.h"
#include "records/MonotonicClock.h"
#include "records/SessionPaths.h"
#include "records/WallClock.h"
#include "widgets/music/NowPlayingHelper.h"

#include <future>
#include <sys/stat.h>

namespace {

bool isNumber(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return std::isfinite(value.toDouble());
    default:
        return false;
    }
}

double number(const QVariantMap& map, const QString& key, double fallback)
{
    const QVariant value = map.value(key);
    return isNumber(value) ? value.toDouble() : fallback;
}

QString text(const QVariantMap& map, const QString& key)
{
    const QVariant value = map.value(key);
    return value.metaType().id() == QMetaType::QString ? value.toString() : QString();
}

// The file's object with its flat values as the report's types; nested values are left out (no key
// of the contract holds one).
std::optional<QVariantMap> objectOf(const records::Json& json)
{
    if (!json.is_object())
        return std::nullopt;
    QVariantMap map;
    for (auto it = json.begin(); it != json.end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        const records::Json& value = it.value();
        if (value.is_string())
            map.insert(key, QString::fromStdString(value.get<std::string>()));
        else if (value.is_boolean())
            map.insert(key, value.get<bool>());
        else if (value.is_number())
            map.insert(key, value.get<double>());
    }
    return map;
}

}

SystemNowPlaying::SystemNowPlaying(Services services)
    : m_services(std::move(services))
    , m_queue(std::make_unique<SerialQueue>("tarnlight.nowplaying"))
{
    if (!m_services.helper)
        m_services.helper = std::make_shared<MprisNowPlayingHelper>();
    if (!m_services.uptime)
        m_services.uptime = monotonicNow;
    if (!m_services.wallClock)
        m_services.wallClock = wallNow;
    if (m_services.snapshotFile.empty())
        m_services.snapshotFile = SessionPaths::defaultRoot() + "/now-playing.json";
}

SystemNowPlaying::~SystemNowPlaying()
{
    m_queue->stop();
}

std::optional<SystemPlayhead> SystemNowPlaying::latest() const
{
    if (m_queue->isCurrent())
        return m_latestBox;
    std::promise<std::optional<SystemPlayhead>> answer;
    auto future = answer.get_future();
    if (!m_queue->async([this, &answer] { answer.set_value(m_latestBox); }))
        return std::nullopt;
    return future.get();
}

bool SystemNowPlaying::helperRunning() const
{
    return m_services.helper->running();
}

void SystemNowPlaying::start()
{
    readFile();
    launchHelper();
}

void SystemNowPlaying::readFile()
{
    // A link or a FIFO in the file's place is left alone; only the helper's own regular file counts.
    struct stat info {};
    if (::lstat(m_services.snapshotFile.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return;
    const std::optional<std::string> bytes = readWholeFile(m_services.snapshotFile);
    if (!bytes)
        return;
    const std::optional<records::Json> json = records::parseJson(*bytes);
    if (!json)
        return;
    if (std::optional<QVariantMap> object = objectOf(*json))
        apply(object);
}

void SystemNowPlaying::apply(const std::optional<QVariantMap>& snapshot)
{
    if (!snapshot)
        return;
    const QString bundle = text(*snapshot, QStringLiteral("bundle"));
    if (bundle.isEmpty())
        return;
    const QVariant playingValue = snapshot->value(QStringLiteral("playing"));
    const bool playing = playingValue.metaType().id() == QMetaType::Bool && playingValue.toBool();
    const double wall = m_services.wallClock();
    double elapsed = number(*snapshot, QStringLiteral("elapsed"), 0);
    const double at = number(*snapshot, QStringLiteral("at"), wall);
    if (playing && wall - at >= 0)
        elapsed += wall - at;

    SystemPlayhead playhead;
    playhead.bundle = bundle;
    playhead.title = text(*snapshot, QStringLiteral("title"));
    playhead.artist = text(*snapshot, QStringLiteral("artist"));
    playhead.album = text(*snapshot, QStringLiteral("album"));
    playhead.duration = number(*snapshot, QStringLiteral("duration"), 0);
    playhead.elapsed = elapsed;
    playhead.playing = playing;
    playhead.sampledAt = m_services.uptime();
    playhead.reportedAt = at;

    std::promise<void> stored;
    auto done = stored.get_future();
    if (m_queue->async([this, playhead, &stored] {
            m_latestBox = playhead;
            stored.set_value();
        }))
        done.wait();
    if (m_onUpdate)
        m_onUpdate();
}

void SystemNowPlaying::poll()
{
    readFile();
    if (m_services.helper->running()) {
        m_launchDelay = 1;
        m_nextLaunch = 0;
        // The helper measures the playhead anew each second, as the helper application writes it.
        m_services.helper->refresh();
        return;
    }
    const double now = m_services.uptime();
    if (now < m_nextLaunch)
        return;
    m_launchDelay = std::min(std::max(2 * m_launchDelay, 2.0), longestDelay);
    m_nextLaunch = now + m_launchDelay;
    launchHelper();
}

void SystemNowPlaying::launchHelper()
{
    if (m_services.helper->running())
        return;
    const NowPlayingHelper::Launch result = m_services.helper->launch([this](const QVariantMap& snapshot) {
        apply(snapshot);
    });
    switch (result) {
    case NowPlayingHelper::Launch::missing:
        if (!m_loggedMissing) {
            m_loggedMissing = true;
            if (m_log)
                m_log(QStringLiteral("now playing helper missing"));
        }
        return;
    case NowPlayingHelper::Launch::started:
        if (m_log)
            m_log(QStringLiteral("now playing helper started"));
        return;
    case NowPlayingHelper::Launch::failed:
        if (m_log)
            m_log(QStringLiteral("now playing helper failed"));
        return;
    }
}
