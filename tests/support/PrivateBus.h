#pragma once

#include <QDBusConnection>
#include <QString>
#include <QStringList>
#include <sys/types.h>

namespace testsupport {

// A private D-Bus session bus for one test: its own dbus-daemon, ended when the object goes, and a
// connection to it. Services the test fakes are registered on connection(). Every connection made
// through it is closed before the daemon goes; `running()` is false when no daemon could be started,
// and tests then skip.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool running() const { return m_connection.isConnected(); }
    const QString& address() const { return m_address; }
    QDBusConnection& connection() { return m_connection; }
    // A further connection of its own, as a second program on the bus would have.
    QDBusConnection connect(const QString& name);

private:
    pid_t m_pid = -1;
    QString m_address;
    QString m_name;
    QStringList m_extraNames;
    QDBusConnection m_connection { QString() };
};

}
