#pragma once

#include "support/Tools.h"

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <string>

namespace testsupport {

// A media player in the test's own process, answering by hand so a test chooses every reply: the
// properties, a refusal, a reply of the wrong type, or no reply at all. Records the calls it gets.
//
// A test registers it on a connection of its own, or publishes it: then it owns
// "org.mpris.MediaPlayer2.<name>" as a player does, announces its property changes, and can show
// itself running in the process table. Calls are answered on the main thread while the test turns the
// event loop.
class FakeMprisPlayer final : public QDBusVirtualObject {
public:
    enum class Reply {
        normal,
        denied, // org.freedesktop.DBus.Error.AccessDenied
        silent, // never answers
        wrongSignature, // a string where a dictionary belongs
    };

    FakeMprisPlayer() = default;
    ~FakeMprisPlayer() override;
    FakeMprisPlayer(const FakeMprisPlayer&) = delete;
    FakeMprisPlayer& operator=(const FakeMprisPlayer&) = delete;

    QVariantMap properties;
    Reply reply = Reply::normal;
    QStringList calls; // member names, "Get CanControl" for property reads

    // Puts the player on `connection` under "org.mpris.MediaPlayer2.<name>"; whether the bus took it.
    bool publish(QDBusConnection connection, const QString& name);
    // Merges `changed` into the properties and sends PropertiesChanged, as a player does on every change
    // (published players only); whether the signal went out.
    bool change(const QVariantMap& changed);
    // Shows the player running under the executable name its Linux build has ("spotify"), for as long
    // as this object lives; whether the process started.
    bool runAs(const std::string& executable);

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

    qsizetype count(const QString& call) const { return calls.count(call); }

private:
    std::optional<QDBusConnection> m_connection;
    QString m_busName;
    std::unique_ptr<NamedProcess> m_process;
};

}
