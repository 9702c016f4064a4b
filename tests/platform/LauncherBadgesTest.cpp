/*
 * Checks that DBusLauncherBadges turns launcher Update signals into badge labels, and that it
 * claims the Unity bus name only when that is free. A second connection on a private bus plays the
 * application: it sends signals with send, and waitFor runs the event loop until the label has
 * caught up. Signals name an application by URI, while label takes the bare desktop file name.
 */
#include "platform/LauncherBadges.h"

#include "support/PrivateBus.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

void send(QDBusConnection& from, const QVariantList& args)
{
    QDBusMessage signal = QDBusMessage::createSignal(
        QStringLiteral("/com/canonical/unity/launcherentry/1"), QStringLiteral("com.canonical.Unity.LauncherEntry"),
        QStringLiteral("Update"));
    signal.setArguments(args);
    from.send(signal);
}

// Gives up after 30 s; the last call to done catches a condition that came true in the final round
// of events.
bool waitFor(const std::function<bool()>& done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

const QString telegram = QStringLiteral("org.telegram.desktop.desktop");
const QString uri = QStringLiteral("application://org.telegram.desktop.desktop");

TEST(LauncherBadges, CountsFromUpdateSignalsUntilTheSenderLeaves)
{
    testsupport::PrivateBus bus;
    if (!bus.running())
        GTEST_SKIP() << "no dbus-daemon";
    DBusLauncherBadges badges(bus.connection());
    EXPECT_TRUE(badges.ownsUnityName());
    auto held = std::make_unique<QDBusConnection>(bus.connect(QStringLiteral("badge-app")));
    QDBusConnection& app = *held;

    send(app, { uri, QVariantMap { { "count", qlonglong(5) }, { "count-visible", true } } });
    EXPECT_TRUE(waitFor([&] { return badges.label(telegram) == QLatin1String("5"); }));
    send(app, { uri, QVariantMap { { "count-visible", false } } });
    EXPECT_TRUE(waitFor([&] { return badges.label(telegram).isEmpty(); }));

    // Wrong types, negative counts, other URIs and unknown ids change nothing.
    send(app, { uri, QVariantMap { { "count-visible", true } } });
    // The signal before this carried no count, so the 5 must have been kept from the first one
    // while the badge was invisible.
    EXPECT_TRUE(waitFor([&] { return badges.label(telegram) == QLatin1String("5"); }));
    send(app, { uri, QVariantMap { { "count", QStringLiteral("9") } } });
    send(app, { uri, QVariantMap { { "count", qlonglong(-3) } } });
    send(app, { QStringLiteral("org.telegram.desktop.desktop"), QVariantMap { { "count", qlonglong(8) } } });
    // A plain int travels as a 32-bit D-Bus integer, unlike the 64-bit qlonglong used elsewhere.
    send(app, { uri, QVariantMap { { "count", 7 } } });
    // Signals from one sender arrive in order, so once 6 shows, the four before it have been
    // handled.
    send(app, { uri, QVariantMap { { "count", qlonglong(6) } } });
    EXPECT_TRUE(waitFor([&] { return badges.label(telegram) == QLatin1String("6"); }));
    EXPECT_EQ(badges.label(QStringLiteral("unknown.desktop")), QString());

    // The sender leaves the bus: its badges go.
    // A connection closes once its last handle is gone.
    const QString name = app.name();
    // From here on app is a dangling reference, which is why the name was copied first. Dropping
    // this handle is not enough, as Qt keeps one under the name until disconnectFromBus.
    held.reset();
    QDBusConnection::disconnectFromBus(name);
    EXPECT_TRUE(waitFor([&] { return badges.label(telegram).isEmpty(); }));
}

TEST(LauncherBadges, LeavesTheUnityNameToAnOwner)
{
    testsupport::PrivateBus bus;
    if (!bus.running())
        GTEST_SKIP() << "no dbus-daemon";
    // The owner needs a connection of its own, and must hold the name before the badges are
    // constructed.
    QDBusConnection owner = bus.connect(QStringLiteral("unity-owner"));
    ASSERT_TRUE(owner.registerService(QStringLiteral("com.canonical.Unity")));
    DBusLauncherBadges badges(bus.connection());
    EXPECT_FALSE(badges.ownsUnityName());
}

}
