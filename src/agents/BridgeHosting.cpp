#include "agents/BridgeHosting.h"

#include "agents/TerminalHost.h"
#include "island/IslandServices.h"

BridgeHosting::BridgeHosting(std::shared_ptr<const TerminalBridgeService> bridge)
    : m_bridge(std::move(bridge))
{
}

std::optional<std::string> BridgeHosting::bundle(const HostInfo& host) const
{
    return TerminalHost::bundle(host);
}

QString BridgeHosting::name(const HostInfo& host) const
{
    return TerminalHost::name(host);
}

const std::map<std::string, std::uint32_t>& BridgeHosting::ttyWindow() const
{
    return m_bridge->ttyWindow();
}
