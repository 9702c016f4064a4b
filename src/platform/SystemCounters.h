#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The kernel's running counters behind the system monitor: processor ticks, memory, the byte counters
// of the network interfaces, and the capacity of the root volume. Every read is a fresh look; nothing
// is kept. Reads touch files and the file system, so they run off the main thread.
struct CpuTicks {
    std::uint64_t busy = 0;
    std::uint64_t total = 0;

    bool operator==(const CpuTicks&) const = default;
};

// Bytes.
struct MemoryFigures {
    std::uint64_t total = 0;
    std::uint64_t available = 0;

    bool operator==(const MemoryFigures&) const = default;
};

// Bytes received and sent by one interface since it came up.
struct InterfaceBytes {
    std::string name;
    std::uint64_t rx = 0;
    std::uint64_t tx = 0;

    bool operator==(const InterfaceBytes&) const = default;
};

// Bytes.
struct VolumeCapacity {
    std::uint64_t total = 0;
    std::uint64_t available = 0;

    bool operator==(const VolumeCapacity&) const = default;
};

class SystemCounters {
public:
    virtual ~SystemCounters() = default;
    // Nothing when the counters cannot be read or make no sense.
    virtual std::optional<CpuTicks> cpu() = 0;
    virtual std::optional<MemoryFigures> memory() = 0;
    // The physical interfaces that are up, each once; nothing when the list cannot be read.
    virtual std::optional<std::vector<InterfaceBytes>> network() = 0;
    virtual std::optional<VolumeCapacity> volume() = 0;
};

// The parsers of the /proc files, for the reader and its tests. Each gives nothing for a text it
// cannot read whole.
namespace ProcText {
// The first line of /proc/stat. Busy time is user, nice, system, irq, softirq and steal (guest time is
// already counted in user); the total adds idle and iowait. Four to ten columns, as kernels vary.
std::optional<CpuTicks> cpu(std::string_view stat);
// MemTotal and MemAvailable of /proc/meminfo, in bytes.
std::optional<MemoryFigures> memory(std::string_view meminfo);
// Every interface of /proc/net/dev with its received and sent bytes.
std::optional<std::vector<InterfaceBytes>> interfaces(std::string_view netDev);
}
