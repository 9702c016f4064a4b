#include "records/SessionState.h"

std::string_view text(SessionState state)
{
    switch (state) {
    case SessionState::idle:
        return "idle";
    case SessionState::running:
        return "running";
    case SessionState::waiting:
        return "waiting";
    case SessionState::done:
        return "done";
    case SessionState::error:
        return "error";
    }
    return "idle";
}

std::optional<SessionState> sessionStateFromText(std::string_view t)
{
    for (auto s :
        { SessionState::idle, SessionState::running, SessionState::waiting, SessionState::done, SessionState::error }) {
        if (text(s) == t)
            return s;
    }
    return std::nullopt;
}

int rank(SessionState state)
{
    switch (state) {
    case SessionState::idle:
        return 0;
    case SessionState::done:
        return 1;
    case SessionState::running:
        return 2;
    case SessionState::error:
        return 3;
    case SessionState::waiting:
        return 4;
    }
    return 0;
}
