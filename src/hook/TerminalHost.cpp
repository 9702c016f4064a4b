/*
 * Collects what the environment tells about the hosting terminal into one HostInfo. Variables are
 * copied over independently, so several terminals' values can be present at once and nothing here
 * picks between them; only TMUX is taken apart first.
 */
#include "hook/TerminalHost.h"

#include <string_view>

namespace {

// A variable that is found but empty stays an empty string, distinct from an absent one.
std::optional<std::string> variable(const Environment& env, const char* name)
{
    if (const std::string* value = lookup(env, name))
        return *value;
    return std::nullopt;
}

// TMUX is "socket,server-pid,session-index"; the socket is its first non-empty piece.
std::optional<std::string> tmuxSocket(const Environment& env)
{
    const std::string* value = lookup(env, "TMUX");
    if (!value)
        return std::nullopt;
    std::string_view rest = *value;
    while (!rest.empty()) {
        auto comma = rest.find(',');
        // Without a comma the count is npos, so the piece is the whole remainder. ",/tmp/s,12,0"
        // skips the empty first piece and gives "/tmp/s".
        std::string_view piece = rest.substr(0, comma);
        if (!piece.empty())
            return std::string(piece);
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    return std::nullopt;
}

}

HostInfo hostFromEnvironment(const Environment& env)
{
    HostInfo host;
    host.bundle = variable(env, "__CFBundleIdentifier");
    host.termProgram = variable(env, "TERM_PROGRAM");
    host.itermSession = variable(env, "ITERM_SESSION_ID");
    host.weztermPane = variable(env, "WEZTERM_PANE");
    host.kittyWindow = variable(env, "KITTY_WINDOW_ID");
    host.kittyListen = variable(env, "KITTY_LISTEN_ON");
    host.tmuxPane = variable(env, "TMUX_PANE");
    host.tmuxSocket = tmuxSocket(env);
    return host;
}
