#pragma once

#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

struct HostInfo;

// What the session rows ask of the terminal bridge: which application hosts a session, what it is
// called, and which Terminal.app window holds a tty. The bridge implements it; tests use a fake.
// Main thread.
class TerminalHosting {
public:
    // The bundle identifier of Terminal.app, whose sessions join their window's row.
    static constexpr const char* terminalBundle = "com.apple.Terminal";

    virtual ~TerminalHosting() = default;
    // The bundle identifier of the application that hosts a session, or nothing.
    virtual std::optional<std::string> bundle(const HostInfo& host) const = 0;
    // The host application's display name.
    virtual QString name(const HostInfo& host) const = 0;
    // The tty of a Terminal.app tab → the number of the window that holds it.
    virtual const std::map<std::string, std::uint32_t>& ttyWindow() const = 0;
};
