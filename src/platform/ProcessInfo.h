#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Facts about processes from /proc. `procRoot` is "/proc" except in tests.
namespace ProcessInfo {

// Seconds of system uptime: the monotonic clock, which never steps with the wall clock.
double systemUptime();

std::vector<std::int32_t> allPids(const std::string& procRoot = "/proc");

// The path of the executable a process runs, without the " (deleted)" the kernel appends once the file
// at that path was replaced or removed; nothing when it cannot be read (another user's process).
std::optional<std::string> executablePath(std::int32_t pid, const std::string& procRoot = "/proc");

// When the process started, in seconds since 1970.
std::optional<double> launchTime(std::int32_t pid, const std::string& procRoot = "/proc");

// Alive for signalling: kill(pid, 0) succeeds and the process is not a zombie that only waits for its
// parent to reap it.
bool isAlive(std::int32_t pid, const std::string& procRoot = "/proc");

// The modification time of a file in seconds since 1970.
std::optional<double> modificationTime(const std::string& path);

}
