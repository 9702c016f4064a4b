#pragma once

#include <QString>
#include <array>
#include <optional>

// The cat's states; raw values are the case names.
enum class CatState {
    working,
    busy,
    waiting,
    fishing,
    music,
    sleeping,
    happy,
    error,
    eating,
    message,
    focusing,
};

namespace CatStates {

inline constexpr std::array<CatState, 11> allCases = {
    CatState::working,
    CatState::busy,
    CatState::waiting,
    CatState::fishing,
    CatState::music,
    CatState::sleeping,
    CatState::happy,
    CatState::error,
    CatState::eating,
    CatState::message,
    CatState::focusing,
};

inline QString rawValue(CatState state)
{
    static const char* const names[] = { "working", "busy", "waiting", "fishing", "music", "sleeping", "happy", "error",
        "eating", "message", "focusing" };
    return QString::fromLatin1(names[static_cast<int>(state)]);
}

// The state's short name in the interface language ("Working", "Slacking", …); made in CatMood.cpp.
QString title(CatState state);

inline std::optional<CatState> fromRawValue(const QString& raw)
{
    for (CatState state : allCases) {
        if (rawValue(state) == raw)
            return state;
    }
    return std::nullopt;
}

}
