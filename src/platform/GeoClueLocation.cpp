#include "platform/GeoClueLocation.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QObject>
#include <QTimer>

namespace {

const QString service = QStringLiteral("org.freedesktop.GeoClue2");
const QString managerPath = QStringLiteral("/org/freedesktop/GeoClue2/Manager");
const QString managerInterface = QStringLiteral("org.freedesktop.GeoClue2.Manager");
const QString clientInterface = QStringLiteral("org.freedesktop.GeoClue2.Client");
const QString locationInterface = QStringLiteral("org.freedesktop.GeoClue2.Location");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

}

// One request: owns itself until it has answered, stopping the client it started.
class GeoClueRequest : public QObject {
    Q_OBJECT
public:
    GeoClueRequest(QDBusConnection bus, int timeoutMs, LocationSource::Done done)
        : m_bus(std::move(bus))
        , m_done(std::move(done))
    {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            finish({ LocationSource::Answer::Kind::failed, 0, 0,
                QStringLiteral("no location fix within %1 s").arg(m_timer.interval() / 1000) });
        });
        m_timer.start(timeoutMs);
    }

    void start()
    {
        call(QDBusMessage::createMethodCall(service, managerPath, managerInterface, QStringLiteral("GetClient")),
            [this](const QDBusMessage& reply) {
                const QList<QVariant> args = reply.arguments();
                m_client = args.isEmpty() ? QString() : args.first().value<QDBusObjectPath>().path();
                if (m_client.isEmpty()) {
                    finish({ LocationSource::Answer::Kind::failed, 0, 0, QStringLiteral("no client") });
                    return;
                }
                m_bus.connect(service, m_client, clientInterface, QStringLiteral("LocationUpdated"), this,
                    SLOT(locationUpdated(QDBusObjectPath, QDBusObjectPath)));
                setProperty(QStringLiteral("DesktopId"), QVariant(QStringLiteral("tarnlight")), [this] {
                    setProperty(QStringLiteral("RequestedAccuracyLevel"),
                        QVariant::fromValue(GeoClueLocation::cityAccuracy), [this] {
                            call(QDBusMessage::createMethodCall(service, m_client, clientInterface,
                                     QStringLiteral("Start")),
                                [](const QDBusMessage&) {});
                        });
                });
            });
    }

public slots:
    void locationUpdated(const QDBusObjectPath&, const QDBusObjectPath& location)
    {
        if (m_answered)
            return;
        QDBusMessage get = QDBusMessage::createMethodCall(
            service, location.path(), propertiesInterface, QStringLiteral("GetAll"));
        get << locationInterface;
        call(get, [this](const QDBusMessage& reply) {
            const QVariantMap values = reply.arguments().isEmpty()
                ? QVariantMap()
                : qdbus_cast<QVariantMap>(reply.arguments().first());
            bool latOk = false;
            bool lonOk = false;
            double latitude = values.value(QStringLiteral("Latitude")).toDouble(&latOk);
            double longitude = values.value(QStringLiteral("Longitude")).toDouble(&lonOk);
            if (!latOk || !lonOk)
                finish({ LocationSource::Answer::Kind::failed, 0, 0, QStringLiteral("a location without coordinates") });
            else
                finish({ LocationSource::Answer::Kind::fix, latitude, longitude, {} });
        });
    }

private:
    void setProperty(const QString& name, const QVariant& value, std::function<void()> next)
    {
        QDBusMessage set = QDBusMessage::createMethodCall(service, m_client, propertiesInterface, QStringLiteral("Set"));
        set << clientInterface << name << QVariant::fromValue(QDBusVariant(value));
        call(set, [next = std::move(next)](const QDBusMessage&) { next(); });
    }

    // Sends a call; a reply runs `then`, an error answers the request.
    void call(const QDBusMessage& message, std::function<void(const QDBusMessage&)> then)
    {
        auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, then = std::move(then)](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                if (m_answered)
                    return;
                const QDBusMessage reply = w->reply();
                if (reply.type() == QDBusMessage::ErrorMessage) {
                    failWith(reply.errorName(), reply.errorMessage());
                    return;
                }
                then(reply);
            });
    }

    void failWith(const QString& name, const QString& message)
    {
        using Kind = LocationSource::Answer::Kind;
        if (name == QLatin1String("org.freedesktop.DBus.Error.AccessDenied"))
            finish({ Kind::denied, 0, 0, message });
        else if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
            || name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
            finish({ Kind::unavailable, 0, 0, message });
        else
            finish({ Kind::failed, 0, 0, message.isEmpty() ? name : message });
    }

    void finish(const LocationSource::Answer& answer)
    {
        if (m_answered)
            return;
        m_answered = true;
        m_timer.stop();
        if (!m_client.isEmpty()) {
            m_bus.disconnect(service, m_client, clientInterface, QStringLiteral("LocationUpdated"), this,
                SLOT(locationUpdated(QDBusObjectPath, QDBusObjectPath)));
            // Stopped whether or not Start has answered yet: a late Start would otherwise leave the
            // client running; GeoClue answers a needless Stop harmlessly.
            m_bus.asyncCall(
                QDBusMessage::createMethodCall(service, m_client, clientInterface, QStringLiteral("Stop")));
        }
        LocationSource::Done done = std::move(m_done);
        deleteLater();
        if (done)
            done(answer);
    }

    QDBusConnection m_bus;
    LocationSource::Done m_done;
    QTimer m_timer;
    QString m_client;
    bool m_answered = false;
};

GeoClueLocation::GeoClueLocation(QDBusConnection bus, int timeoutMs)
    : m_bus(std::move(bus))
    , m_timeoutMs(timeoutMs)
{
}

void GeoClueLocation::requestFix(Done done)
{
    if (!m_bus.isConnected()) {
        QTimer::singleShot(0, [done = std::move(done)] {
            done({ Answer::Kind::unavailable, 0, 0, QStringLiteral("no system bus") });
        });
        return;
    }
    auto* request = new GeoClueRequest(m_bus, m_timeoutMs, std::move(done));
    request->start();
}

#include "GeoClueLocation.moc"
