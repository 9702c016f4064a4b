#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QVariantMap>

// A media player in the test's own process, answering by hand so a test chooses every reply: the
// properties, a refusal, a reply of the wrong type, or no reply at all. Records the calls it gets.
class FakeMprisPlayer final : public QDBusVirtualObject {
public:
    enum class Reply {
        normal,
        denied, // org.freedesktop.DBus.Error.AccessDenied
        silent, // never answers
        wrongSignature, // a string where a dictionary belongs
    };

    QVariantMap properties;
    Reply reply = Reply::normal;
    QStringList calls; // member names, "Get CanControl" for property reads

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const QString member = message.member();
        calls << (member == QLatin1String("Get") ? member + u' ' + message.arguments().value(1).toString() : member);
        switch (reply) {
        case Reply::silent:
            return true;
        case Reply::denied:
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                QStringLiteral("not you")));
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
            connection.send(message.createReply(QVariant::fromValue(
                QDBusVariant(properties.value(message.arguments().value(1).toString(), true)))));
        else
            connection.send(message.createReply());
        return true;
    }

    qsizetype count(const QString& call) const { return calls.count(call); }
};
