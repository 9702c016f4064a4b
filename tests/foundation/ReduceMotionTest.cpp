/*
 * Checks how the reduced-motion answer is settled and how it follows the desktop. ReduceMotion
 * keeps its forced value and system setting in static state, so tests set both before use and put
 * the system setting back to false at the end. The portal test serves a fake settings object on a
 * private bus, then runs the event loop until the first read, and later a change signal, has
 * arrived.
 */
#include "foundation/ReduceMotion.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

struct MotionCase {
    const char* name;
    std::optional<bool> forced;
    // True means the desktop wants less motion, the opposite sense of the portal's
    // enable-animations.
    bool system;
    bool reduced;
};

TEST(ReduceMotion, AForcedValueDecidesElseTheDesktop)
{
    const MotionCase cases[] = {
        { "desktop animates", std::nullopt, false, false },
        { "desktop without animations", std::nullopt, true, true },
        { "forced off over the desktop", false, true, false },
        { "forced on over the desktop", true, false, true },
    };
    for (const MotionCase& c : cases) {
        ReduceMotion::setForced(c.forced);
        ReduceMotion::setSystemSetting(c.system);
        EXPECT_EQ(ReduceMotion::on(), c.reduced) << c.name;
    }
    // The state is static and outlives the test; a forced value left here would hide the system
    // setting from later ones.
    ReduceMotion::setForced(std::nullopt);
    ReduceMotion::setSystemSetting(false);
}

} // namespace

#include "support/PrivateBus.h"

#include <QCoreApplication>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QObject>

namespace {

// The desktop's settings portal, as much of it as the island reads.
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // Starts false, so the first read has to turn the system setting from false to true, which the
    // test can see.
    bool animations = false;

public slots:
    // The portal wraps the value in a second variant.
    QDBusVariant Read(const QString& group, const QString& key)
    {
        if (group != QLatin1String("org.gnome.desktop.interface") || key != QLatin1String("enable-animations"))
            return QDBusVariant(QVariant::fromValue(QDBusVariant(QString())));
        return QDBusVariant(QVariant::fromValue(QDBusVariant(animations)));
    }

signals:
    void SettingChanged(const QString& group, const QString& key, const QDBusVariant& value);
};

// Up to thirty seconds for the bus's answer and signal on a busy machine; a met condition returns at once.
template <typename F> bool waitFor(F done)
{
    // Replies and signals arrive as events on this thread, so the wait has to keep processing
    // them; a plain sleep would hold them back.
    QDeadlineTimer deadline(30000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more, so a condition met in the last round still counts.
    return done();
}

TEST(ReduceMotionPortal, FollowsTheDesktopsAnimationsSetting)
{
    testsupport::PrivateBus bus;
    ASSERT_TRUE(bus.running());
    QDBusConnection service = bus.connect(QStringLiteral("portal"));
    FakePortal portal;
    // Name and object are in place before watchPortal() starts, so its first read finds someone to
    // answer.
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));

    ReduceMotion::setForced(std::nullopt);
    ReduceMotion::setSystemSetting(false);
    ReduceMotion::watchPortal(bus.connection());
    EXPECT_TRUE(waitFor([] { return ReduceMotion::systemSetting(); }));
    EXPECT_TRUE(ReduceMotion::on());

    // Other settings change nothing; animations coming back turn reduced motion off.
    emit portal.SettingChanged(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("font-name"),
        QDBusVariant(QStringLiteral("Noto Sans 11")));
    // The portal's own `animations` stays false, so the new value has to come from the signal;
    // reading again would still give false.
    emit portal.SettingChanged(
        QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"), QDBusVariant(true));
    EXPECT_TRUE(waitFor([] { return !ReduceMotion::systemSetting(); }));
    EXPECT_FALSE(ReduceMotion::on());
    ReduceMotion::setSystemSetting(false);
}

} // namespace

#include "ReduceMotionTest.moc"
