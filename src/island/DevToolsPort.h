#pragma once

#include <QString>
#include <optional>

class IslandController;

// What the island asks of the developer tools (src/devtools): the debug log, the geometry report, the
// self-test command file and the promo film. The program always gives DevTools; an island built without
// developer tools is given a stand-in by its assembly. Called by the controller and the frame loop with
// the island it is for. Main thread only.
class DevToolsPort {
public:
    virtual ~DevToolsPort() = default;
    // One line of the developer log; the controller calls it only in developer mode.
    virtual void debug(IslandController&, const QString& line) = 0;
    // Rewrites the geometry report after the island's shape or contents changed.
    virtual void publishGeometry(IslandController&) = 0;
    // The primary's look at the self-test command file, once a frame in developer mode, before the frame
    // takes its needs: what the commands' verbs ask for is that frame's.
    virtual void pollCommands(IslandController&) = 0;
    // The promo film renders its own frames while this holds.
    virtual bool suppressLive() = 0;
    // The film's clock, while it runs; both island time and media time then read it.
    virtual std::optional<double> promoTime() = 0;
    // One step of the promo capture, when it records.
    virtual void promoCapture(IslandController&, double mediaTime) = 0;
    // The promo film mode (TARNLIGHT_PROMO); its recorder starts with the primary island.
    virtual bool promoOn() = 0;
    virtual void startPromo(IslandController&, const QString& folder, double fps) = 0;
};
