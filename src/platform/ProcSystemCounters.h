#pragma once

#include "platform/SystemCounters.h"

#include <string>

// The counters from /proc and /sys under a root folder ("" for the machine's own), and statvfs of a
// volume. An interface counts when it is not the loopback, is up and is backed by a device: bridges,
// veth pairs, docker and tunnel interfaces carry traffic the physical ones carry too. Any thread.
class ProcSystemCounters final : public SystemCounters {
public:
    explicit ProcSystemCounters(std::string root = {}, std::string volume = "/");

    std::optional<CpuTicks> cpu() override;
    std::optional<MemoryFigures> memory() override;
    std::optional<std::vector<InterfaceBytes>> network() override;
    std::optional<VolumeCapacity> volume() override;

private:
    std::string m_root;
    std::string m_volume;
};
