#include "widgets/music/ScriptTransport.h"

#include "platform/DBusMprisPlayers.h"
#include "platform/MprisPlayers.h"

#include <QDBusMessage>

namespace {

const QString busService = QStringLiteral("org.freedesktop.DBus");
const QString busPath = QStringLiteral("/org/freedesktop/DBus");
const QString playerPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

ScriptAnswer failure(int error)
{
    return { std::nullopt, error };
}

bool isNumber(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

QVariantList currentTrack(const QVariantMap& properties)
{
    const MprisStatus status = MprisStatus::fromProperties(properties);
    // Without a state the answer is incomplete; a short answer is a failed read, as a script that
    // stopped half-way would give.
    if (!status.playbackStatus)
        return {};
    const QString state = status.playbackStatus->toLower();
    if (state == QLatin1String("stopped"))
        return { state, QString(), QString(), QString(), QString() };
    return {
        state,
        status.title.value_or(QString()),
        status.artists ? status.artists->join(QStringLiteral(", ")) : QString(),
        status.album.value_or(QString()),
        status.trackID.value_or(QString()),
    };
}

QVariantList position(const QVariantMap& properties)
{
    const QVariant microseconds = properties.value(QStringLiteral("Position"));
    const MprisStatus status = MprisStatus::fromProperties(properties);
    const double playhead = isNumber(microseconds) ? microseconds.toDouble() / 1e6 : 0;
    const double length = status.lengthMicroseconds ? static_cast<double>(*status.lengthMicroseconds) / 1e6 : 0;
    return { playhead, length };
}

QVariantList artworkURL(const QVariantMap& properties)
{
    const QVariant metadata = properties.value(QStringLiteral("Metadata"));
    const QVariant url = metadata.toMap().value(QStringLiteral("mpris:artUrl"));
    if (metadata.metaType().id() != QMetaType::QVariantMap || url.metaType().id() != QMetaType::QString)
        return { QString() };
    return { url.toString() };
}

}

MprisScriptTransport::MprisScriptTransport(QDBusConnection connection)
    : m_connection(std::move(connection))
{
}

int MprisScriptTransport::errorNumber(const QString& errorName)
{
    if (errorName == QLatin1String("org.freedesktop.DBus.Error.AccessDenied"))
        return ScriptAnswer::notPermitted;
    if (errorName == QLatin1String("org.freedesktop.DBus.Error.NoReply")
        || errorName == QLatin1String("org.freedesktop.DBus.Error.Timeout")
        || errorName == QLatin1String("org.freedesktop.DBus.Error.TimedOut"))
        return ScriptAnswer::timedOut;
    if (errorName == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
        || errorName == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
        return ScriptAnswer::notRunning;
    return ScriptAnswer::failed;
}

QString MprisScriptTransport::presentName(const QString& baseName) const
{
    QDBusMessage has = QDBusMessage::createMethodCall(busService, busPath, busService, QStringLiteral("NameHasOwner"));
    has.setArguments({ baseName });
    const QDBusMessage owned = m_connection.call(has, QDBus::Block, replyMilliseconds);
    if (owned.type() == QDBusMessage::ReplyMessage && owned.arguments().value(0).toBool())
        return baseName;
    // Players that allow several copies take "<name>.instance<pid>".
    const QString instancePrefix = baseName + QStringLiteral(".instance");
    const QDBusMessage names = m_connection.call(
        QDBusMessage::createMethodCall(busService, busPath, busService, QStringLiteral("ListNames")), QDBus::Block,
        replyMilliseconds);
    if (names.type() != QDBusMessage::ReplyMessage)
        return {};
    for (const QString& name : names.arguments().value(0).toStringList()) {
        if (name.startsWith(instancePrefix))
            return name;
    }
    return {};
}

ScriptAnswer MprisScriptTransport::run(const QString& busName, ScriptOperation operation)
{
    if (busName.isEmpty() || !m_connection.isConnected())
        return failure(ScriptAnswer::notRunning);
    const QString name = presentName(busName);
    if (name.isEmpty())
        return failure(ScriptAnswer::notRunning);

    QDBusMessage call;
    switch (operation) {
    case ScriptOperation::currentTrack:
    case ScriptOperation::position:
    case ScriptOperation::artworkURL:
        call = QDBusMessage::createMethodCall(name, playerPath, propertiesInterface, QStringLiteral("GetAll"));
        call.setArguments({ playerInterface });
        break;
    case ScriptOperation::permission:
        call = QDBusMessage::createMethodCall(name, playerPath, propertiesInterface, QStringLiteral("Get"));
        call.setArguments({ playerInterface, QStringLiteral("CanControl") });
        break;
    case ScriptOperation::previous:
        call = QDBusMessage::createMethodCall(name, playerPath, playerInterface, QStringLiteral("Previous"));
        break;
    case ScriptOperation::playPause:
        call = QDBusMessage::createMethodCall(name, playerPath, playerInterface, QStringLiteral("PlayPause"));
        break;
    case ScriptOperation::next:
        call = QDBusMessage::createMethodCall(name, playerPath, playerInterface, QStringLiteral("Next"));
        break;
    }

    const QDBusMessage reply = m_connection.call(call, QDBus::Block, replyMilliseconds);
    if (reply.type() == QDBusMessage::ErrorMessage)
        return failure(errorNumber(reply.errorName()));
    if (reply.type() != QDBusMessage::ReplyMessage)
        return failure(ScriptAnswer::failed);

    const bool reads = operation == ScriptOperation::currentTrack || operation == ScriptOperation::position
        || operation == ScriptOperation::artworkURL;
    if (!reads)
        return { QVariantList(), 0 };
    if (reply.signature() != QLatin1String("a{sv}"))
        return failure(ScriptAnswer::failed);
    const QVariant all = DBusMprisPlayers::plainValue(reply.arguments().value(0));
    if (all.metaType().id() != QMetaType::QVariantMap)
        return failure(ScriptAnswer::failed);
    if (operation == ScriptOperation::currentTrack)
        return { currentTrack(all.toMap()), 0 };
    if (operation == ScriptOperation::artworkURL)
        return { artworkURL(all.toMap()), 0 };
    return { position(all.toMap()), 0 };
}
