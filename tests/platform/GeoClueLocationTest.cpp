/*
 * Runs GeoClueLocation against a scripted location service on a private bus and checks the kind of
 * answer it gives. A test calls serve to register the fake in one mode, then ask, which makes a
 * single request and runs the event loop until the callback fires. The fake logs the calls it
 * gets, so a test can also check their order and, through stopped, that the client was shut down.
 */
#include "platform/GeoClueLocation.h"

#include "support/PrivateBus.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>

namespace {

const QString root = QStringLiteral("/org/freedesktop/GeoClue2");
const QString clientPath = QStringLiteral("/org/freedesktop/GeoClue2/Client/1");
const QString locationPath = QStringLiteral("/org/freedesktop/GeoClue2/Location/1");

// GeoClue as the tests need it: a manager that hands out one client, which takes its properties,
// starts and, when told to, announces one location.
class FakeGeoClue final : public QDBusVirtualObject {
public:
    // The mode decides how far the exchange gets: deniedStart still hands out a client and refuses
    // only Start, while silent accepts Start and never sends a location.
    enum class Mode { fix, deniedClient, deniedStart, silent };

    FakeGeoClue(QDBusConnection bus, Mode mode)
        : m_bus(std::move(bus))
        , m_mode(mode)
    {
    }

    QString introspect(const QString&) const override { return {}; }

    // Calls are told apart by member name alone, since this one object answers for the manager,
    // client and location paths. Each call is logged before it is handled, so refused ones appear
    // in the log too. Returning false tells Qt that the message was not handled.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const QString member = message.member();
        calls << member;
        QDBusConnection bus = connection;
        auto deny = [&] {
            bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                QStringLiteral("Geolocation disabled for UID 1000")));
        };
        if (member == QLatin1String("GetClient")) {
            if (m_mode == Mode::deniedClient)
                deny();
            else
                bus.send(message.createReply(QVariant::fromValue(QDBusObjectPath(clientPath))));
        } else if (member == QLatin1String("Set")) {
            // Set carries the interface, the property name and the value, in that order; the value
            // comes wrapped in a D-Bus variant.
            const QList<QVariant> args = message.arguments();
            properties[args.value(1).toString()] = qvariant_cast<QDBusVariant>(args.value(2)).variant();
            bus.send(message.createReply());
        } else if (member == QLatin1String("Start")) {
            if (m_mode == Mode::deniedStart) {
                deny();
                return true;
            }
            bus.send(message.createReply());
            if (m_mode == Mode::fix) {
                QTimer::singleShot(10, [bus]() mutable {
                    QDBusMessage signal = QDBusMessage::createSignal(
                        clientPath, QStringLiteral("org.freedesktop.GeoClue2.Client"), QStringLiteral("LocationUpdated"));
                    signal << QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")))
                           << QVariant::fromValue(QDBusObjectPath(locationPath));
                    bus.send(signal);
                });
            }
        } else if (member == QLatin1String("Stop")) {
            bus.send(message.createReply());
        } else if (member == QLatin1String("GetAll")) {
            QVariantMap values;
            values[QStringLiteral("Latitude")] = 52.5162;
            values[QStringLiteral("Longitude")] = 13.3777;
            values[QStringLiteral("Accuracy")] = 3000.0;
            bus.send(message.createReply(QVariant(values)));
        } else {
            return false;
        }
        return true;
    }

    QStringList calls;
    QVariantMap properties;

private:
    QDBusConnection m_bus;
    Mode m_mode;
};

class GeoClueLocationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!bus.running())
            GTEST_SKIP() << "no dbus-daemon";
    }

    // SubPath also routes calls below root to the fake, so clientPath and locationPath need no
    // objects of their own. The object is registered before the name, so it can already answer
    // when the name appears.
    void serve(FakeGeoClue::Mode mode)
    {
        fake = std::make_unique<FakeGeoClue>(bus.connection(), mode);
        ASSERT_TRUE(bus.connection().registerVirtualObject(root, fake.get(), QDBusConnection::SubPath));
        ASSERT_TRUE(bus.connection().registerService(QStringLiteral("org.freedesktop.GeoClue2")));
    }

    // The check right after requestFix demands that the callback does not run inside that call.
    // The wait of 10 s is longer than the source's timeouts used here, 5000 and 300 ms, so the
    // source can report its own timeout first. If nothing comes, the test fails and a default
    // Answer is returned.
    LocationSource::Answer ask(int timeoutMs = 5000)
    {
        GeoClueLocation source(bus.connect(QStringLiteral("client")), timeoutMs);
        std::optional<LocationSource::Answer> answer;
        source.requestFix([&](const LocationSource::Answer& a) {
            EXPECT_FALSE(answer) << "answered twice";
            answer = a;
        });
        EXPECT_FALSE(answer);
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 10000));
        return answer.value_or(LocationSource::Answer {});
    }

    // The client is stopped after the answer, by a call the fake sees only once the bus delivers it.
    bool stopped() const
    {
        // Needs serve to have run, as fake is null until then; last() must not be called on an
        // empty list.
        return QTest::qWaitFor([&] { return !fake->calls.isEmpty() && fake->calls.last() == "Stop"; }, 10000);
    }

    testsupport::PrivateBus bus;
    std::unique_ptr<FakeGeoClue> fake;
};

TEST_F(GeoClueLocationTest, FixIsReadFromTheNewLocationAndTheClientStopped)
{
    serve(FakeGeoClue::Mode::fix);
    const LocationSource::Answer answer = ask();
    EXPECT_EQ(answer.kind, LocationSource::Answer::Kind::fix);
    EXPECT_EQ(answer.latitude, 52.5162);
    EXPECT_EQ(answer.longitude, 13.3777);
    EXPECT_EQ(fake->properties.value(QStringLiteral("DesktopId")).toString(), "tarnlight");
    EXPECT_EQ(fake->properties.value(QStringLiteral("RequestedAccuracyLevel")).toUInt(), 4u);
    EXPECT_TRUE(stopped());
    // Compared only after stopped has seen the last call, which may arrive later than the answer.
    EXPECT_EQ(fake->calls, QStringList({ "GetClient", "Set", "Set", "Start", "GetAll", "Stop" }));
}

TEST_F(GeoClueLocationTest, RefusalIsDenied)
{
    for (FakeGeoClue::Mode mode : { FakeGeoClue::Mode::deniedClient, FakeGeoClue::Mode::deniedStart }) {
        serve(mode);
        EXPECT_EQ(ask().kind, LocationSource::Answer::Kind::denied);
        // Path and name are given up here because the next round's serve registers a new fake
        // under both and destroys this one.
        bus.connection().unregisterObject(root, QDBusConnection::UnregisterTree);
        bus.connection().unregisterService(QStringLiteral("org.freedesktop.GeoClue2"));
    }
}

TEST_F(GeoClueLocationTest, NoServiceIsUnavailable)
{
    EXPECT_EQ(ask().kind, LocationSource::Answer::Kind::unavailable);
}

TEST_F(GeoClueLocationTest, NoFixInTimeFailsAndStops)
{
    serve(FakeGeoClue::Mode::silent);
    // Start succeeds but no signal follows, so the 300 ms limit is what ends the request.
    const LocationSource::Answer answer = ask(300);
    EXPECT_EQ(answer.kind, LocationSource::Answer::Kind::failed);
    EXPECT_FALSE(answer.description.isEmpty());
    EXPECT_TRUE(stopped());
}

}
