#pragma once

#include "agents/TerminalHosting.h"

#include <memory>

class TerminalBridgeService;

// The session rows' view of the terminal bridge: hosts and names from what the program knows about
// terminals, and the bridge's own tty map, so the rows group plain-terminal tabs by the windows the
// bridge last read. Main thread.
class BridgeHosting final : public TerminalHosting {
public:
    explicit BridgeHosting(std::shared_ptr<const TerminalBridgeService> bridge);

    std::optional<std::string> bundle(const HostInfo& host) const override;
    QString name(const HostInfo& host) const override;
    const std::map<std::string, std::uint32_t>& ttyWindow() const override;

private:
    std::shared_ptr<const TerminalBridgeService> m_bridge;
};
