#include "platform/SysfsPowerSupplies.h"

#include "records/JsonFile.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>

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
        // The class folder holds symbolic links to the devices; stat follows them.
        struct stat st { };
        if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            continue;
        PowerSupply supply;
        supply.name = name;
        for (const std::string& attribute : attributeNames()) {
            std::string path = folder + "/" + attribute;
            struct stat ast { };
            if (::lstat(path.c_str(), &ast) != 0)
                continue;
            std::optional<std::string> text = readWholeFile(path, attributeCap);
            supply.attributes[attribute] = text ? std::optional(trimmed(*text)) : std::nullopt;
        }
        out.push_back(std::move(supply));
    }
    return out;
}
