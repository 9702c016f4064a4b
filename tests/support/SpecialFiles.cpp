/*
 * Makes files that are awkward to read: FIFOs, sparse files, and pictures whose headers claim a
 * size the data does not back. The watchdog's thread sleeps on a condition variable until it is
 * cancelled or its time runs out, and cancel(), which the destructor also calls, joins it. The
 * picture builders assemble bytes in a string, low byte first for GIF and high byte first for PNG.
 */
#include "support/SpecialFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

bool makeFifo(const std::string& path)
{
    return ::mkfifo(path.c_str(), 0600) == 0;
}

bool makeSparse(const std::string& path, const std::string& head, unsigned long long size)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // ftruncate() moves the end of the file without writing, which leaves the hole; a `size` below
    // the head's length would cut the head.
    bool ok = ::write(fd, head.data(), head.size()) == ssize_t(head.size()) && ::ftruncate(fd, off_t(size)) == 0;
    // close() stands first so that the descriptor is released even when the write failed.
    return ::close(fd) == 0 && ok;
}

FifoWatchdog::FifoWatchdog(std::vector<std::string> fifos, std::chrono::milliseconds after)
    : m_fifos(std::move(fifos))
{
    m_thread = std::thread([this, after] {
        std::unique_lock lock(m_mutex);
        // The predicate covers a cancel that came before the wait began, as well as spurious
        // wakeups.
        if (m_wake.wait_for(lock, after, [this] { return m_cancelled; }))
            return;
        m_fired = true;
        std::vector<int> held;
        // O_RDWR never blocks on a FIFO and counts as a reader and a writer.
        for (const std::string& fifo : m_fifos) {
            int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                held.push_back(fd);
        }
        // Keeps the FIFOs open for up to 200 ms so blocked opens have time to return; a cancel
        // cuts this short.
        m_wake.wait_for(lock, std::chrono::milliseconds(200), [this] { return m_cancelled; });
        for (int fd : held)
            ::close(fd);
    });
}

FifoWatchdog::~FifoWatchdog()
{
    cancel();
}

bool FifoWatchdog::cancel()
{
    {
        // Setting the flag under the mutex keeps the notification from falling between the
        // thread's check and its sleep.
        std::lock_guard lock(m_mutex);
        m_cancelled = true;
    }
    m_wake.notify_all();
    // A second call, as from the destructor after an explicit cancel, finds nothing to join.
    // Joining first makes the returned m_fired final.
    if (m_thread.joinable())
        m_thread.join();
    return m_fired;
}

}

namespace testsupport {

namespace {

// Low byte first: 300 is 0x012C and gives 2C, then 01.
void put16(std::string& out, int value)
{
    out.push_back(char(value & 0xFF));
    out.push_back(char((value >> 8) & 0xFF));
}

void put32be(std::string& out, unsigned value)
{
    for (int shift : { 24, 16, 8, 0 })
        out.push_back(char((value >> shift) & 0xFF));
}

unsigned crc32(const std::string& bytes)
{
    unsigned crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
        // Each round shifts one bit out; 0 minus that bit is all ones or zero, so the polynomial
        // is applied only when the bit was set.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void pngChunk(std::string& out, const std::string& typeAndData)
{
    // The length leaves out the four type bytes, though the checksum covers them: a 17-byte IHDR
    // string is written with length 13.
    put32be(out, unsigned(typeAndData.size() - 4));
    out += typeAndData;
    put32be(out, crc32(typeAndData));
}

}

std::string gifClaiming(int width, int height, int frames)
{
    std::string out = "GIF89a";
    put16(out, width);
    put16(out, height);
    // The explicit lengths matter here and below, since a zero byte would otherwise end the string
    // early.
    out += std::string("\x80\x00\x00", 3); // a global table of two colours
    out += std::string("\x00\x00\x00\xff\xff\xff", 6);
    out += std::string("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19); // loop for ever
    for (int i = 0; i < frames; ++i) {
        out += std::string("\x21\xf9\x04\x00\x0a\x00\x00\x00", 8); // 0.1 s
        out += std::string("\x2c\x00\x00\x00\x00", 5);
        put16(out, width);
        put16(out, height);
        out += std::string("\x00\x02\x02\x44\x01\x00", 6); // one pixel's worth of LZW data
    }
    out.push_back('\x3b');
    return out;
}

std::string pngHeaderClaiming(int width, int height)
{
    std::string out = "\x89PNG\r\n\x1a\n";
    std::string header = "IHDR";
    put32be(header, unsigned(width));
    put32be(header, unsigned(height));
    header += std::string("\x08\x06\x00\x00\x00", 5); // 8-bit RGBA
    pngChunk(out, header);
    // A first data chunk: a reader stops at it, header read, before any pixel.
    pngChunk(out, std::string("IDAT\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 13));
    pngChunk(out, "IEND");
    return out;
}

}
