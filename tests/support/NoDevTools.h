#pragma once

#include "island/DevToolsPort.h"

namespace testsupport {

// The developer tools of an island that a test or benchmark builds for something else: no log, no
// report, no command file and no film. The program's own is DevTools.
class NoDevTools final : public DevToolsPort {
public:
    void debug(IslandController&, const QString&) override { }
    void publishGeometry(IslandController&) override { }
    void pollCommands(IslandController&) override { }
    bool suppressLive() override { return false; }
    std::optional<double> promoTime() override { return std::nullopt; }
    void promoCapture(IslandController&, double) override { }
    bool promoOn() override { return false; }
    void startPromo(IslandController&, const QString&, double) override { }
};

}
