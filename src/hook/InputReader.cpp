#include "hook/InputReader.h"

#include "hook/PayloadScan.h"
#include "records/JsonCodec.h"

#include <cerrno>
#include <unistd.h>

std::optional<std::string> readInput(int fd, std::size_t limit, const std::function<bool()>& stop)
{
    std::string bytes;
    bool tooLarge = false;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR && !(stop && stop()))
                continue;
            return std::nullopt;
        }
        if (n == 0)
            break;
        if (tooLarge)
            continue;
        if (bytes.size() + static_cast<std::size_t>(n) > limit) {
            tooLarge = true;
            bytes = std::string();
            continue;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    if (tooLarge)
        return std::nullopt;
    return bytes;
}

std::optional<nlohmann::json> parsePayload(std::string_view bytes)
{
    return records::parseJson(bytes);
}

std::optional<nlohmann::json> readPayload(int fd, const std::function<bool()>& stop, std::size_t wholeLimit)
{
    std::string bytes;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR && !(stop && stop()))
                continue;
            return std::nullopt;
        }
        if (n == 0)
            return parsePayload(bytes);
        bytes.append(buffer, static_cast<std::size_t>(n));
        if (bytes.size() > wholeLimit)
            break;
    }
    PayloadScan::Source source(std::move(bytes), fd, stop);
    return PayloadScan::scan(source);
}
