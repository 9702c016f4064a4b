#pragma once

#include "agents/TerminalTools.h"

#include <memory>
#include <string>

class InstalledApps;
class RunningApps;
class WindowControl;

// Brings a terminal or editor forward by bundle identifier: the topmost window of its running
// processes is activated; an application of the terminal tables that is not running is started from
// its desktop entry with gio. Blocking: worker queues only.
class AppActivator {
public:
    enum class Outcome {
        activated,
        launched,
        nothing, // running without a window, not running and not ours to start, or no way to start it
    };

    AppActivator(std::shared_ptr<const RunningApps> apps, std::shared_ptr<const InstalledApps> installed,
        std::shared_ptr<const WindowControl> windows, TerminalTools tools);

    Outcome activate(const std::string& bundle) const;

    const RunningApps& apps() const { return *m_apps; }
    const WindowControl& windows() const { return *m_windows; }
    const TerminalTools& tools() const { return m_tools; }

private:
    std::shared_ptr<const RunningApps> m_apps;
    std::shared_ptr<const InstalledApps> m_installed;
    std::shared_ptr<const WindowControl> m_windows;
    TerminalTools m_tools;
};
