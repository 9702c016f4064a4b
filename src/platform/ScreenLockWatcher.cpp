/*
 * Turns D-Bus signals about the login session into lockedChanged, activeChanged and asleepChanged.
 * The constructor subscribes to sleep notices and the screen saver directly, but has to ask logind
 * for the session's object path first. That answer arrives later through the event loop, and
 * watchSession() then subscribes to the session itself. Lock state comes from several sources, and
 * each report is passed on as it arrives, so listeners may hear the same state twice in a row.
 */
#include "platform/ScreenLockWatcher.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <optional>
#include <unistd.h>

namespace {

const QString login1Service = QStringLiteral("org.freedesktop.login1");
const QString login1Path = QStringLiteral("/org/freedesktop/login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

} // namespace

ScreenLockWatcher::ScreenLockWatcher(
    const QDBusConnection& systemBus, const QDBusConnection& sessionBus, QObject* parent)
    : QObject(parent)
    , m_system(systemBus)
    , m_session(sessionBus)
{
    if (m_system.isConnected()) {
        m_system.connect(login1Service, login1Path, managerInterface, QStringLiteral("PrepareForSleep"), this,
            SLOT(onPrepareForSleep(bool)));
        // "auto" is the caller's own session, or the user's graphical one when the caller has none.
        askSession(QStringLiteral("GetSession"), QStringLiteral("auto"));
    }
    if (m_session.isConnected()) {
        // Any sender: the name is owned by whichever screen saver the desktop runs.
        m_session.connect(QString(), QString(), QStringLiteral("org.freedesktop.ScreenSaver"),
            QStringLiteral("ActiveChanged"), this, SLOT(onScreenSaverActiveChanged(bool)));
    }
}

void ScreenLockWatcher::askSession(const QString& method, const QVariant& argument)
{
    QDBusMessage call = QDBusMessage::createMethodCall(login1Service, login1Path, managerInterface, method);
    call << argument;
    // The call does not block. The watcher is a child of this object, so it goes away with it even
    // if no answer came.
    auto* pending = new QDBusPendingCallWatcher(m_system.asyncCall(call), this);
    // Anything but GetSession counts as the last try, so a failed GetSessionByPID ends the search
    // instead of asking forever.
    const bool lastTry = method != QLatin1String("GetSession");
    connect(pending, &QDBusPendingCallWatcher::finished, this,
        [this, lastTry](QDBusPendingCallWatcher* w) { onSessionAnswer(w, lastTry); });
}

void ScreenLockWatcher::onSessionAnswer(QDBusPendingCallWatcher* call, bool lastTry)
{
    // The watcher is still emitting finished() here, so it must not be deleted on the spot.
    call->deleteLater();
    const QDBusPendingReply<QDBusObjectPath> reply = *call;
    if (reply.isValid() && !reply.value().path().isEmpty()) {
        watchSession(reply.value().path());
        return;
    }
    // Older logind knows no "auto"; ask by process instead.
    if (!lastTry)
        askSession(QStringLiteral("GetSessionByPID"), QVariant::fromValue(uint(::getpid())));
}

void ScreenLockWatcher::watchSession(const QString& path)
{
    m_sessionPath = path;
    m_system.connect(login1Service, path, sessionInterface, QStringLiteral("Lock"), this, SLOT(onLock()));
    m_system.connect(login1Service, path, sessionInterface, QStringLiteral("Unlock"), this, SLOT(onUnlock()));
    m_system.connect(login1Service, path, propertiesInterface, QStringLiteral("PropertiesChanged"), this,
        SLOT(onSessionPropertiesChanged(QString, QVariantMap, QStringList)));
}

void ScreenLockWatcher::onLock()
{
    emit lockedChanged(true);
}

void ScreenLockWatcher::onUnlock()
{
    emit lockedChanged(false);
}

void ScreenLockWatcher::onSessionPropertiesChanged(
    const QString& interface, const QVariantMap& changed, const QStringList& invalidated)
{
    // PropertiesChanged is shared by all interfaces of the object, and the one concerned is named
    // only in the first argument.
    if (interface != sessionInterface)
        return;
    // Gives nothing when the property is not in the message or is no bool, which keeps "not
    // reported" apart from false.
    auto boolean = [&changed](const QString& name) -> std::optional<bool> {
        const auto it = changed.find(name);
        if (it == changed.end())
            return std::nullopt;
        QVariant value = *it;
        // A value still wrapped in a QDBusVariant would fail the type test below, so it is
        // unwrapped first.
        if (value.canConvert<QDBusVariant>())
            value = value.value<QDBusVariant>().variant();
        if (value.metaType().id() != QMetaType::Bool)
            return std::nullopt;
        return value.toBool();
    };
    // This tests whether a value was reported, not what it is: LockedHint false still emits
    // lockedChanged(false).
    if (const std::optional<bool> locked = boolean(QStringLiteral("LockedHint")))
        emit lockedChanged(*locked);
    if (const std::optional<bool> active = boolean(QStringLiteral("Active")))
        emit activeChanged(*active);
}

// logind sends true just before the machine sleeps and false after it wakes.
void ScreenLockWatcher::onPrepareForSleep(bool start)
{
    emit asleepChanged(start);
}

void ScreenLockWatcher::onScreenSaverActiveChanged(bool active)
{
    emit lockedChanged(active);
}
