/*
 * Reads and writes the photo wall's settings as JSON, refusing a malformed record whole but
 * pulling an out-of-range interval back into range.
 */
#include "widgets/photos/PhotosFile.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

double PhotosFile::clampInterval(double seconds)
{
    // NaN is caught first because std::clamp compares with <, which is false for NaN, and would
    // hand it back unchanged. Otherwise 0 gives 3 and 1000 gives 600.
    if (std::isnan(seconds))
        return defaultInterval;
    return std::clamp(seconds, minInterval, maxInterval);
}

std::optional<PhotosFile> PhotosFile::fromJson(const nlohmann::json& json)
{
    if (!json.is_object())
        return std::nullopt;
    auto interval = json.find("interval");
    auto shuffle = json.find("shuffle");
    auto subfolders = json.find("subfolders");
    if (interval == json.end() || !interval->is_number())
        return std::nullopt;
    if (shuffle == json.end() || !shuffle->is_boolean())
        return std::nullopt;
    if (subfolders == json.end() || !subfolders->is_boolean())
        return std::nullopt;
    PhotosFile file;
    file.interval = clampInterval(interval->get<double>());
    file.shuffle = shuffle->get<bool>();
    file.subfolders = subfolders->get<bool>();
    // Both a missing key and null leave the folder unset; whether the folder exists is not checked
    // here.
    if (auto folder = json.find("folder"); folder != json.end() && !folder->is_null()) {
        if (!folder->is_string())
            return std::nullopt;
        file.folder = QString::fromStdString(folder->get<std::string>());
    }
    return file;
}

nlohmann::json PhotosFile::toJson() const
{
    nlohmann::json json = nlohmann::json::object();
    if (folder)
        json["folder"] = folder->toStdString();
    json["interval"] = interval;
    json["shuffle"] = shuffle;
    json["subfolders"] = subfolders;
    return json;
}
