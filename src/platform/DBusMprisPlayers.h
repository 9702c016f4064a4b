#pragma once

#include "platform/MprisPlayers.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>

class QDBusMessage;
class QDBusPendingCallWatcher;

// MprisPlayers over a D-Bus connection, the session bus unless a test hands in its own. Every call to
// the bus is asynchronous, so a player that hangs never stalls the main thread.
//
// Property changes arrive from a player's unique name; the owners learned from the bus map them back
// to the well-known name. Without a connection nothing is read, and that is logged once.
class DBusMprisPlayers final : public QObject, public MprisPlayers {
    Q_OBJECT
public:
    explicit DBusMprisPlayers(QDBusConnection connection = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    void start() override;
    QStringList names() const override;
    std::optional<QVariantMap> properties(const QString& busName) const override;
    void requestPosition(const QString& busName, PositionHandler done) override;
    void raise(const QString& busName) override;

    // A D-Bus value as plain Qt values: variants unwrapped, dictionaries as QVariantMap, string lists as
    // QStringList, other containers as they came.
    static QVariant plainValue(const QVariant& value);

private slots:
    void nameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);
    void propertiesChanged(const QDBusMessage& message);
    void seeked(const QDBusMessage& message);

private:
    struct Player {
        QString owner;
        QVariantMap properties;
        bool read = false;
    };

    void follow(const QString& busName, const QString& owner);
    void readAll(const QString& busName);
    QString wellKnownName(const QString& sender) const;

    QDBusConnection m_connection;
    bool m_started = false;
    QHash<QString, Player> m_players; // by well-known name
};
