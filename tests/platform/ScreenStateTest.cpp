/*
 * Checks how a screen state follows lock, sleep, session activity and screen saver signals, using
 * a private D-Bus daemon so the desktop's own buses stay out of it. The fixture opens two
 * connections: the watcher listens on one, while the other owns the logind name, answers the
 * session lookup and emits signals. Signals pass through the daemon to the watcher and on to the
 * observed state, which the tests poll while the Qt event loop runs. The tests therefore begin
 * with startWatching, which returns only after the session is known and the match rules are in
 * place. Absence is tested with a later marker signal, not a timeout.
 */
#include "platform/ScreenState.h"

#include "platform/ScreenLockWatcher.h"
#include "support/PrivateBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

using testsupport::PrivateBus;

namespace {

// Both lookups return this path and the session helpers emit on it by default, so a signal counts
// as the watcher's own session only if the two agree.
const QString ownSession = "/org/freedesktop/login1/session/_7";

// Stands in for logind's manager: tells the caller which session it belongs to.
class FakeLogindManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    // When false, GetSession refuses even "auto", which leaves the lookup by process id as the way
    // to learn the session.
    bool knowsAuto = true;
    uint askedForPid = 0;

public slots:
    QDBusObjectPath GetSession(const QString& id)
    {
        // After an error reply Qt ignores the slot's return value, so the empty path below never
        // reaches the caller.
        if (id != "auto" || !knowsAuto) {
            sendErrorReply("org.freedesktop.login1.NoSuchSession", "No session '" + id + "' known");
            return {};
        }
        return QDBusObjectPath(ownSession);
    }
    QDBusObjectPath GetSessionByPID(uint pid)
    {
        // Kept so that a test can compare it with its own process id; it stays 0 if this lookup
        // was not used.
        askedForPid = pid;
        return QDBusObjectPath(ownSession);
    }
};

} // namespace

TEST(ScreenState, StartsAvailableAndHonoursThePretendedLock)
{
    ScreenState state;
    EXPECT_FALSE(state.locked());
    EXPECT_FALSE(state.asleep());
    EXPECT_FALSE(state.unavailable());
    state.setSimulatedLock(true);
    EXPECT_TRUE(state.unavailable()) << "readers must act as if locked without any event";
    state.setSimulatedLock(false);
    EXPECT_FALSE(state.unavailable());
}

// A private bus started for each test: the watcher takes it for both the system and the session bus,
// and a second connection plays logind and the screen saver.
class ScreenStateBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_bus = std::make_unique<PrivateBus>();
        // A skip here also keeps the test body from running, but TearDown still runs, with the
        // connections and watcher null.
        if (!m_bus->running())
            GTEST_SKIP() << "dbus-daemon did not start";
        m_watcherBus = std::make_unique<QDBusConnection>(m_bus->connect("watcher"));
        m_emitterBus = std::make_unique<QDBusConnection>(m_bus->connect("logind"));
        ASSERT_TRUE(m_watcherBus->isConnected());
        ASSERT_TRUE(m_emitterBus->isConnected());
    }

    void TearDown() override
    {
        // Reverse order of creation: the watcher goes while its connection and the daemon still
        // exist, and the daemon goes last.
        m_watcher.reset();
        m_watcherBus.reset();
        m_emitterBus.reset();
        m_bus.reset();
    }

    void startWatching(bool withLogind = true)
    {
        // The name and object are in place before the watcher is built, so its session lookup
        // finds someone to answer.
        if (withLogind) {
            ASSERT_TRUE(m_emitterBus->registerService("org.freedesktop.login1"));
            ASSERT_TRUE(
                m_emitterBus->registerObject("/org/freedesktop/login1", &m_manager, QDBusConnection::ExportAllSlots));
        }
        m_watcher = std::make_unique<ScreenLockWatcher>(*m_watcherBus, *m_watcherBus);
        m_state.observe(m_watcher.get());
        if (withLogind) {
            // The fake manager lives in this same thread, so its answer needs a running event
            // loop; a plain blocking wait would never see the path arrive.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !m_watcher->sessionPath().isEmpty(); }, 30000));
        }
        // A round trip on the watcher's connection: once the bus answers, it has taken the match rules
        // sent before.
        m_watcherBus->interface()->isServiceRegistered("org.example.Nobody");
    }

    // The assertion returns from this helper only: after a failed send the calling test is marked
    // failed but carries on.
    void emitSignal(const QString& path, const QString& interface, const QString& name, const QVariantList& args = {})
    {
        QDBusMessage signal = QDBusMessage::createSignal(path, interface, name);
        signal.setArguments(args);
        ASSERT_TRUE(m_emitterBus->send(signal));
    }

    void sessionSignal(const QString& name, const QString& path = ownSession)
    {
        emitSignal(path, "org.freedesktop.login1.Session", name);
    }

    void lockedHint(const QString& interface, bool locked)
    {
        // The last argument, the list of invalidated properties, stays empty because the new value
        // is sent along in the map.
        emitSignal(ownSession, "org.freedesktop.DBus.Properties", "PropertiesChanged",
            { interface, QVariantMap { { "LockedHint", QVariant::fromValue(QDBusVariant(locked)) } }, QStringList {} });
    }

    void prepareForSleep(bool start)
    {
        emitSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", { start });
    }

    void screenSaverActive(bool active)
    {
        emitSignal("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged", { active });
    }

    // Returns as soon as the condition holds, so the 30 seconds are spent only on failure. It also
    // runs the event loop that delivers the signals.
    bool waitFor(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 30000); }

    std::unique_ptr<PrivateBus> m_bus;
    std::unique_ptr<QDBusConnection> m_watcherBus;
    std::unique_ptr<QDBusConnection> m_emitterBus;
    FakeLogindManager m_manager;
    std::unique_ptr<ScreenLockWatcher> m_watcher;
    ScreenState m_state;
};

TEST_F(ScreenStateBus, SessionLockAndUnlock)
{
    startWatching();
    EXPECT_EQ(m_watcher->sessionPath(), ownSession);
    sessionSignal("Lock");
    ASSERT_TRUE(waitFor([&] { return m_state.locked(); }));
    EXPECT_TRUE(m_state.unavailable());
    sessionSignal("Unlock");
    ASSERT_TRUE(waitFor([&] { return !m_state.locked(); }));
    EXPECT_FALSE(m_state.unavailable());
}

TEST_F(ScreenStateBus, LockedHintOfTheSession)
{
    startWatching();
    lockedHint("org.freedesktop.login1.Session", true);
    ASSERT_TRUE(waitFor([&] { return m_state.locked(); }));
    // A property of another interface with the same name says nothing; the sleep after it is the
    // marker that it was seen and passed over.
    lockedHint("org.example.Other", false);
    prepareForSleep(true);
    ASSERT_TRUE(waitFor([&] { return m_state.asleep(); }));
    // Signals from one connection arrive in order, so once the sleep shows, the foreign hint sent
    // before it has already been handled.
    EXPECT_TRUE(m_state.locked());
    lockedHint("org.freedesktop.login1.Session", false);
    ASSERT_TRUE(waitFor([&] { return !m_state.locked(); }));
}

TEST_F(ScreenStateBus, AnInactiveSessionIsUnavailableAndEveryChangeIsAnnounced)
{
    startWatching();
    int changes = 0;
    QObject::connect(&m_state, &ScreenState::changed, [&changes] { ++changes; });
    auto active = [this](bool on) {
        emitSignal(ownSession, "org.freedesktop.DBus.Properties", "PropertiesChanged",
            { QString("org.freedesktop.login1.Session"), QVariantMap { { "Active", QVariant::fromValue(QDBusVariant(on)) } },
                QStringList {} });
    };
    active(false);
    ASSERT_TRUE(waitFor([&] { return m_state.inactive(); }));
    EXPECT_TRUE(m_state.unavailable());
    EXPECT_FALSE(m_state.locked());
    // No wait is needed between these two: when the state turns active again, the repeat has been
    // handled too. Counted through: the first false makes 1, the repeat adds nothing, true makes
    // 2.
    active(false);
    active(true);
    ASSERT_TRUE(waitFor([&] { return !m_state.inactive(); }));
    // The repeated "inactive" changed nothing.
    EXPECT_EQ(changes, 2);
}

TEST_F(ScreenStateBus, SleepAndWakeWhileLocked)
{
    startWatching();
    sessionSignal("Lock");
    // Lock and sleep are separate flags: waking clears only the second, and either one alone makes
    // the screen unavailable.
    prepareForSleep(true);
    ASSERT_TRUE(waitFor([&] { return m_state.locked() && m_state.asleep(); }));
    prepareForSleep(false);
    ASSERT_TRUE(waitFor([&] { return !m_state.asleep(); }));
    EXPECT_TRUE(m_state.locked());
    EXPECT_TRUE(m_state.unavailable()) << "still locked after waking";
}

TEST_F(ScreenStateBus, OtherSessionsAndOtherSendersAreIgnored)
{
    startWatching();
    sessionSignal("Lock", "/org/freedesktop/login1/session/_8");
    prepareForSleep(true); // marker: delivered after the lock above
    ASSERT_TRUE(waitFor([&] { return m_state.asleep(); }));
    EXPECT_FALSE(m_state.locked());

    // The same session signal from a connection that is not logind.
    QDBusMessage lock = QDBusMessage::createSignal(ownSession, "org.freedesktop.login1.Session", "Lock");
    // Path, interface and member equal those of a real lock; only the sender differs, as this
    // connection does not own the logind name.
    ASSERT_TRUE(m_watcherBus->send(lock));
    prepareForSleep(false);
    ASSERT_TRUE(waitFor([&] { return !m_state.asleep(); }));
    EXPECT_FALSE(m_state.locked());
}

TEST_F(ScreenStateBus, LogindWithoutAutoIsAskedByProcess)
{
    // Must be set before startWatching, which creates the watcher and waits for its lookup to
    // finish.
    m_manager.knowsAuto = false;
    startWatching();
    EXPECT_EQ(m_watcher->sessionPath(), ownSession);
    EXPECT_EQ(m_manager.askedForPid, uint(::getpid()));
    sessionSignal("Lock");
    ASSERT_TRUE(waitFor([&] { return m_state.locked(); }));
}

TEST_F(ScreenStateBus, WithoutLogindTheScreenSaverStillCounts)
{
    // With no logind name on the bus there is no session to wait for, so the path stays empty to
    // the end and the screen saver signal alone drives the lock.
    startWatching(false);
    screenSaverActive(true);
    ASSERT_TRUE(waitFor([&] { return m_state.locked(); }));
    screenSaverActive(false);
    ASSERT_TRUE(waitFor([&] { return !m_state.locked(); }));
    EXPECT_TRUE(m_watcher->sessionPath().isEmpty());
}

TEST(ScreenLockWatcher, DisconnectedBusesGiveNoEventsAndNoError)
{
    // A socket that does not exist yields a disconnected connection object, not an exception, so
    // the watcher can still be built on it.
    const QDBusConnection none = QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "no-bus");
    ASSERT_FALSE(none.isConnected());
    ScreenState state;
    ScreenLockWatcher watcher(none, none);
    state.observe(&watcher);
    // Lets events already queued run, so that anything the watcher posted would show before the
    // checks.
    QTest::qWait(0);
    EXPECT_FALSE(state.unavailable());
    EXPECT_TRUE(watcher.sessionPath().isEmpty());
    // Qt keeps connections by name for the whole process; this frees the name.
    QDBusConnection::disconnectFromBus("no-bus");
}

#include "ScreenStateTest.moc"
