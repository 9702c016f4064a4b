#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// A FIFO at `path`; whether it was made.
bool makeFifo(const std::string& path);

// A sparse file of `size` bytes that begins with `head`: a picture header with a terabyte behind it
// costs nothing on disk.
bool makeSparse(const std::string& path, const std::string& head, unsigned long long size);

// Turns a hang on a FIFO into a failure: unless cancelled first, after `after` it opens every FIFO for
// reading and writing at once, which lets an open() blocked on either side return, and then closes it,
// so a blocked read ends too. `fired()` says whether it had to.
class FifoWatchdog {
public:
    explicit FifoWatchdog(std::vector<std::string> fifos, std::chrono::milliseconds after = std::chrono::seconds(10));
    ~FifoWatchdog();
    FifoWatchdog(const FifoWatchdog&) = delete;
    FifoWatchdog& operator=(const FifoWatchdog&) = delete;

    // Stops the watch; whether it had fired.
    bool cancel();
    bool fired() const { return m_fired; }

private:
    std::vector<std::string> m_fifos;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_cancelled = false;
    std::atomic<bool> m_fired { false };
    std::thread m_thread;
};

}

namespace testsupport {

// A whole GIF of `frames` frames whose screen and images claim width × height pixels; with a small
// claim it decodes, with a huge one it is all header.
std::string gifClaiming(int width, int height, int frames = 2);

// A PNG whose header chunk claims width × height pixels, with one token data chunk: no real pixels.
std::string pngHeaderClaiming(int width, int height);

}
