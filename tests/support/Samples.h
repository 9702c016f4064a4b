#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

// The public agent samples beside the repository. Tests that read them skip when it is missing.
inline std::filesystem::path samplesDir()
{
    return TARNLIGHT_SAMPLES_DIR;
}

inline bool haveSamples(const std::string& sub)
{
    std::error_code ec;
    return std::filesystem::is_directory(samplesDir() / sub, ec);
}

}
