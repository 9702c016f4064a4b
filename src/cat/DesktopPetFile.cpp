/*
 * Turns the pet's settings into JSON and back, and maps each size to its stored word, height and
 * menu title. Reading is strict about the settings themselves but lenient about single positions,
 * so one bad place does not cost the user the rest. What toJson() writes must keep passing the
 * checks in fromJson().
 */
#include "cat/DesktopPetFile.h"

#include "foundation/L10n.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace DesktopPetSizes {

// These words are the stored format; renaming one makes files that hold the old word unreadable.
QString rawValue(DesktopPetSize size)
{
    switch (size) {
    case DesktopPetSize::small:
        return QStringLiteral("small");
    case DesktopPetSize::medium:
        return QStringLiteral("medium");
    case DesktopPetSize::large:
        return QStringLiteral("large");
    }
    return QStringLiteral("medium");
}

// Searches through rawValue(), so the two directions cannot disagree. The match is exact: "Small"
// gives nothing.
std::optional<DesktopPetSize> fromRawValue(const QString& raw)
{
    for (DesktopPetSize size : allCases) {
        if (rawValue(size) == raw)
            return size;
    }
    return std::nullopt;
}

double height(DesktopPetSize size)
{
    switch (size) {
    case DesktopPetSize::small:
        return 56;
    case DesktopPetSize::medium:
        return 84;
    case DesktopPetSize::large:
        return 120;
    }
    return 84;
}

QString title(DesktopPetSize size)
{
    switch (size) {
    case DesktopPetSize::small:
        return L(QStringLiteral("小"));
    case DesktopPetSize::medium:
        return L(QStringLiteral("中"));
    case DesktopPetSize::large:
        return L(QStringLiteral("大"));
    }
    return {};
}

}

std::optional<DesktopPetFile> DesktopPetFile::fromJson(const nlohmann::json& value)
{
    if (!value.is_object())
        return std::nullopt;
    auto enabled = value.find("enabled");
    auto size = value.find("size");
    auto clickThrough = value.find("clickThrough");
    auto positions = value.find("positions");
    // Types are tested before any get(), which throws on a mismatch.
    if (enabled == value.end() || !enabled->is_boolean() || size == value.end() || !size->is_string()
        || clickThrough == value.end() || !clickThrough->is_boolean() || positions == value.end()
        || !positions->is_object())
        return std::nullopt;
    DesktopPetFile file;
    file.enabled = enabled->get<bool>();
    file.clickThrough = clickThrough->get<bool>();
    std::optional<DesktopPetSize> word
        = DesktopPetSizes::fromRawValue(QString::fromStdString(size->get<std::string>()));
    if (!word)
        return std::nullopt;
    file.size = *word;
    for (const auto& [screen, entry] : positions->items()) {
        if (!entry.is_array() || entry.size() != 2 || !entry[0].is_number() || !entry[1].is_number())
            continue;
        const double x = entry[0].get<double>();
        const double y = entry[1].get<double>();
        if (!std::isfinite(x) || !std::isfinite(y))
            continue;
        file.positions[QString::fromStdString(screen)] = { x, y };
    }
    if (auto last = value.find("lastScreen"); last != value.end()) {
        // A missing key is fine, but one present with another type, null included, rejects the
        // whole file.
        if (!last->is_string())
            return std::nullopt;
        file.lastScreen = QString::fromStdString(last->get<std::string>());
    }
    return file;
}

nlohmann::json DesktopPetFile::toJson() const
{
    // Starts as an explicit object because a default json value is null, which fromJson() would
    // reject when no position is stored.
    nlohmann::json places = nlohmann::json::object();
    for (const auto& [screen, xy] : positions)
        places[screen.toStdString()] = { xy[0], xy[1] };
    nlohmann::json json { { "enabled", enabled }, { "size", DesktopPetSizes::rawValue(size).toStdString() },
        { "clickThrough", clickThrough }, { "positions", places } };
    // Left out when unset, since a null here would fail the next read.
    if (lastScreen)
        json["lastScreen"] = lastScreen->toStdString();
    return json;
}
