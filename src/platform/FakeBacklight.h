#pragma once

#include "platform/Backlight.h"

#include <map>

// Displays held in memory; writes are recorded.
class FakeBacklight : public Backlight {
public:
    bool present = true;
    std::optional<std::uint32_t> builtin = 1;
    std::map<std::uint32_t, std::optional<float>> levels { { 1, 0.8f } };
    std::vector<std::pair<std::uint32_t, float>> writes;

    bool available() override { return present; }
    std::vector<std::uint32_t> displays() override
    {
        std::vector<std::uint32_t> ids;
        for (const auto& entry : levels)
            ids.push_back(entry.first);
        return ids;
    }
    std::optional<std::uint32_t> builtinDisplay() override { return builtin; }
    std::optional<float> level(std::uint32_t display) override
    {
        auto it = levels.find(display);
        return it == levels.end() ? std::nullopt : it->second;
    }
    void setLevel(std::uint32_t display, float value) override
    {
        writes.emplace_back(display, value);
        levels[display] = value;
    }
};
