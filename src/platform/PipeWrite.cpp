#include "platform/PipeWrite.h"

#include <cerrno>
#include <pthread.h>
#include <unistd.h>

PipeSignalBlock::PipeSignalBlock()
{
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipe, &m_old);
}

PipeSignalBlock::~PipeSignalBlock()
{
    ::pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
}

bool writeWhole(int fd, const void* data, std::size_t size)
{
    const char* left = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, left, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n < 0 && errno == EPIPE) {
                // The signal is pending while blocked; unblocking the thread later would deliver it.
                int error = errno;
                sigset_t pipe;
                sigemptyset(&pipe);
                sigaddset(&pipe, SIGPIPE);
                timespec none {};
                while (::sigtimedwait(&pipe, nullptr, &none) == SIGPIPE) { }
                errno = error;
            }
            return false;
        }
        left += n;
        size -= std::size_t(n);
    }
    return true;
}
