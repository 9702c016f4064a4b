#include "widgets/music/MusicCenter.h"

#include "platform/AppIconSource.h"
#include "platform/DBusMprisPlayers.h"
#include "platform/DesktopAppIcons.h"
#include "platform/InstalledApps.h"
#include "platform/NotificationCenter.h"
#include "platform/ProcessInfo.h"
#include "platform/RunningApps.h"
#include "platform/SerialQueue.h"
#include "records/MonotonicClock.h"
#include "platform/UserDefaults.h"
#include "widgets/music/MusicReaders.h"
#include "widgets/music/SystemMusicReaders.h"

#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

namespace {

using Read = MusicPlayer::Read;
using ReadKind = MusicPlayer::ReadKind;
using Control = MusicPlayer::Control;

QStringList list(std::initializer_list<const char16_t*> texts)
{
    QStringList out;
    for (const char16_t* text : texts)
        out << QString::fromUtf16(text);
    return out;
}

Read notificationRead(const char* name)
{
    return { ReadKind::notification, QString::fromLatin1(name) };
}

bool isNumber(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

std::optional<QString> textValue(const QVariantMap& info, const QString& key)
{
    const QVariant value = info.value(key);
    if (value.metaType().id() == QMetaType::QString)
        return value.toString();
    return std::nullopt;
}

std::optional<double> numberValue(const QVariantMap& info, const QString& key)
{
    const QVariant value = info.value(key);
    if (isNumber(value))
        return value.toDouble();
    return std::nullopt;
}

// How long a cached choice, and the process-table read behind it, stays good.
constexpr double choiceLifetime = 0.1;
// The installed applications are looked for again at most this often, unless a player launches.
constexpr double installCheckInterval = 60;

}

const std::array<MusicPlayer, 11>& MusicCenter::players()
{
    // The MPRIS names are the Linux clients' own: Spotify's; NetEase Cloud Music's Linux client
    // ("netease-cloud-music"); YouTube Music's desktop app ("YoutubeMusic" from its MPRIS plugin,
    // "youtube-music" in older releases, Chromium's name without the plugin); TIDAL's Linux client
    // tidal-hifi ("tidal-hifi", Chromium's name with its MPRIS setting off); QQ Music's Linux client, an
    // Electron app that publishes only Chromium's name. The other players have no Linux client.
    static const std::array<MusicPlayer, 11> rows = {
        MusicPlayer { MusicPlayerID::appleMusic, list({ u"com.apple.Music" }), list({ u"Music" }),
            notificationRead("com.apple.Music.playerInfo"), Control::appleScript, {} },
        MusicPlayer { MusicPlayerID::spotify, list({ u"com.spotify.client" }), list({ u"Spotify" }),
            notificationRead("com.spotify.client.PlaybackStateChanged"), Control::appleScript,
            list({ u"org.mpris.MediaPlayer2.spotify" }) },
        MusicPlayer { MusicPlayerID::netease, list({ u"com.netease.163music" }),
            list({ u"NeteaseMusic", u"网易云音乐" }), { ReadKind::localFile, {} }, Control::mediaKeys,
            list({ u"org.mpris.MediaPlayer2.netease-cloud-music" }) },
        MusicPlayer { MusicPlayerID::qqmusic, list({ u"com.tencent.QQMusicMac" }), list({ u"QQMusic", u"QQ音乐" }),
            { ReadKind::helper, {} }, Control::mediaKeys, { MusicPlayer::chromiumName } },
        MusicPlayer { MusicPlayerID::kugou, list({ u"com.kugou.mac.Music", u"com.kugou.mac.kugoumusic" }),
            list({ u"KugouMusic", u"酷狗音乐" }), { ReadKind::none, {} }, Control::mediaKeys, {} },
        MusicPlayer { MusicPlayerID::kuwo, list({ u"com.wenyu.kwplayermac" }), list({ u"KuwoMusic", u"酷我音乐" }),
            { ReadKind::none, {} }, Control::mediaKeys, {} },
        MusicPlayer { MusicPlayerID::soda, list({ u"com.soda.music" }),
            list({ u"汽水音乐", u"Soda Music", u"SodaMusic" }), { ReadKind::none, {} }, Control::mediaKeys, {} },
        MusicPlayer { MusicPlayerID::youtubeMusic, list({ u"com.github.th-ch.youtube-music" }),
            list({ u"YouTube Music" }), { ReadKind::browserTitle, {} }, Control::mediaKeys,
            list({ u"org.mpris.MediaPlayer2.YoutubeMusic", u"org.mpris.MediaPlayer2.youtube-music",
                u"org.mpris.MediaPlayer2.chromium" }) },
        MusicPlayer { MusicPlayerID::tidal, list({ u"com.tidal.desktop" }), list({ u"TIDAL" }), { ReadKind::none, {} },
            Control::mediaKeys, list({ u"org.mpris.MediaPlayer2.tidal-hifi", u"org.mpris.MediaPlayer2.chromium" }) },
        MusicPlayer { MusicPlayerID::amazon, list({ u"com.amazon.music" }), list({ u"Amazon Music" }),
            { ReadKind::none, {} }, Control::mediaKeys, {} },
        MusicPlayer { MusicPlayerID::deezer, list({ u"com.deezer.deezer-desktop" }), list({ u"Deezer" }),
            { ReadKind::none, {} }, Control::mediaKeys, {} },
    };
    return rows;
}

const MusicPlayer& MusicCenter::player(MusicPlayerID id)
{
    return players()[static_cast<std::size_t>(id)];
}

const QStringList& MusicCenter::browsers()
{
    static const QStringList ids = list({ u"com.google.Chrome", u"com.apple.Safari", u"com.microsoft.edgemac",
        u"company.thebrowser.Browser", u"com.brave.Browser", u"org.mozilla.firefox" });
    return ids;
}

QVariantMap MusicCenter::notificationInfo(const QVariantMap& mprisProperties)
{
    const MprisStatus status = MprisStatus::fromProperties(mprisProperties);
    QVariantMap info;
    if (status.playbackStatus)
        info.insert(QStringLiteral("Player State"), *status.playbackStatus);
    if (status.title)
        info.insert(QStringLiteral("Name"), *status.title);
    if (status.artists)
        info.insert(QStringLiteral("Artist"), status.artists->join(QStringLiteral(", ")));
    if (status.album)
        info.insert(QStringLiteral("Album"), *status.album);
    if (status.trackID)
        info.insert(QStringLiteral("Track ID"), *status.trackID);
    if (status.lengthMicroseconds)
        info.insert(QStringLiteral("Total Time"), static_cast<double>(*status.lengthMicroseconds) / 1000.0);
    return info;
}

MusicCenter& MusicCenter::shared()
{
    // Never destroyed: it lives as long as the process, and a QObject must not outlive the application
    // object in a static's destructor.
    static MusicCenter* center = new MusicCenter();
    return *center;
}

MusicCenter::MusicCenter()
    : MusicCenter(Services {})
{
}

MusicCenter::MusicCenter(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    if (!m_services.mpris)
        m_services.mpris = std::make_shared<DBusMprisPlayers>();
    if (!m_services.runningApps)
        m_services.runningApps = std::shared_ptr<const RunningApps>(&RunningApps::system(), [](const RunningApps*) {});
    if (!m_services.installedApps)
        m_services.installedApps
            = std::shared_ptr<const InstalledApps>(&InstalledApps::system(), [](const InstalledApps*) {});
    if (!m_services.icons)
        m_services.icons = std::make_shared<DesktopAppIcons>();
    if (!m_services.readers)
        m_services.readers = std::make_shared<SystemMusicReaders>();
    if (!m_services.defaults)
        m_services.defaults = &UserDefaults::standard();
    if (!m_services.notifications)
        m_services.notifications = &NotificationCenter::defaultCenter();
    if (!m_services.uptime)
        m_services.uptime = monotonicNow;
    if (!m_services.launch) {
        m_services.launch = [](const QString& program, const QStringList& arguments) {
            const QString path = QStandardPaths::findExecutable(program);
            if (!path.isEmpty())
                QProcess::startDetached(path, arguments);
        };
    }
    for (const MusicPlayer& row : players())
        m_watched << row.bundleIDs;
    m_watched << browsers();
}

MusicCenter::~MusicCenter()
{
    if (m_scriptQueue)
        m_scriptQueue->stop();
    m_services.readers->stop();
    m_services.mpris->setListener({});
}

SerialQueue& MusicCenter::scriptQueue()
{
    if (!m_scriptQueue)
        m_scriptQueue = std::make_unique<SerialQueue>("tarnlight.music.script");
    return *m_scriptQueue;
}

void MusicCenter::writeLog(const QString& line) const
{
    if (m_log)
        m_log(line);
}

void MusicCenter::changed()
{
    ++m_revision;
    if (m_onChange)
        m_onChange();
    m_services.notifications->post(didChange);
}

void MusicCenter::setRecord(const NowPlaying& record)
{
    m_now[record.player] = record;
    m_currentCache.reset();
}

void MusicCenter::removeRecord(MusicPlayerID player)
{
    m_now.erase(player);
    m_currentCache.reset();
}

// --- Start and tick ---

void MusicCenter::start()
{
    if (m_started)
        return;
    m_started = true;
    QPointer<MusicCenter> self(this);

    m_services.mpris->setLog([self](const QString& line) {
        if (self)
            self->writeLog(line);
    });
    m_services.mpris->setListener([self](const QString& busName, MprisPlayers::Event event) {
        // A player leaving the bus is not a quit; the process table tells that.
        if (self && event != MprisPlayers::Event::vanished)
            self->mprisEvent(busName);
    });
    m_services.mpris->start();

    // The running set at start is the baseline; only changes from here on are launches and quits.
    m_lastRunning = m_services.runningApps->runningAmong(m_watched);
    takeRunning(m_lastRunning);

    checkInstalled();
    refreshRunning();

    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    m_timer->setTimerType(Qt::CoarseTimer);
    connect(m_timer, &QTimer::timeout, this, &MusicCenter::tick);
    m_timer->start();

    for (const MusicPlayer& row : players()) {
        if (!row.scripted() || !running(row.id))
            continue;
        const MusicPlayerID id = row.id;
        m_services.readers->checkAutomation(*this, id, false, [self, id](AutomationStatus status) {
            if (self && status == AutomationStatus::allowed)
                self->m_services.readers->fetchCurrent(*self, id);
        });
    }

    m_services.readers->readNetease(*this);

    m_services.readers->startHelper(
        [self](const QString& line) {
            if (self)
                self->writeLog(line);
        },
        [self] {
            if (!self)
                return;
            self->m_services.readers->readNetease(*self);
            self->m_services.readers->readQQ(*self);
        });
}

void MusicCenter::tick()
{
    ++m_tickCount;
    noteLaunchesAndQuits();
    if (uptime() - m_lastInstallCheck > installCheckInterval)
        checkInstalled();
    refreshRunning();
    if (m_tickCount % 3 == 0)
        m_services.readers->readBrowserTitle(*this);
    m_services.readers->pollHelper();
    m_services.readers->readNetease(*this);
    m_services.readers->readQQ(*this);
}

void MusicCenter::noteLaunchesAndQuits()
{
    QSet<QString> running = m_services.runningApps->runningAmong(m_watched);
    takeRunning(running);
    if (running == m_lastRunning)
        return;
    const QSet<QString> before = std::exchange(m_lastRunning, running);
    for (const QString& bundleID : std::as_const(m_watched)) {
        const bool now = running.contains(bundleID);
        if (now != before.contains(bundleID))
            appChanged(bundleID, now);
    }
}

void MusicCenter::takeRunning(QSet<QString> running) const
{
    m_runningCache = CachedRunning { uptime(), std::move(running) };
}

const QSet<QString>& MusicCenter::runningNow() const
{
    const double t = uptime();
    if (!m_runningCache || !(t - m_runningCache->at < choiceLifetime) || t < m_runningCache->at)
        takeRunning(m_services.runningApps->runningAmong(m_watched));
    return m_runningCache->bundleIDs;
}

void MusicCenter::checkInstalled()
{
    m_lastInstallCheck = uptime();
    std::map<MusicPlayerID, QString> found;
    for (const MusicPlayer& row : players()) {
        for (const QString& bundleID : row.bundleIDs) {
            if (!m_services.installedApps->hasApplication(bundleID))
                continue;
            found[row.id] = m_services.installedApps->desktopEntryFile(bundleID);
            break;
        }
    }
    if (found == m_installed)
        return;
    m_installed = std::move(found);
    m_icons.clear();
    changed();
}

void MusicCenter::refreshRunning()
{
    const QSet<QString>& running = m_runningCache ? m_runningCache->bundleIDs : runningNow();
    m_browserRunning = std::any_of(
        browsers().begin(), browsers().end(), [&](const QString& bundleID) { return running.contains(bundleID); });
}

void MusicCenter::appChanged(const QString& bundleID, bool launched)
{
    if (browsers().contains(bundleID)) {
        refreshRunning();
        m_services.readers->readBrowserTitle(*this);
        changed();
        return;
    }
    const MusicPlayer* row = nullptr;
    for (const MusicPlayer& candidate : players()) {
        if (candidate.bundleIDs.contains(bundleID)) {
            row = &candidate;
            break;
        }
    }
    if (!row)
        return;
    const MusicPlayerID id = row->id;
    writeLog(QStringLiteral("music ") + MusicPlayerIDs::rawValue(id)
        + (launched ? QStringLiteral(" launched") : QStringLiteral(" quit")));

    if (launched) {
        checkInstalled();
        if (id == MusicPlayerID::netease) {
            m_readerState.neteaseStamp = -1;
            m_readerState.neteaseHold.reset();
        }
        m_automation.erase(id);
        // A client that leaves its MPRIS to Chromium is known by its process, which the bus may have
        // announced before the process table showed it.
        for (const QString& name : m_services.mpris->names()) {
            if (playerOnBus(name) == id)
                mprisEvent(name);
        }
        if (row->scripted()) {
            QPointer<MusicCenter> self(this);
            QTimer::singleShot(2000, this, [self, id] {
                if (self)
                    self->m_services.readers->checkAutomation(*self, id, false, {});
            });
        }
    } else {
        m_now.erase(id);
        m_currentCache.reset();
        m_artwork.erase(id);
        if (id == MusicPlayerID::netease)
            m_services.readers->clearNetease(*this);
        if (id == MusicPlayerID::qqmusic) {
            m_readerState.qqLyricRetryAt = 0;
            m_readerState.qqLyricLines.clear();
            m_readerState.qqLyricKey.clear();
            m_readerState.qqLyricInflight.clear();
        }
        m_automation.erase(id);
    }
    changed();
}

void MusicCenter::mprisEvent(const QString& busName)
{
    const std::optional<MusicPlayerID> player = playerOnBus(busName);
    if (!player)
        return;
    // NetEase's own play record, when it holds a song, comes first.
    if (*player == MusicPlayerID::netease && m_readerState.neteaseHold)
        return;
    const std::optional<QVariantMap> properties = m_services.mpris->properties(busName);
    if (!properties)
        return;
    playerNotification(*player, notificationInfo(*properties));
    readPosition(busName, *player);
}

// Players do not announce their position as it moves, so it is asked for after every change; a seek
// is announced as a change too. The answer is taken only for the track it was asked about.
void MusicCenter::readPosition(const QString& busName, MusicPlayerID player)
{
    auto record = m_now.find(player);
    if (record == m_now.end() || !readOverBus(record->second))
        return;
    QPointer<MusicCenter> self(this);
    const QString key = record->second.key;
    m_services.mpris->requestPosition(busName, [self, player, key](std::optional<qint64> microseconds) {
        if (!self || !microseconds)
            return;
        auto found = self->m_now.find(player);
        if (found == self->m_now.end() || found->second.key != key || !readOverBus(found->second))
            return;
        NowPlaying updated = found->second;
        updated.position = std::max(static_cast<double>(*microseconds) / 1e6, 0.0);
        updated.positionAt = self->uptime();
        self->setRecord(updated);
        self->changed();
    });
}

bool MusicCenter::readOverBus(const NowPlaying& record)
{
    return record.source == QLatin1String("notification") || record.source == QLatin1String("applescript");
}

std::optional<MusicPlayerID> MusicCenter::playerOnBus(const QString& busName) const
{
    const QString instance = QStringLiteral(".instance");
    for (const MusicPlayer& row : players()) {
        for (const QString& base : row.mprisNames) {
            if (!busName.startsWith(base))
                continue;
            const QString rest = busName.mid(base.size());
            if (base != MusicPlayer::chromiumName) {
                if (rest.isEmpty() || rest.startsWith(instance))
                    return row.id;
                continue;
            }
            // Chromium numbers its name after its own process, so a browser's name is never taken for
            // a player's.
            if (!rest.startsWith(instance))
                continue;
            bool ok = false;
            const qint64 pid = rest.mid(instance.size()).toLongLong(&ok);
            if (!ok || pid <= 0)
                continue;
            for (const QString& bundleID : row.bundleIDs) {
                const std::vector<qint64> pids = m_services.runningApps->processIDs(bundleID);
                if (std::find(pids.begin(), pids.end(), pid) != pids.end())
                    return row.id;
            }
        }
    }
    return std::nullopt;
}

QString MusicCenter::busName(MusicPlayerID player) const
{
    if (MusicCenter::player(player).mprisNames.isEmpty())
        return {};
    for (const QString& name : m_services.mpris->names()) {
        if (playerOnBus(name) == player)
            return name;
    }
    return {};
}

bool MusicCenter::controllable(MusicPlayerID player) const
{
    const MusicPlayer& row = MusicCenter::player(player);
    if (row.control == Control::appleScript)
        return true;
    return !row.mprisNames.isEmpty() && !busName(player).isEmpty();
}

// --- The player's change notification ---

void MusicCenter::playerNotification(MusicPlayerID player, const QVariantMap& info)
{
    const std::optional<QString> stateText = textValue(info, QStringLiteral("Player State"));
    PlayState state = PlayState::unknown;
    if (stateText == QLatin1String("Playing"))
        state = PlayState::playing;
    else if (stateText == QLatin1String("Paused"))
        state = PlayState::paused;
    else if (stateText == QLatin1String("Stopped"))
        state = PlayState::stopped;

    const QString title = textValue(info, QStringLiteral("Name")).value_or(QString());
    const QString artist = textValue(info, QStringLiteral("Artist")).value_or(QString());

    QString key;
    bool keyFound = false;
    for (const QString& name :
        { QStringLiteral("PersistentID"), QStringLiteral("Persistent ID"), QStringLiteral("Track ID") }) {
        if (info.contains(name)) {
            key = info.value(name).toString();
            keyFound = true;
            break;
        }
    }
    if (!keyFound)
        key = title + u'|' + artist;

    writeLog(QStringLiteral("music ") + MusicPlayerIDs::rawValue(player) + QStringLiteral(" notification state=")
        + stateText.value_or(QString()) + QStringLiteral(" hasTitle=") + (title.isEmpty() ? u'0' : u'1'));

    if (state == PlayState::stopped || (title.isEmpty() && state != PlayState::paused)) {
        removeRecord(player);
        changed();
        return;
    }

    auto existing = m_now.find(player);
    const std::optional<NowPlaying> previous
        = existing == m_now.end() ? std::nullopt : std::optional<NowPlaying>(existing->second);
    NowPlaying record;
    if (previous) {
        record = *previous;
    } else {
        record.player = player;
        record.state = state;
        record.source = QStringLiteral("notification");
    }

    if (!title.isEmpty()) {
        record.title = title;
        record.artist = artist;
        record.album = textValue(info, QStringLiteral("Album")).value_or(QString());
        record.key = key;
    }

    const double t = uptime();
    if (previous && previous->key == record.key && previous->state != state) {
        if (std::optional<double> carried = previous->elapsed(t)) {
            record.position = carried;
            record.positionAt = t;
        }
    }
    record.state = state;
    record.source = QStringLiteral("notification");
    record.updated = t;

    std::optional<double> total = numberValue(info, QStringLiteral("Total Time"));
    if (!total)
        total = numberValue(info, QStringLiteral("Duration"));
    if (total && *total > 0)
        record.duration = *total / 1000.0;

    if (std::optional<double> position = numberValue(info, QStringLiteral("Playback Position"))) {
        record.position = position;
        record.positionAt = t;
    } else if (!title.isEmpty() && record.position && (!previous || previous->key != record.key)) {
        record.position.reset();
    }

    setRecord(record);

    if (player == MusicPlayerID::appleMusic) {
        auto status = m_automation.find(MusicPlayerID::appleMusic);
        if (status != m_automation.end() && status->second == AutomationStatus::allowed)
            m_services.readers->fetchPosition(*this, MusicPlayerID::appleMusic);
    }

    auto art = m_artwork.find(player);
    const bool artworkCurrent = art != m_artwork.end() && art->second.key == record.key;
    auto status = m_automation.find(player);
    if (!artworkCurrent && status != m_automation.end() && status->second == AutomationStatus::allowed) {
        m_services.readers->fetchArtwork(*this, player, record.key);
        changed();
        return;
    }
    if (status != m_automation.end()) {
        changed();
        return;
    }
    QPointer<MusicCenter> self(this);
    const QString trackKey = record.key;
    m_services.readers->checkAutomation(*this, player, false, [self, player, trackKey](AutomationStatus answer) {
        if (self && answer == AutomationStatus::allowed)
            self->m_services.readers->fetchArtwork(*self, player, trackKey);
    });
    changed();
}

// --- The choice of the player to show ---

std::optional<MusicPlayerID> MusicCenter::preferredPlayer() const
{
    const std::optional<std::string> stored = m_services.defaults->string(preferredKey.toStdString());
    if (!stored)
        return std::nullopt;
    return MusicPlayerIDs::fromRawValue(QString::fromStdString(*stored));
}

bool MusicCenter::available(MusicPlayerID player, const QSet<QString>& running) const
{
    for (const QString& bundleID : MusicCenter::player(player).bundleIDs) {
        if (running.contains(bundleID))
            return true;
    }
    if (player == MusicPlayerID::youtubeMusic && m_browserRunning)
        return true;
    auto record = m_now.find(player);
    return record != m_now.end() && record->second.source == QLatin1String("simulated");
}

std::optional<MusicChoice> MusicCenter::current()
{
    const double t = uptime();
    if (m_currentCache && t - m_currentCache->at < choiceLifetime && t >= m_currentCache->at)
        return m_currentCache->value;
    std::optional<MusicChoice> value = computeCurrent();
    m_currentCache = CachedChoice { t, value };
    return value;
}

std::optional<MusicChoice> MusicCenter::computeCurrent()
{
    const QSet<QString>& running = runningNow();
    // Walked in catalog order, so of equal `updated` values the earlier player wins.
    std::vector<const NowPlaying*> candidates;
    for (const auto& [id, record] : m_now) {
        if (available(id, running))
            candidates.push_back(&record);
    }
    std::optional<MusicPlayerID> preferred = preferredPlayer();
    if (preferred && !available(*preferred, running))
        preferred.reset();

    auto newest = [&](const std::function<bool(const NowPlaying&)>& accept) -> const NowPlaying* {
        const NowPlaying* best = nullptr;
        for (const NowPlaying* record : candidates) {
            if (accept(*record) && (!best || record->updated > best->updated))
                best = record;
        }
        return best;
    };
    auto choice = [](const NowPlaying* record) { return MusicChoice { record->player, *record }; };

    if (preferred) {
        auto record = m_now.find(*preferred);
        if (record != m_now.end() && record->second.state == PlayState::playing)
            return MusicChoice { *preferred, record->second };
    }
    if (const NowPlaying* record = newest([](const NowPlaying& r) { return r.state == PlayState::playing; }))
        return choice(record);
    if (preferred) {
        auto record = m_now.find(*preferred);
        return MusicChoice { *preferred,
            record == m_now.end() ? std::nullopt : std::optional<NowPlaying>(record->second) };
    }
    if (const NowPlaying* record = newest([](const NowPlaying& r) { return r.state == PlayState::paused; }))
        return choice(record);
    if (const NowPlaying* record = newest([](const NowPlaying& r) { return !r.title.isEmpty(); }))
        return choice(record);
    for (const NowPlaying* record : candidates) {
        if (record->source == QLatin1String("simulated"))
            return choice(record);
    }
    for (const MusicPlayer& row : players()) {
        for (const QString& bundleID : row.bundleIDs) {
            if (running.contains(bundleID))
                return MusicChoice { row.id, std::nullopt };
        }
    }
    return std::nullopt;
}

bool MusicCenter::isPlaying() const
{
    bool anyPlaying = false;
    for (const auto& [id, record] : m_now)
        anyPlaying = anyPlaying || record.state == PlayState::playing;
    if (!anyPlaying)
        return false; // no need to look at the process table
    const QSet<QString>& running = runningNow();
    for (const auto& [id, record] : m_now) {
        if (record.state == PlayState::playing && available(id, running))
            return true;
    }
    return false;
}

void MusicCenter::setPreferred(std::optional<MusicPlayerID> player)
{
    if (player)
        m_services.defaults->setString(preferredKey.toStdString(), MusicPlayerIDs::rawValue(*player).toStdString());
    else
        m_services.defaults->remove(preferredKey.toStdString());
    m_currentCache.reset();
    changed();
}

// --- Running, activating, icons ---

std::vector<qint64> MusicCenter::processIDs(const QString& bundleID) const
{
    return m_services.runningApps->processIDs(bundleID);
}

void MusicCenter::command(MusicCommand command, MusicPlayerID player)
{
    m_services.readers->command(*this, command, player);
}

void MusicCenter::checkAutomation(MusicPlayerID player, bool ask, std::function<void(AutomationStatus)> done)
{
    m_services.readers->checkAutomation(*this, player, ask, std::move(done));
}

bool MusicCenter::running(MusicPlayerID player) const
{
    return runningApp(player).has_value();
}

std::optional<RunningApplication> MusicCenter::runningApp(MusicPlayerID player) const
{
    for (const QString& bundleID : MusicCenter::player(player).bundleIDs) {
        const std::vector<qint64> pids = m_services.runningApps->processIDs(bundleID);
        if (!pids.empty())
            return RunningApplication { bundleID, pids.front() };
    }
    return std::nullopt;
}

QString MusicCenter::bundle(MusicPlayerID player) const
{
    if (std::optional<RunningApplication> app = runningApp(player))
        return app->bundleID;
    return MusicCenter::player(player).bundleIDs.value(0);
}

void MusicCenter::activate(MusicPlayerID player)
{
    const QString onBus = busName(player);
    if (!onBus.isEmpty()) {
        m_services.mpris->raise(onBus);
        writeLog(QStringLiteral("music open ") + MusicPlayerIDs::rawValue(player));
        return;
    }
    const bool isRunning = running(player);
    if (!isRunning && player == MusicPlayerID::youtubeMusic)
        return;
    auto location = m_installed.find(player);
    if (location == m_installed.end() || location->second.isEmpty())
        return;
    // Without a bus name to raise, launching the entry again brings a single-instance player forward.
    m_services.launch(QStringLiteral("gio"), { QStringLiteral("launch"), location->second });
    if (isRunning)
        writeLog(QStringLiteral("music open ") + MusicPlayerIDs::rawValue(player));
}

QImage MusicCenter::icon(MusicPlayerID player)
{
    auto cached = m_icons.find(player);
    if (cached != m_icons.end())
        return cached->second;
    auto location = m_installed.find(player);
    if (location == m_installed.end() || location->second.isEmpty())
        return {};
    QString desktopID = QFileInfo(location->second).fileName();
    if (desktopID.endsWith(QLatin1String(".desktop")))
        desktopID.chop(8);
    QImage image = m_services.icons->icon(desktopID);
    m_icons[player] = image;
    return image;
}

// --- Self-test ---

void MusicCenter::simulate(std::optional<MusicPlayerID> player, PlayState state, const QString& title,
    const QString& artist, double duration, std::optional<double> position)
{
    if (player) {
        const double t = uptime();
        NowPlaying record;
        record.player = *player;
        record.title = title;
        record.artist = artist;
        record.state = state;
        record.source = QStringLiteral("simulated");
        record.key = QStringLiteral("sim.") + title;
        record.updated = t;
        record.duration = duration;
        record.position = position;
        record.positionAt = t;
        setRecord(record);
    } else {
        std::erase_if(m_now, [](const auto& entry) { return entry.second.source == QLatin1String("simulated"); });
        m_currentCache.reset();
    }
    changed();
}

void MusicCenter::probeMediaRemote(const std::function<void(const QString&)>& done) const
{
    const bool helperUp = m_services.readers->helperRunning();
    const std::optional<QString> title = m_services.readers->helperTitle();
    done(QStringLiteral("helper=") + (helperUp ? QStringLiteral("up") : QStringLiteral("down"))
        + QStringLiteral(" title=") + (title && !title->isEmpty() ? QStringLiteral("yes") : QStringLiteral("none")));
}
