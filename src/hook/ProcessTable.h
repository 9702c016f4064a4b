#pragma once

#include <cstdint>
#include <optional>
#include <string>

// One process as the kernel lists it.
struct Proc {
    std::int32_t pid = 0;
    std::int32_t ppid = 0;
    // Device number of the controlling terminal in the kernel's encoding; -1 when it has none.
    std::int32_t tdev = -1;
    // The kernel's short command name (at most 15 bytes), valid UTF-8.
    std::string name;

    bool operator==(const Proc&) const = default;
};

// The agent behind a hook run, and its terminal, read from /proc. The roots are parameters so tests
// can build a process tree of their own.
class ProcessTable {
public:
    explicit ProcessTable(std::string procRoot = "/proc", std::string devRoot = "/dev");

    // Reads <procRoot>/<pid>/stat; nothing when the process cannot be read.
    std::optional<Proc> proc(std::int32_t pid) const;

    // Walks up from `parentPid` past shells and wrappers, at most 10 steps, to the agent.
    std::optional<Proc> findAgent(std::int32_t parentPid) const;

    // The terminal's name under /dev ("pts/3", "tty1"), or nothing when the device is not there.
    std::optional<std::string> deviceName(std::int32_t tdev) const;

    // "/dev/<name>" of the agent's terminal, or nothing when it has none.
    std::optional<std::string> terminalPath(const Proc& agent) const;

    static bool isWrapper(const std::string& name);

private:
    std::string m_procRoot;
    std::string m_devRoot;
};
