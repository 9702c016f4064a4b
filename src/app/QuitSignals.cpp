/*
 * Carries a quit signal from the handler into the Qt event loop. The pipe belongs to the process,
 * as a handler gets no object to work with, and it stays open after the destructor so that a later
 * instance can reuse it.
 */
#include "app/QuitSignals.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int pipeFds[2] = { -1, -1 };

void onSignal(int signal)
{
    // write() may change errno, which the interrupted code could be about to read.
    int saved = errno;
    unsigned char byte = static_cast<unsigned char>(signal);
    // Nothing else is safe in a handler; a full pipe already holds a pending quit.
    [[maybe_unused]] ssize_t written = ::write(pipeFds[1], &byte, 1);
    errno = saved;
}

} // namespace

QuitSignals::QuitSignals(QObject* parent)
    : QObject(parent)
{
    // Without a pipe the handlers are not installed, and the signals keep their earlier effect.
    if (pipeFds[0] < 0 && ::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::readPipe);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : { SIGTERM, SIGINT, SIGHUP })
        ::sigaction(signal, &action, nullptr);
}

QuitSignals::~QuitSignals()
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signal : { SIGTERM, SIGINT, SIGHUP })
        ::sigaction(signal, &action, nullptr);
}

void QuitSignals::readPipe()
{
    unsigned char bytes[16];
    ssize_t n = 0;
    int last = 0;
    // Signals that piled up end in one quit: SIGINT then SIGTERM emits 15 once.
    while ((n = ::read(pipeFds[0], bytes, sizeof bytes)) > 0)
        last = bytes[n - 1];
    if (last == 0)
        return;
    m_last = last;
    emit quitRequested(last);
}
