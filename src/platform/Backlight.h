#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// Display brightness. Display ids are 1 and up; a backlight that is not there at all (no such facility
// on this machine) reports itself unavailable, and every call then does nothing.
class Backlight {
public:
    virtual ~Backlight() = default;

    virtual bool available() = 0;
    virtual std::vector<std::uint32_t> displays() = 0;
    // The built-in display's id, or nothing.
    virtual std::optional<std::uint32_t> builtinDisplay() = 0;
    // 0…1; nothing when it cannot be read.
    virtual std::optional<float> level(std::uint32_t display) = 0;
    // Never waits; failures are ignored.
    virtual void setLevel(std::uint32_t display, float value) = 0;
};
