#pragma once

#include "foundation/ProviderID.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>

// The hour, provider and model that one bucket of token counts belongs to.
struct TokenKey {
    std::int64_t hour = 0; // whole hours since 1970-01-01 00:00 UTC
    ProviderID provider = ProviderID::codex;
    std::string model;

    bool operator==(const TokenKey&) const = default;
};

struct TokenKeyHash {
    std::size_t operator()(const TokenKey& key) const noexcept
    {
        std::size_t h = std::hash<std::int64_t>()(key.hour);
        h = h * 31 + static_cast<std::size_t>(key.provider);
        return h * 1000003 ^ std::hash<std::string>()(key.model);
    }
};

// Input, cached and output tokens. `cached` (read from the provider's prompt cache) is a part of `input`,
// as is what was written to the cache; neither is added to it again.
struct TokenCounts {
    std::int64_t input = 0;
    std::int64_t cached = 0;
    std::int64_t output = 0;

    bool operator==(const TokenCounts&) const = default;
    bool isEmpty() const { return input == 0 && cached == 0 && output == 0; }

    // Sums that leave the 64-bit range stay at its end instead of wrapping round.
    TokenCounts& operator+=(const TokenCounts& other)
    {
        input = saturatingAdd(input, other.input);
        cached = saturatingAdd(cached, other.cached);
        output = saturatingAdd(output, other.output);
        return *this;
    }
    friend TokenCounts operator+(TokenCounts a, const TokenCounts& b) { return a += b; }

    static std::int64_t saturatingAdd(std::int64_t a, std::int64_t b)
    {
        std::int64_t sum;
        if (!__builtin_add_overflow(a, b, &sum))
            return sum;
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
};

// What the last scan found for one provider.
struct TokenSourceStatus {
    ProviderID provider = ProviderID::codex;
    std::int64_t files = 0; // log files modified inside the window
    std::optional<double> newest; // seconds since 1970 of the latest counted record
    std::string path; // the log folder, the home folder written "~"

    bool operator==(const TokenSourceStatus&) const = default;
};

// Counts by hour, provider and model.
using TokenBuckets = std::unordered_map<TokenKey, TokenCounts, TokenKeyHash>;
