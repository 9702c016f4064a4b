#pragma once

#include <optional>
#include <string_view>

// The state of an agent session, stored as its text.
enum class SessionState {
    idle,
    running,
    waiting,
    done,
    error,
};

std::string_view text(SessionState state);
std::optional<SessionState> sessionStateFromText(std::string_view text);

// Urgency: waiting, then error, running, done, idle. Picks the most urgent of several sessions.
int rank(SessionState state);
