#pragma once

#include "platform/ChildProcess.h"

#include <cstdint>
#include <optional>
#include <string>

// A tmux pane as a session's host recorded it, already checked: "%" and digits, the socket absolute.
struct TmuxTarget {
    std::string pane;
    std::optional<std::string> socket;

    bool operator==(const TmuxTarget&) const = default;
};

// What the jumps ask of the plain terminal application and of iTerm2, one operation each. Every answer
// is (status, output, errors): status 0 with the operation's word as output on success; another status
// with a reason in errors on failure, which makes the jump fall back to activating the application.
// Blocking: worker queues only.
class TerminalScripting {
public:
    using Result = ChildProcess::Result;

    virtual ~TerminalScripting() = default;

    // Brings forward the tab running `tty`: "tab" when found; otherwise the terminal is activated and
    // the answer is "app". A tty held by a tmux server is looked up through the clients of `tmux`.
    virtual Result selectTab(const std::string& tty, const std::optional<TmuxTarget>& tmux) = 0;
    // Brings forward a terminal window by id: "window".
    virtual Result selectWindow(std::uint32_t window) = 0;
    // The iTerm2 session running `tty`: "session", or "app" after activating iTerm2.
    virtual Result selectITermSession(const std::string& tty) = 0;
    // One line per tab: the window id, a tab character, the tab's tty, a line feed.
    virtual Result listTabs() = 0;
};
