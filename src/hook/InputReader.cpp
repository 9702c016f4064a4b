/*
 * Reads a descriptor into memory up to a byte limit and settles what becomes of larger input. Both
 * descriptor readers share one loop, which reports how it ended. One drains or abandons what is
 * too large; the other hands the bytes held so far to a scan that goes on from the same
 * descriptor.
 */
#include "hook/InputReader.h"

#include "hook/PayloadScan.h"
#include "records/JsonCodec.h"

#include <cerrno>
#include <unistd.h>

namespace {

enum class ReadEnd {
    endOfInput,
    overLimit,
    failed,
};

// Appends what `fd` gives to `bytes` until its end, or until `bytes` holds more than `limit`.
ReadEnd readInto(int fd, std::string& bytes, std::size_t limit, const std::function<bool()>& stop)
{
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            // `stop` is asked only when a signal interrupts the read.
            if (errno == EINTR && !(stop && stop()))
                continue;
            return ReadEnd::failed;
        }
        if (n == 0)
            return ReadEnd::endOfInput;
        bytes.append(buffer, static_cast<std::size_t>(n));
        // Tested after the append, so input of exactly `limit` bytes is still whole, and `bytes`
        // may pass the limit by up to one buffer.
        if (bytes.size() > limit)
            return ReadEnd::overLimit;
    }
}

}

std::optional<std::string> readInput(
    int fd, std::size_t limit, const std::function<bool()>& stop, PastLimit pastLimit)
{
    std::string bytes;
    ReadEnd end = readInto(fd, bytes, limit, stop);
    if (end == ReadEnd::endOfInput)
        return bytes;
    if (end == ReadEnd::overLimit && pastLimit == PastLimit::drain) {
        // Drained, so the writer does not fail; a buffer at a time, so the rest is never held.
        bytes = std::string();
        std::string rest;
        // With a limit of 0, one successful read already gives overLimit, so this goes on until
        // the end or a failure.
        while (readInto(fd, rest, 0, stop) == ReadEnd::overLimit)
            rest.clear();
    }
    return std::nullopt;
}

std::optional<nlohmann::json> parsePayload(std::string_view bytes)
{
    return records::parseJson(bytes);
}

std::optional<nlohmann::json> readPayload(int fd, const std::function<bool()>& stop, std::size_t wholeLimit)
{
    std::string bytes;
    switch (readInto(fd, bytes, wholeLimit, stop)) {
    case ReadEnd::endOfInput:
        return parsePayload(bytes);
    case ReadEnd::failed:
        return std::nullopt;
    case ReadEnd::overLimit:
        break;
    }
    PayloadScan::Source source(std::move(bytes), fd, stop);
    return PayloadScan::scan(source);
}
