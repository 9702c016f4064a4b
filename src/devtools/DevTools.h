#pragma once

#include "devtools/EventLog.h"
#include "devtools/PromoIslandAdapter.h"
#include "devtools/SelfTestCommands.h"
#include "island/DevToolsPort.h"

#include <memory>
#include <string>

class GeometryReportSources;

class PerfProbe;
class PromoClock;
class UpdateSource;
class UserDefaults;

// The program's developer tooling of one island: the event log behind `IslandController::debug` and the
// promo film's clock, which the island reads for its time. The island calls the log only in developer
// mode (BRIGHTMOOR_DEBUG or TARNLIGHT_PROMO "1"); otherwise nothing here reads or writes a file.
class DevTools final : public DevToolsPort {
public:
    struct Environment {
        // The user's home folder, which holds the developer folder.
        std::string home;
        PromoClock* promo = nullptr;
        // What the geometry report reads outside the island; its substitutes when not given.
        std::shared_ptr<GeometryReportSources> geometry;
        // Developer mode as the environment sets it: the self-test folder is made at once, so the input
        // log, which looks for it only once and early, finds it.
        bool developerMode = false;
        // The application's update checker, for the "update-check" command; none leaves it idle.
        std::shared_ptr<UpdateSource> updates;
        // The primary island's approval card, which the promo film polls and answers.
        PromoApprovals approvals;

        // The program's: the real home folder and the shared promo clock.
        static Environment standard();
    };

    explicit DevTools(Environment environment);

    void debug(IslandController&, const QString& line) override;
    // In developer mode, rewrites "selftest/geometry.txt" whole; otherwise touches nothing.
    void publishGeometry(IslandController& c) override;
    // The self-test command file, on every third tick of the primary island.
    void pollCommands(IslandController& c) override;
    SelfTestCommands& commands() { return m_commands; }
    bool suppressLive() override;
    std::optional<double> promoTime() override;
    // Nothing per frame: the film renders and records its own frames.
    void promoCapture(IslandController& c, double mediaTime) override;
    // Promo mode: TARNLIGHT_PROMO "1".
    bool promoOn() override;
    // Registers the primary island with the promo capture and films it; the process ends with the film.
    void startPromo(IslandController& island, const QString& folder, double fps) override;

    // Points a probe's finished measurements at "selftest/perf" in the developer folder, with the
    // expansion speed from the defaults and the refresh period from the primary screen. When the
    // environment asks for them (TARNLIGHT_FRAME_COUNTS "1"), the probe's frame counts go to that folder's
    // "frame-counts" for the rest of the program's life (FrameCountsFile).
    static void installProbeReport(PerfProbe& probe, const std::string& home, const UserDefaults& defaults);
    // The primary screen's refresh rate; 60 without a screen or when it reports none.
    static double primaryRefreshRate();

private:
    Environment m_env;
    EventLog m_events;
    SelfTestCommands m_commands;
};
