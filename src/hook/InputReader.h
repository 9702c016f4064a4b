#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

// Largest event the programs accept. A Write of a big file arrives whole on standard input; anything
// beyond this is not an event worth holding the agent for, and is refused without being parsed.
inline constexpr std::size_t maxInputBytes = 8 * 1024 * 1024;

// Reads `fd` to its end with read(2). Gives nothing when the input is larger than `limit` (the rest
// is still drained so the writer does not fail), when reading fails, or when `stop` turns true while
// the read waits.
std::optional<std::string> readInput(int fd, std::size_t limit = maxInputBytes, const std::function<bool()>& stop = {});
