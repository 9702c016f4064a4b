#include "platform/SysfsPowerSupplies.h"

#include "records/JsonFile.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <dirent.h>

namespace {

// A sysfs attribute is at most one page; anything larger was not written by the kernel.
constexpr std::size_t attributeCap = 4096;

std::string trimmed(const std::string& text)
{
    std::size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return {};
    std::size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

}

SysfsPowerSupplies::SysfsPowerSupplies(std::string root)
    : m_root(std::move(root))
{
}

const std::vector<std::string>& SysfsPowerSupplies::attributeNames()
{
    static const std::vector<std::string> names { "type", "scope", "present", "status", "online", "capacity",
        "energy_now", "energy_full", "charge_now", "charge_full", "power_now", "current_now", "time_to_empty_now",
        "time_to_full_now" };
    return names;
}

namespace {

// The supply's attributes from its "uevent" file, which the kernel fills from the same values as the
// attribute files: one read instead of one per attribute. Nothing when it is missing, unreadable (the
// kernel fails the whole file when one value cannot be read) or names no type.
std::optional<PowerSupply> fromUevent(const std::string& folder, const std::string& name)
{
    std::optional<std::string> text = readWholeFile(folder + "/uevent", 4 * attributeCap);
    if (!text)
        return std::nullopt;
    PowerSupply supply;
    supply.name = name;
    const auto& wanted = SysfsPowerSupplies::attributeNames();
    std::size_t at = 0;
    while (at < text->size()) {
        std::size_t end = text->find('\n', at);
        if (end == std::string::npos)
            end = text->size();
        std::string_view line(text->data() + at, end - at);
        at = end + 1;
        constexpr std::string_view prefix = "POWER_SUPPLY_";
        std::size_t equals = line.find('=');
        if (!line.starts_with(prefix) || equals == std::string_view::npos)
            continue;
        std::string attribute(line.substr(prefix.size(), equals - prefix.size()));
        std::transform(attribute.begin(), attribute.end(), attribute.begin(),
            [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (std::find(wanted.begin(), wanted.end(), attribute) != wanted.end())
            supply.attributes[attribute] = trimmed(std::string(line.substr(equals + 1)));
    }
    if (!supply.text("type"))
        return std::nullopt;
    // Adapters and ports matter only for whether they are online.
    if (supply.text("type") != std::optional<std::string>("Battery")) {
        for (auto it = supply.attributes.begin(); it != supply.attributes.end();)
            it = it->first == "type" || it->first == "online" ? std::next(it) : supply.attributes.erase(it);
    }
    return supply;
}

}

std::vector<PowerSupply> SysfsPowerSupplies::supplies()
{
    std::vector<PowerSupply> out;
    DIR* dir = ::opendir(m_root.c_str());
    if (!dir)
        return out;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(std::move(name));
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());

    for (const std::string& name : names) {
        std::string folder = m_root + "/" + name;
        if (auto supply = fromUevent(folder, name)) {
            out.push_back(std::move(*supply));
            continue;
        }
        // One listing tells which attributes the driver offers; asking for each by name would cost a
        // failed lookup for every one it lacks.
        DIR* supplyDir = ::opendir(folder.c_str());
        if (!supplyDir)
            continue;
        std::vector<std::string> offered;
        while (const dirent* entry = ::readdir(supplyDir))
            offered.emplace_back(entry->d_name);
        ::closedir(supplyDir);
        auto offers = [&offered](const std::string& attribute) {
            return std::find(offered.begin(), offered.end(), attribute) != offered.end();
        };
        PowerSupply supply;
        supply.name = name;
        auto read = [&](const std::string& attribute) {
            if (!offers(attribute))
                return;
            std::optional<std::string> text = readWholeFile(folder + "/" + attribute, attributeCap);
            supply.attributes[attribute] = text ? std::optional(trimmed(*text)) : std::nullopt;
        };
        read("type");
        // Adapters and ports matter only for whether they are online; batteries for everything.
        bool battery = supply.text("type") == std::optional<std::string>("Battery");
        for (const std::string& attribute : attributeNames()) {
            if (attribute != "type" && (battery || attribute == "online"))
                read(attribute);
        }
        out.push_back(std::move(supply));
    }
    return out;
}
