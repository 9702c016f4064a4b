#pragma once

#include <QString>
#include <array>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

// The desktop pet's sizes, stored as their words.
enum class DesktopPetSize { small, medium, large };

namespace DesktopPetSizes {

inline constexpr std::array<DesktopPetSize, 3> allCases
    = { DesktopPetSize::small, DesktopPetSize::medium, DesktopPetSize::large };

QString rawValue(DesktopPetSize size);
std::optional<DesktopPetSize> fromRawValue(const QString& raw);
// The cat's height in points: 56, 84 and 120.
double height(DesktopPetSize size);
// The menu's title, in the interface language.
QString title(DesktopPetSize size);

}

// "desktoppet.json" in the widgets folder: whether the pet is wanted, its size, click-through, and where it
// was left on each screen. Every key but "lastScreen" is required; a size that is not one of the words
// fails the whole file. A position entry counts only when it holds exactly two finite numbers; others are
// dropped on reading.
struct DesktopPetFile {
    bool enabled = false;
    DesktopPetSize size = DesktopPetSize::medium;
    bool clickThrough = false;
    // Screen identifier → the panel's bottom-left corner relative to the bottom-left corner of that
    // screen's full frame, in points, y up.
    std::map<QString, std::array<double, 2>> positions;
    std::optional<QString> lastScreen;

    static std::optional<DesktopPetFile> fromJson(const nlohmann::json& value);
    nlohmann::json toJson() const;

    bool operator==(const DesktopPetFile&) const = default;
};
