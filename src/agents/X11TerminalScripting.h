#pragma once

#include "agents/AppActivator.h"
#include "agents/TerminalScripting.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class TerminalWindowSource;
class WindowServer;

// The terminal operations on an X11 desktop, where terminals take no scripts. The tab of /dev/pts/N is
// the window of the process holding its master (its _NET_WM_PID), topmost first; a tab held by a tmux
// server is the window of the terminal showing one of the pane's clients. Selecting a tab activates its
// window. The list pairs each listed terminal window with the ttys its process holds, for processes
// with a single listed window only: one server process behind several windows (gnome-terminal-server)
// cannot say which tab is in which. A tmux pane is listed with the window all its session's clients
// show in. There is no iTerm2 here: its operation answers "not-running".
class X11TerminalScripting final : public TerminalScripting {
public:
    X11TerminalScripting(std::shared_ptr<const AppActivator> activator, std::shared_ptr<const WindowServer> server,
        std::shared_ptr<const TerminalWindowSource> terminals, std::string procRoot = "/proc");

    Result selectTab(const std::string& tty, const std::optional<TmuxTarget>& tmux) override;
    Result selectWindow(std::uint32_t window) override;
    Result selectITermSession(const std::string& tty) override;
    Result listTabs() override;

private:
    // The topmost window of the process holding the master of `tty`, through tmux's clients when a
    // tmux server holds it.
    std::optional<std::uint32_t> windowOfTty(const std::string& tty, const std::optional<TmuxTarget>& tmux) const;
    std::optional<std::uint32_t> windowOfHolder(int ptsIndex) const;
    // "<window id>\t<pane tty>" lines for the panes of this user's tmux servers, given the ttys already
    // mapped to windows.
    std::string tmuxPaneLines(const std::map<std::string, std::uint32_t>& ttyWindow) const;

    std::shared_ptr<const AppActivator> m_activator;
    std::shared_ptr<const WindowServer> m_server;
    std::shared_ptr<const TerminalWindowSource> m_terminals;
    std::string m_procRoot;
};
