#include "platform/MprisPlayers.h"

#include <QDBusObjectPath>
#include <QMetaType>

namespace {

std::optional<QString> text(const QVariant& value)
{
    if (value.metaType().id() == QMetaType::QString)
        return value.toString();
    return std::nullopt;
}

}

MprisStatus MprisStatus::fromProperties(const QVariantMap& properties)
{
    MprisStatus status;
    status.playbackStatus = text(properties.value(QStringLiteral("PlaybackStatus")));

    const QVariant metadataValue = properties.value(QStringLiteral("Metadata"));
    if (metadataValue.metaType().id() != QMetaType::QVariantMap)
        return status;
    const QVariantMap metadata = metadataValue.toMap();

    status.title = text(metadata.value(QStringLiteral("xesam:title")));
    status.album = text(metadata.value(QStringLiteral("xesam:album")));

    const QVariant artist = metadata.value(QStringLiteral("xesam:artist"));
    if (artist.metaType().id() == QMetaType::QStringList)
        status.artists = artist.toStringList();
    else if (artist.metaType().id() == QMetaType::QString)
        status.artists = QStringList { artist.toString() };

    const QVariant track = metadata.value(QStringLiteral("mpris:trackid"));
    if (track.metaType() == QMetaType::fromType<QDBusObjectPath>())
        status.trackID = track.value<QDBusObjectPath>().path();
    else if (track.metaType().id() == QMetaType::QString)
        status.trackID = track.toString();

    const QVariant length = metadata.value(QStringLiteral("mpris:length"));
    if (length.metaType().id() == QMetaType::LongLong)
        status.lengthMicroseconds = length.toLongLong();
    else if (length.metaType().id() == QMetaType::ULongLong && length.toULongLong() <= quint64(INT64_MAX))
        status.lengthMicroseconds = static_cast<qint64>(length.toULongLong());
    return status;
}

QString MprisPlayers::presentName(const QString& baseName) const
{
    const QStringList present = names();
    for (const QString& name : present) {
        if (name == baseName
            || (name.startsWith(baseName) && name.mid(baseName.size()).startsWith(QLatin1String(".instance"))))
            return name;
    }
    return {};
}
