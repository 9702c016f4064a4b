#include "widgets/music/NowPlayingHelper.h"

#include "platform/DBusMprisPlayers.h"
#include "platform/InstalledApps.h"
#include "platform/RunningApps.h"
#include "records/WallClock.h"
#include "widgets/music/MusicCenter.h"

#include <QFileInfo>
#include <QPointer>

MprisNowPlayingHelper::MprisNowPlayingHelper(
    std::function<QDBusConnection()> connect, std::shared_ptr<const InstalledApps> installed, QObject* parent)
    : QObject(parent)
    , m_connect(std::move(connect))
    , m_installed(std::move(installed))
{
    if (!m_connect) {
        m_sessionBus = true;
        m_connect = [] { return QDBusConnection::sessionBus(); };
    }
}

MprisNowPlayingHelper::~MprisNowPlayingHelper()
{
    if (m_players)
        m_players->setListener({});
}

NowPlayingHelper::Launch MprisNowPlayingHelper::launch(Report report)
{
    if (running())
        return Launch::started;
    // Without an address and without the runtime folder the bus would listen in, there is no session bus.
    if (m_sessionBus && qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")
        && qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return Launch::missing;
    m_report = std::move(report);
    m_connection = std::make_unique<QDBusConnection>(m_connect());
    if (!m_connection->isConnected()) {
        m_connection.reset();
        return Launch::failed;
    }
    if (m_players)
        m_players->setListener({});
    auto players = std::make_shared<DBusMprisPlayers>(*m_connection);
    QPointer<MprisNowPlayingHelper> self(this);
    players->setListener([self](const QString& busName, MprisPlayers::Event event) {
        if (self)
            self->event(busName, event == MprisPlayers::Event::vanished);
    });
    m_players = players;
    m_seen.clear();
    m_players->start();
    return Launch::started;
}

bool MprisNowPlayingHelper::running() const
{
    return m_connection && m_connection->isConnected();
}

QString MprisNowPlayingHelper::bundleFor(const QString& busName) const
{
    QString name = busName.mid(MprisPlayers::namePrefix.size());
    const qsizetype instance = name.indexOf(QLatin1String(".instance"));
    if (instance >= 0)
        name.truncate(instance);
    for (const MusicPlayer& row : MusicCenter::players()) {
        for (const QString& bundleID : row.bundleIDs) {
            if (RunningApps::processNames(bundleID).contains(name, Qt::CaseInsensitive))
                return bundleID;
            if (!m_installed)
                continue;
            const QString entry = QFileInfo(m_installed->desktopEntryFile(bundleID)).completeBaseName();
            if (!entry.isEmpty() && entry.compare(name, Qt::CaseInsensitive) == 0)
                return bundleID;
        }
    }
    return busName;
}

void MprisNowPlayingHelper::event(const QString& busName, bool vanished)
{
    if (vanished) {
        m_seen.remove(busName);
    } else {
        Seen& seen = m_seen[busName];
        seen.changedAt = ++m_order;
        const MprisStatus status = MprisStatus::fromProperties(m_players->properties(busName).value_or(QVariantMap()));
        const bool playing = status.playbackStatus == QLatin1String("Playing");
        if (!playing)
            seen.playingSince = 0;
        else if (seen.playingSince == 0)
            seen.playingSince = seen.changedAt;
    }
    refresh();
}

QString MprisNowPlayingHelper::chosen() const
{
    QString playing, changed;
    quint64 playingSince = 0, changedAt = 0;
    for (auto it = m_seen.begin(); it != m_seen.end(); ++it) {
        if (it->playingSince > playingSince) {
            playingSince = it->playingSince;
            playing = it.key();
        }
        if (it->changedAt > changedAt) {
            changedAt = it->changedAt;
            changed = it.key();
        }
    }
    return playing.isEmpty() ? changed : playing;
}

void MprisNowPlayingHelper::refresh()
{
    if (!m_players || !m_report)
        return;
    const QString busName = chosen();
    if (busName.isEmpty())
        return;
    QPointer<MprisNowPlayingHelper> self(this);
    m_players->requestPosition(busName, [self, busName](std::optional<qint64> microseconds) {
        if (!self || !self->m_players)
            return;
        const std::optional<QVariantMap> properties = self->m_players->properties(busName);
        if (!properties)
            return;
        const MprisStatus status = MprisStatus::fromProperties(*properties);
        QVariantMap snapshot {
            { QStringLiteral("bundle"), self->bundleFor(busName) },
            { QStringLiteral("playing"), status.playbackStatus == QLatin1String("Playing") },
            { QStringLiteral("at"), wallNow() },
            { QStringLiteral("title"), status.title.value_or(QString()) },
            { QStringLiteral("artist"), status.artists ? status.artists->join(QStringLiteral(", ")) : QString() },
            { QStringLiteral("album"), status.album.value_or(QString()) },
        };
        if (microseconds)
            snapshot.insert(QStringLiteral("elapsed"), static_cast<double>(*microseconds) / 1e6);
        if (status.lengthMicroseconds)
            snapshot.insert(QStringLiteral("duration"), static_cast<double>(*status.lengthMicroseconds) / 1e6);
        self->m_report(snapshot);
    });
}
