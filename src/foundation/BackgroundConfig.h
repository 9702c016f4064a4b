#pragma once

#include <QString>
#include <array>
#include <optional>

// Which backdrop the island shows.
enum class BackgroundKind {
    none,
    image,
    video,
};

namespace BackgroundKinds {

inline constexpr std::array<BackgroundKind, 3> allCases = {
    BackgroundKind::none,
    BackgroundKind::image,
    BackgroundKind::video,
};

QString rawValue(BackgroundKind kind);
std::optional<BackgroundKind> fromRawValue(const QString& raw);

}

// The island's backdrop picture or film. The picture's and the film's files are kept side by side,
// whichever kind is in use, so switching back does not need a new import.
struct BackgroundConfig {
    BackgroundKind kind = BackgroundKind::none;
    // File names inside the data folder's "background" folder.
    std::optional<QString> imageFile;
    std::optional<QString> videoFile;
    // The names the chosen files had, shown to the user.
    std::optional<QString> imageName;
    std::optional<QString> videoName;
    // How strongly the backdrop shows, 0.1 ... 1 when read.
    double strength = 0.45;
    // Blur radius of the backdrop, 0 ... 20 when read.
    double blur = 0;

    bool operator==(const BackgroundConfig&) const = default;
};
