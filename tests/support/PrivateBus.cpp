/*
 * Forks a dbus-daemon, reads the address it prints from a pipe and opens a uniquely named Qt
 * connection to it. Further connections use the same address, and their names are kept so that the
 * destructor can close them before it ends and reaps the daemon.
 */
#include "support/PrivateBus.h"

#include <QAtomicInt>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

namespace {
QAtomicInt s_counter;
}

PrivateBus::PrivateBus()
{
    int fds[2];
    if (pipe(fds) != 0)
        return;
    m_pid = fork();
    if (m_pid == 0) {
        close(fds[0]);
        std::string fd = "--print-address=" + std::to_string(fds[1]);
        execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", fd.c_str(),
            static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent gives up its write end, so a daemon that exits early shows as end of file in the
    // loop below.
    close(fds[1]);
    if (m_pid < 0) {
        close(fds[0]);
        return;
    }
    std::string address;
    pollfd p { fds[0], POLLIN, 0 };
    // The ten seconds count afresh for each byte.
    while (poll(&p, 1, 10000) > 0) {
        char c = 0;
        if (read(fds[0], &c, 1) <= 0 || c == '\n')
            break;
        address.push_back(c);
    }
    close(fds[0]);
    m_address = QString::fromStdString(address);
    m_name = QStringLiteral("tarnlight-test-bus-%1").arg(s_counter.fetchAndAddRelaxed(1));
    m_connection = QDBusConnection::connectToBus(m_address, m_name);
}

QDBusConnection PrivateBus::connect(const QString& name)
{
    // The count is taken before the name is added, so asking twice for "a" gives endings "-a-0"
    // and "-a-1".
    const QString unique = m_name + QLatin1Char('-') + name + QLatin1Char('-') + QString::number(m_extraNames.size());
    m_extraNames << unique;
    return QDBusConnection::connectToBus(m_address, unique);
}

PrivateBus::~PrivateBus()
{
    for (const QString& name : std::as_const(m_extraNames))
        QDBusConnection::disconnectFromBus(name);
    if (!m_name.isEmpty())
        QDBusConnection::disconnectFromBus(m_name);
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    int status = 0;
    while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) { }
}

}
