#pragma once

#include "platform/SystemCounters.h"

#include <mutex>

// Counters held in memory; each read is counted. Safe to change between reads from the test's thread.
class FakeSystemCounters final : public SystemCounters {
public:
    std::optional<CpuTicks> cpuTicks;
    std::optional<MemoryFigures> memoryFigures;
    std::optional<std::vector<InterfaceBytes>> interfaceBytes;
    std::optional<VolumeCapacity> capacity;
    int cpuReads = 0;
    int memoryReads = 0;
    int networkReads = 0;
    int volumeReads = 0;

    std::optional<CpuTicks> cpu() override
    {
        std::lock_guard lock(m_mutex);
        ++cpuReads;
        return cpuTicks;
    }
    std::optional<MemoryFigures> memory() override
    {
        std::lock_guard lock(m_mutex);
        ++memoryReads;
        return memoryFigures;
    }
    std::optional<std::vector<InterfaceBytes>> network() override
    {
        std::lock_guard lock(m_mutex);
        ++networkReads;
        return interfaceBytes;
    }
    std::optional<VolumeCapacity> volume() override
    {
        std::lock_guard lock(m_mutex);
        ++volumeReads;
        return capacity;
    }

private:
    std::mutex m_mutex;
};
