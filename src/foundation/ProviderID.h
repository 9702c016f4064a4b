#pragma once

#include <QString>
#include <array>
#include <functional>
#include <map>
#include <optional>

// The quota providers. Stored by raw value; new cases only ever join at the end.
enum class ProviderID {
    grok,
    codex,
    claude,
    gemini,
    copilot,
    cursor,
    qwen,
    kimi,
};

// What the provider detector found for one provider.
struct ProviderInstall {
    bool installed = false;
    // The executable found, or the desktop entry when only the application was found.
    std::optional<QString> path;

    bool operator==(const ProviderInstall&) const = default;
};

// The provider detector's answer: a provider it looks for and what it found. The quota readers own the
// detection; this is the shape in which the preferences take it.
using ProviderDetection = std::function<std::map<ProviderID, ProviderInstall>()>;

namespace ProviderIDs {

inline constexpr std::array<ProviderID, 8> allCases = {
    ProviderID::grok,
    ProviderID::codex,
    ProviderID::claude,
    ProviderID::gemini,
    ProviderID::copilot,
    ProviderID::cursor,
    ProviderID::qwen,
    ProviderID::kimi,
};

QString rawValue(ProviderID provider);
// The provider\'s own name in user texts ("没装 %@") and beside the usage readout; the same in every
// language, never parsed back.
QString displayName(ProviderID provider);
// Exact match on the raw value; anything else is nothing.
std::optional<ProviderID> fromRawValue(const QString& raw);

}
