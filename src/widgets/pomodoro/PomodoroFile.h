#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>

// The focus lengths the user picks from; `custom` takes the record's own minutes.
enum class PomodoroPreset { focus, study, reading, exercise, writing, custom };

namespace PomodoroPresets {

// Declaration order: the widget's chip cycles through it, the settings page lays its chips out in it.
inline constexpr std::array<PomodoroPreset, 6> allCases = {
    PomodoroPreset::focus,
    PomodoroPreset::study,
    PomodoroPreset::reading,
    PomodoroPreset::exercise,
    PomodoroPreset::writing,
    PomodoroPreset::custom,
};

QString rawValue(PomodoroPreset preset);
std::optional<PomodoroPreset> fromRawValue(const QString& raw);
// In the interface language, looked up on every call.
QString title(PomodoroPreset preset);
// The fixed focus length; nothing for `custom`.
std::optional<int> minutes(PomodoroPreset preset);
// Its position in allCases.
int index(PomodoroPreset preset);

}

enum class PomodoroPhase { idle, focus, shortBreak, longBreak };

namespace PomodoroPhases {

QString rawValue(PomodoroPhase phase);
std::optional<PomodoroPhase> fromRawValue(const QString& raw);
inline bool isBreak(PomodoroPhase phase)
{
    return phase == PomodoroPhase::shortBreak || phase == PomodoroPhase::longBreak;
}

}

// The timer's whole state, as "pomodoro.json" holds it: the settings, the block under way and the
// counts. Every key but "endAt" and "remaining" is required; a key of the wrong type, or a preset or
// phase that is not one of the raw values, fails the whole file. Loading clamps nothing.
struct PomodoroFile {
    PomodoroPreset preset = PomodoroPreset::focus;
    std::int32_t customMinutes = 25;
    std::int32_t shortBreak = 5;
    std::int32_t longBreak = 15;
    std::int32_t longEvery = 4;
    bool autoBreak = true;
    bool autoFocus = false;
    PomodoroPhase phase = PomodoroPhase::idle;
    // Wall time in seconds since 1970 at which the running block ends; present exactly while one runs.
    // The file holds it as seconds since 2001-01-01 UTC.
    std::optional<double> endAt;
    // Seconds left of a paused block.
    std::optional<double> remaining;
    // Seconds, as the current (or last) block was begun.
    double blockLength = 0;
    std::int32_t round = 0;
    // Local date "yyyy-MM-dd" that `today` and `todayMinutes` belong to.
    QString day;
    std::int32_t today = 0;
    std::int32_t todayMinutes = 0;
    std::int32_t total = 0;
    std::int32_t totalMinutes = 0;

    bool operator==(const PomodoroFile&) const = default;

    static std::optional<PomodoroFile> fromJson(const nlohmann::json& json);
    nlohmann::json toJson() const;
};
