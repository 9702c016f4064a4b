#include "support/FakeMprisPlayer.h"

#include <QDBusMessage>
#include <QDBusVariant>

namespace testsupport {

namespace {

const QString playerPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

}

FakeMprisPlayer::~FakeMprisPlayer()
{
    if (!m_connection || !m_connection->isConnected())
        return;
    m_connection->unregisterService(m_busName);
    m_connection->unregisterObject(playerPath);
}

bool FakeMprisPlayer::publish(QDBusConnection connection, const QString& name)
{
    m_connection = connection;
    m_busName = QStringLiteral("org.mpris.MediaPlayer2.") + name;
    return connection.registerVirtualObject(playerPath, this) && connection.registerService(m_busName);
}

bool FakeMprisPlayer::change(const QVariantMap& changed)
{
    for (auto it = changed.begin(); it != changed.end(); ++it)
        properties.insert(it.key(), it.value());
    if (!m_connection)
        return false;
    QDBusMessage signal = QDBusMessage::createSignal(
        playerPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
    signal.setArguments({ playerInterface, changed, QStringList() });
    return m_connection->send(signal);
}

bool FakeMprisPlayer::runAs(const std::string& executable)
{
    m_process = std::make_unique<NamedProcess>(executable);
    return m_process->running();
}

bool FakeMprisPlayer::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    const QString member = message.member();
    calls << (member == QLatin1String("Get") ? member + u' ' + message.arguments().value(1).toString() : member);
    switch (reply) {
    case Reply::silent:
        return true;
    case Reply::denied:
        connection.send(message.createErrorReply(
            QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"), QStringLiteral("not you")));
        return true;
    case Reply::wrongSignature:
        connection.send(message.createReply(QStringLiteral("surprise")));
        return true;
    case Reply::normal:
        break;
    }
    if (member == QLatin1String("GetAll"))
        connection.send(message.createReply(QVariant::fromValue(properties)));
    else if (member == QLatin1String("Get"))
        connection.send(message.createReply(
            QVariant::fromValue(QDBusVariant(properties.value(message.arguments().value(1).toString(), true)))));
    else
        connection.send(message.createReply());
    return true;
}

}
