#include "settings/AppBundle.h"

#include <filesystem>
#include <system_error>

namespace {

std::string parentOf(const std::filesystem::path& path)
{
    // "/opt/t/" and "/opt/t" name the same folder.
    auto trimmed = path.has_filename() ? path : path.parent_path();
    return trimmed.parent_path().string();
}

}

AppBundle AppBundle::current()
{
    std::error_code error;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || exe.empty())
        return AppBundle("/usr");
    return AppBundle(parentOf(exe.parent_path()));
}

std::string AppBundle::projectDir() const
{
    return parentOf(m_prefix);
}
