#pragma once

#include <cstddef>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

// Largest event held and parsed whole. A Write of a big file arrives whole on standard input; a larger
// event is still read, by a scan that keeps only its short texts (PayloadScan), so a call the island
// must decide is still asked.
inline constexpr std::size_t maxInputBytes = 64 * 1024 * 1024;

// What becomes of input beyond the limit.
enum class PastLimit {
    drain, // read on and dropped, so the writer does not fail
    stop, // left unread: an endless source (/dev/zero, a sparse terabyte) must not keep the reader
};

// Reads `fd` to its end with read(2). Gives nothing when the input is larger than `limit`, when reading
// fails, or when `stop` turns true while the read waits.
std::optional<std::string> readInput(int fd, std::size_t limit = maxInputBytes, const std::function<bool()>& stop = {},
    PastLimit pastLimit = PastLimit::drain);

// A whole event in memory, parsed with the nesting cap of every outside document.
std::optional<nlohmann::json> parsePayload(std::string_view bytes);

// The hook's event from `fd`: parsed whole up to `wholeLimit` bytes; beyond that, read on to the end
// through the scan and given with its short texts only. Nothing when the input is not one well-formed
// JSON document or reading fails.
std::optional<nlohmann::json> readPayload(
    int fd, const std::function<bool()>& stop = {}, std::size_t wholeLimit = maxInputBytes);
