#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

class QDBusPendingCallWatcher;

// Lock and sleep events of the desktop, from D-Bus:
// - logind on the system bus: the Lock and Unlock requests and the LockedHint property of this
//   process's login session, its Active property (false while another session has the seat), and
//   PrepareForSleep of the manager (sleeping means the displays are off);
// - the screen saver on the session bus: org.freedesktop.ScreenSaver's ActiveChanged.
// A bus or service that is not there gives no events and no error; display sleep without a signal
// goes unnoticed. Nothing here blocks: the session is looked up asynchronously.
class ScreenLockWatcher : public QObject {
    Q_OBJECT
public:
    ScreenLockWatcher(const QDBusConnection& systemBus, const QDBusConnection& sessionBus, QObject* parent = nullptr);

    // The object path of the login session being watched; empty until logind has answered.
    QString sessionPath() const { return m_sessionPath; }

signals:
    void lockedChanged(bool locked);
    void asleepChanged(bool asleep);
    void activeChanged(bool active);

private slots:
    void onLock();
    void onUnlock();
    void onSessionPropertiesChanged(
        const QString& interface, const QVariantMap& changed, const QStringList& invalidated);
    void onPrepareForSleep(bool start);
    void onScreenSaverActiveChanged(bool active);

private:
    void askSession(const QString& method, const QVariant& argument);
    void onSessionAnswer(QDBusPendingCallWatcher* call, bool lastTry);
    void watchSession(const QString& path);

    QDBusConnection m_system;
    QDBusConnection m_session;
    QString m_sessionPath;
};
