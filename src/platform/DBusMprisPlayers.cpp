#include "platform/DBusMprisPlayers.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace {

const QString busService = QStringLiteral("org.freedesktop.DBus");
const QString busPath = QStringLiteral("/org/freedesktop/DBus");
const QString playerPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString rootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// Nested maps deeper than this are left as they came; MPRIS metadata is one level deep.
constexpr int maximumDepth = 8;

QVariant plain(const QVariant& value, int depth)
{
    if (value.metaType() == QMetaType::fromType<QDBusVariant>())
        return plain(value.value<QDBusVariant>().variant(), depth);
    if (value.metaType() != QMetaType::fromType<QDBusArgument>() || depth >= maximumDepth)
        return value;
    const QDBusArgument argument = value.value<QDBusArgument>();
    const QString signature = argument.currentSignature();
    if (signature == QLatin1String("a{sv}")) {
        QVariantMap map = qdbus_cast<QVariantMap>(argument);
        for (auto it = map.begin(); it != map.end(); ++it)
            it.value() = plain(it.value(), depth + 1);
        return map;
    }
    if (signature == QLatin1String("as"))
        return qdbus_cast<QStringList>(argument);
    return value;
}

}

DBusMprisPlayers::DBusMprisPlayers(QDBusConnection connection, QObject* parent)
    : QObject(parent)
    , m_connection(std::move(connection))
{
}

QVariant DBusMprisPlayers::plainValue(const QVariant& value)
{
    return plain(value, 0);
}

void DBusMprisPlayers::start()
{
    if (m_started)
        return;
    m_started = true;
    if (!m_connection.isConnected()) {
        log(QStringLiteral("music mpris no session bus"));
        return;
    }
    m_connection.connect(busService, busPath, busService, QStringLiteral("NameOwnerChanged"), this,
        SLOT(nameOwnerChanged(QString, QString, QString)));
    // Any sender: the match is narrowed to the players' object path, and senders that are not a known
    // player's owner are dropped on arrival.
    m_connection.connect(QString(), playerPath, propertiesInterface, QStringLiteral("PropertiesChanged"), this,
        SLOT(propertiesChanged(QDBusMessage)));
    // A jump of the position changes no property; players announce it with this signal alone.
    m_connection.connect(
        QString(), playerPath, playerInterface, QStringLiteral("Seeked"), this, SLOT(seeked(QDBusMessage)));

    QDBusMessage call = QDBusMessage::createMethodCall(busService, busPath, busService, QStringLiteral("ListNames"));
    auto* watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        QDBusPendingReply<QStringList> reply = *w;
        if (reply.isError())
            return;
        for (const QString& name : reply.value()) {
            if (name.startsWith(namePrefix))
                follow(name, QString());
        }
    });
}

QStringList DBusMprisPlayers::names() const
{
    QStringList present;
    for (auto it = m_players.begin(); it != m_players.end(); ++it) {
        if (it->read)
            present << it.key();
    }
    present.sort();
    return present;
}

std::optional<QVariantMap> DBusMprisPlayers::properties(const QString& busName) const
{
    auto it = m_players.find(busName);
    if (it == m_players.end() || !it->read)
        return std::nullopt;
    return it->properties;
}

void DBusMprisPlayers::requestPosition(const QString& busName, PositionHandler done)
{
    if (!m_connection.isConnected() || !m_players.contains(busName)) {
        QMetaObject::invokeMethod(
            this, [done] { done(std::nullopt); }, Qt::QueuedConnection);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(busName, playerPath, propertiesInterface, QStringLiteral("Get"));
    call.setArguments({ playerInterface, QStringLiteral("Position") });
    auto* watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [done](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        QDBusPendingReply<QDBusVariant> reply = *w;
        std::optional<qint64> position;
        if (!reply.isError()) {
            const QVariant value = reply.value().variant();
            if (value.metaType().id() == QMetaType::LongLong)
                position = value.toLongLong();
        }
        done(position);
    });
}

void DBusMprisPlayers::raise(const QString& busName)
{
    if (!m_connection.isConnected() || !m_players.contains(busName))
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(busName, playerPath, rootInterface, QStringLiteral("Raise"));
    m_connection.asyncCall(call);
}

void DBusMprisPlayers::nameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner)
{
    if (!name.startsWith(namePrefix))
        return;
    if (newOwner.isEmpty()) {
        auto it = m_players.find(name);
        if (it == m_players.end())
            return;
        const bool wasRead = it->read;
        m_players.erase(it);
        if (wasRead)
            notify(name, Event::vanished);
        return;
    }
    if (!oldOwner.isEmpty() && m_players.contains(name) && m_players[name].read) {
        // A new process took the name over: what we knew belongs to the old one.
        m_players.remove(name);
        notify(name, Event::vanished);
    }
    follow(name, newOwner);
}

void DBusMprisPlayers::follow(const QString& busName, const QString& owner)
{
    Player& player = m_players[busName];
    player.owner = owner;
    if (!owner.isEmpty()) {
        readAll(busName);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(busService, busPath, busService, QStringLiteral("GetNameOwner"));
    call.setArguments({ busName });
    auto* watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, busName](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        QDBusPendingReply<QString> reply = *w;
        auto it = m_players.find(busName);
        if (reply.isError() || it == m_players.end())
            return;
        it->owner = reply.value();
        readAll(busName);
    });
}

void DBusMprisPlayers::readAll(const QString& busName)
{
    const QString owner = m_players.value(busName).owner;
    QDBusMessage call
        = QDBusMessage::createMethodCall(busName, playerPath, propertiesInterface, QStringLiteral("GetAll"));
    call.setArguments({ playerInterface });
    auto* watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, busName, owner](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusMessage reply = w->reply();
        auto it = m_players.find(busName);
        // The answer of a process that has since left the name is not this player's.
        if (reply.type() != QDBusMessage::ReplyMessage || it == m_players.end() || it->owner != owner)
            return;
        const QVariant all = plainValue(reply.arguments().value(0));
        if (all.metaType().id() != QMetaType::QVariantMap)
            return;
        // Changes that came in before the answer are older than it.
        it->properties = all.toMap();
        const bool first = !it->read;
        it->read = true;
        notify(busName, first ? Event::appeared : Event::changed);
    });
}

QString DBusMprisPlayers::wellKnownName(const QString& sender) const
{
    if (sender.isEmpty())
        return {};
    for (auto it = m_players.begin(); it != m_players.end(); ++it) {
        if (it->owner == sender || it.key() == sender)
            return it.key();
    }
    return {};
}

void DBusMprisPlayers::propertiesChanged(const QDBusMessage& message)
{
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 2 || arguments[0].metaType().id() != QMetaType::QString
        || arguments[0].toString() != playerInterface)
        return;
    const QString name = wellKnownName(message.service());
    auto it = m_players.find(name);
    if (it == m_players.end() || !it->read)
        return;
    const QVariant changed = plainValue(arguments[1]);
    if (changed.metaType().id() != QMetaType::QVariantMap)
        return;
    const QVariantMap values = changed.toMap();
    for (auto value = values.begin(); value != values.end(); ++value)
        it->properties.insert(value.key(), value.value());
    if (arguments.size() >= 3) {
        for (const QString& gone : arguments[2].toStringList())
            it->properties.remove(gone);
    }
    notify(name, Event::changed);
}

void DBusMprisPlayers::seeked(const QDBusMessage& message)
{
    const QString name = wellKnownName(message.service());
    auto it = m_players.find(name);
    if (it == m_players.end() || !it->read)
        return;
    notify(name, Event::changed);
}
