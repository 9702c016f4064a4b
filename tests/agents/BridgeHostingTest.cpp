#include "agents/BridgeHosting.h"

#include "island/IslandServices.h"
#include "records/HostInfo.h"

#include <gtest/gtest.h>

namespace {

class MapBridge : public TerminalBridgeService {
public:
    const TtyWindowMap& ttyWindow() const override { return map; }
    TtyWindowMap map;
};

}

// The rows group plain-terminal tabs by the bridge's map, and only for the host the rows take for the
// plain terminal: both sides must agree on it.
TEST(BridgeHosting, RowsSeeTheBridgesMapAndItsHosts)
{
    auto bridge = std::make_shared<MapBridge>();
    BridgeHosting hosting(bridge);
    EXPECT_TRUE(hosting.ttyWindow().empty());
    bridge->map = { { "/dev/pts/3", 0x1400007u } };
    EXPECT_EQ(hosting.ttyWindow(), (TerminalBridgeService::TtyWindowMap { { "/dev/pts/3", 0x1400007u } }));

    HostInfo plain;
    plain.termProgram = "Apple_Terminal";
    EXPECT_EQ(hosting.bundle(plain), std::optional<std::string>(TerminalHosting::terminalBundle));
    // xterm and its kind name no TERM_PROGRAM.
    HostInfo xterm;
    EXPECT_EQ(hosting.bundle(xterm), std::optional<std::string>(TerminalHosting::terminalBundle));
    HostInfo kitty;
    kitty.kittyWindow = "4";
    EXPECT_EQ(hosting.bundle(kitty), std::optional<std::string>("net.kovidgoyal.kitty"));
    EXPECT_EQ(hosting.name(kitty), QStringLiteral("Kitty"));
}
