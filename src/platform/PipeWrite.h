#pragma once

#include <csignal>
#include <cstddef>

// Writing into a pipe whose reader may have gone. The application keeps SIGPIPE's default action (it
// would end the process), so a thread that writes into a child's pipe blocks the signal while it writes
// and takes back the one a broken pipe raises: the write then just fails with EPIPE.
//
//   PipeSignalBlock block;
//   if (!writeWhole(fd, bytes, size))
//       stopWriting();

// Blocks SIGPIPE on the calling thread for the lifetime of the guard.
class PipeSignalBlock {
public:
    PipeSignalBlock();
    ~PipeSignalBlock();
    PipeSignalBlock(const PipeSignalBlock&) = delete;
    PipeSignalBlock& operator=(const PipeSignalBlock&) = delete;

private:
    sigset_t m_old;
};

// Writes all `size` bytes, going on after partial writes and interruptions. False when a write fails;
// after EPIPE the SIGPIPE pending on this thread is cleared, so call it under a PipeSignalBlock.
bool writeWhole(int fd, const void* data, std::size_t size);
