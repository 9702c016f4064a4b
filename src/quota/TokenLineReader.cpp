#include "quota/TokenLineReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace TokenLineReader {

namespace {

constexpr std::size_t chunk = 1u << 20;

struct Buffer {
    std::unique_ptr<char[]> bytes;
    std::size_t capacity = 0; // usable bytes; `slack` more are allocated behind them

    void reserve(std::size_t wanted)
    {
        if (capacity >= wanted)
            return;
        auto grown = std::make_unique<char[]>(wanted + slack);
        bytes = std::move(grown);
        capacity = wanted;
    }
};

thread_local Buffer buffer;

// The next hit of each needle, remembered between searches so that a needle that is rare in a file is
// not searched for again over the same bytes after every hit of a frequent one.
class NeedleHits {
public:
    explicit NeedleHits(std::span<const std::string_view> needles)
        : m_needles(needles)
        , m_hit(needles.size(), none)
        , m_searched(needles.size(), 0)
    {
    }

    void forget()
    {
        std::fill(m_hit.begin(), m_hit.end(), none);
        std::fill(m_searched.begin(), m_searched.end(), 0);
    }

    // The first needle hit in [from, to) as a file offset, `none` when there is none. `data` holds the
    // bytes of file offset `base` onward.
    std::uint64_t first(const char* data, std::uint64_t base, std::uint64_t from, std::uint64_t to)
    {
        std::uint64_t best = none;
        for (std::size_t i = 0; i < m_needles.size(); ++i) {
            std::string_view needle = m_needles[i];
            if (needle.empty())
                continue;
            if (m_hit[i] == none || m_hit[i] < from) {
                std::uint64_t start = std::max(from, m_searched[i]);
                m_hit[i] = none;
                if (start < to) {
                    const void* at = ::memmem(data + (start - base), to - start, needle.data(), needle.size());
                    if (at)
                        m_hit[i] = base + static_cast<std::uint64_t>(static_cast<const char*>(at) - data);
                }
                if (m_hit[i] == none) {
                    // A needle may straddle `to`: its start is searched again with the next bytes.
                    m_searched[i] = to >= needle.size() - 1 ? to - (needle.size() - 1) : 0;
                    continue;
                }
            }
            best = std::min(best, m_hit[i]);
        }
        return best;
    }

    static constexpr std::uint64_t none = ~std::uint64_t(0);

private:
    std::span<const std::string_view> m_needles;
    std::vector<std::uint64_t> m_hit;
    std::vector<std::uint64_t> m_searched;
};

bool holdsNeedle(std::string_view piece, std::span<const std::string_view> needles)
{
    for (std::string_view needle : needles) {
        if (!needle.empty() && ::memmem(piece.data(), piece.size(), needle.data(), needle.size()))
            return true;
    }
    return false;
}

}

Extent scan(int fd, std::uint64_t from, std::uint64_t limit, std::span<const std::string_view> needles,
    const LineHandler& line, const LineHandler& tail)
{
    Extent extent { from, from };
    bool anyNeedle = std::any_of(needles.begin(), needles.end(), [](auto n) { return !n.empty(); });
    if (!anyNeedle || from >= limit)
        return extent;

    buffer.reserve(chunk);
    NeedleHits hits(needles);
    std::uint64_t base = from; // file offset of the buffer's first byte
    std::size_t filled = 0;
    std::size_t pos = 0; // start of the current line in the buffer
    std::uint64_t offset = from; // next byte to read
    // The current line lost bytes (it ran past maxLineBytes or through a hole of a sparse file):
    // it is skipped whole, needles or not.
    bool broken = false;
    // Holes of a sparse file read as zero bytes, which no JSON line may hold: they are skipped, not read.
    std::uint64_t dataEnd = 0;

    auto dropBuffered = [&] {
        base += filled;
        filled = pos = 0;
        broken = true;
        hits.forget();
    };

    for (;;) {
        char* data = buffer.bytes.get();
        if (broken) {
            const void* feed = std::memchr(data + pos, '\n', filled - pos);
            if (feed) {
                pos = static_cast<std::size_t>(static_cast<const char*>(feed) - data) + 1;
                extent.lineEnd = base + pos;
                broken = false;
            } else {
                pos = filled;
            }
        }
        while (!broken && pos < filled) {
            std::uint64_t hit = hits.first(data, base, base + pos, base + filled);
            if (hit == NeedleHits::none) {
                const void* feed = ::memrchr(data + pos, '\n', filled - pos);
                if (feed) {
                    pos = static_cast<std::size_t>(static_cast<const char*>(feed) - data) + 1;
                    extent.lineEnd = base + pos;
                }
                break;
            }
            std::size_t at = static_cast<std::size_t>(hit - base);
            const void* before = ::memrchr(data + pos, '\n', at - pos);
            std::size_t start = before ? static_cast<std::size_t>(static_cast<const char*>(before) - data) + 1 : pos;
            const void* feed = std::memchr(data + at, '\n', filled - at);
            if (!feed) {
                pos = start;
                extent.lineEnd = base + pos;
                break;
            }
            std::size_t end = static_cast<std::size_t>(static_cast<const char*>(feed) - data);
            if (end - start <= maxLineBytes)
                line(std::string_view(data + start, end - start));
            pos = end + 1;
            extent.lineEnd = base + pos;
        }

        if (offset >= limit)
            break;
        // Keep only the unfinished line, at the front.
        if (pos > 0) {
            std::memmove(data, data + pos, filled - pos);
            base += pos;
            filled -= pos;
            pos = 0;
        }
        if (filled == buffer.capacity) {
            if (buffer.capacity < maxLineBytes + chunk) {
                Buffer grown;
                grown.reserve(std::min(buffer.capacity * 2, maxLineBytes + chunk));
                std::memcpy(grown.bytes.get(), data, filled);
                buffer = std::move(grown);
                data = buffer.bytes.get();
            } else {
                dropBuffered();
            }
        }

        if (offset >= dataEnd) {
            off_t next = ::lseek(fd, static_cast<off_t>(offset), SEEK_DATA);
            if (next < 0 && errno == ENXIO) {
                // At the end, or nothing but a hole up to it: then whatever line is open there is never
                // finished.
                struct stat st { };
                if (::fstat(fd, &st) != 0 || offset >= static_cast<std::uint64_t>(st.st_size))
                    break;
                dropBuffered();
                offset = std::min<std::uint64_t>(limit, static_cast<std::uint64_t>(st.st_size));
                break;
            }
            if (next > static_cast<off_t>(offset)) {
                dropBuffered();
                base = offset = static_cast<std::uint64_t>(next);
                if (offset >= limit)
                    break;
            }
            off_t hole = next < 0 ? -1 : ::lseek(fd, static_cast<off_t>(offset), SEEK_HOLE);
            dataEnd = hole < 0 ? limit : static_cast<std::uint64_t>(hole);
        }

        std::size_t room = buffer.capacity - filled;
        std::uint64_t want = std::min<std::uint64_t>({ room, limit - offset, dataEnd - offset });
        ssize_t got;
        do
            got = ::pread(fd, data + filled, static_cast<std::size_t>(want), static_cast<off_t>(offset));
        while (got < 0 && errno == EINTR);
        if (got <= 0)
            break;
        filled += static_cast<std::size_t>(got);
        offset += static_cast<std::uint64_t>(got);
    }

    extent.end = offset;
    if (!broken && pos < filled) {
        std::string_view piece(buffer.bytes.get() + pos, filled - pos);
        if (piece.size() <= maxLineBytes && holdsNeedle(piece, needles))
            tail(piece);
    }
    return extent;
}

void trimBuffer()
{
    if (buffer.capacity > 4 * chunk)
        buffer = Buffer();
}

}
