#pragma once

#include "agents/TerminalTools.h"
#include "island/IslandServices.h"

#include <functional>
#include <memory>
#include <string_view>

class AppActivator;
class InstalledApps;
class QObject;
class RunningApps;
class SerialQueue;
class TerminalScripting;
class WindowControl;

// Brings the terminal, pane, tab or editor that hosts an agent session to the front, and keeps the map
// from a plain terminal's tab tty to its window. Jumps and map reads run one at a time, in the order
// asked, on the "brightmoor.terminal-bridge" queue; their outcomes come back to the main thread as log
// lines and, for the map, as the map itself. Every tool and window-server call gives up after five
// seconds, so one hung tool costs one jump, not every later one.
class TerminalBridge final : public TerminalBridgeService {
public:
    struct Services {
        std::shared_ptr<TerminalScripting> scripting;
        std::shared_ptr<const RunningApps> apps;
        std::shared_ptr<const InstalledApps> installed;
        std::shared_ptr<const WindowControl> windows;
        TerminalTools tools;
        // Seconds of system uptime.
        std::function<double()> uptime;
    };

    static constexpr double refreshInterval = 30;
    static constexpr double deniedBackoff = 60;

    // Over this desktop: its X display, process table, desktop entries and tools. Main thread.
    TerminalBridge();
    explicit TerminalBridge(Services services);
    ~TerminalBridge() override;
    TerminalBridge(const TerminalBridge&) = delete;
    TerminalBridge& operator=(const TerminalBridge&) = delete;

    const TtyWindowMap& ttyWindow() const override { return m_ttyWindow; }
    bool automationDenied() const override { return m_automationDenied; }
    bool mapping() const { return m_mapping; }
    double lastMap() const { return m_lastMap; }
    double deniedAt() const { return m_deniedAt; }
    void setLog(std::function<void(const QString&)> log) override;

    void jump(const AgentSession* session, std::optional<std::uint32_t> terminalWindow) override;
    bool refreshTerminalMap(bool force, std::function<void()> done) override;

    // The map in the list's output: "<window id>\t<tty>" lines; see the source for what is skipped.
    static TtyWindowMap parseTerminalMap(std::string_view output);

private:
    void finishMap(int status, const std::string& output, const std::string& errors, const std::function<void()>& done);
    void log(const QString& line) const;

    Services m_services;
    std::shared_ptr<const AppActivator> m_activator;
    std::unique_ptr<SerialQueue> m_queue;
    // Answers from the queue are posted to it, and dropped once the bridge is gone.
    std::unique_ptr<QObject> m_context;
    TtyWindowMap m_ttyWindow;
    bool m_mapping = false;
    double m_lastMap = 0;
    bool m_automationDenied = false;
    double m_deniedAt = 0;
    std::function<void(const QString&)> m_log;
};
