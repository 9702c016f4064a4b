#pragma once

#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>

// "photos.json": which folder the photo wall shows and how it steps through it.
struct PhotosFile {
    static constexpr double minInterval = 3;
    static constexpr double maxInterval = 600;
    static constexpr double defaultInterval = 10;

    std::optional<QString> folder; // absolute path; absent until the user picks one
    double interval = defaultInterval; // seconds between two pictures
    bool shuffle = true;
    bool subfolders = false;

    bool operator==(const PhotosFile&) const = default;

    // The interval brought into 3…600 s; a value that is not a number counts as the default.
    static double clampInterval(double seconds);

    // "interval", "shuffle" and "subfolders" are required, "folder" optional (null reads as absent);
    // a key of another type fails the whole record. A hand-edited interval outside 3…600 s is clamped
    // here: the advance timer must never be armed with 0 or a negative period.
    static std::optional<PhotosFile> fromJson(const nlohmann::json& json);
    // "folder" is left out when absent.
    nlohmann::json toJson() const;
};
