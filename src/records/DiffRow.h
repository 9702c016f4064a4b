#pragma once

#include <cstdint>
#include <optional>
#include <string>

// One line of a reconstructed diff.
struct DiffRow {
    std::optional<std::int64_t> line; // shown beside the row
    char sign = '+'; // '-' removed, '+' added
    std::string text; // at most 200 user-perceived characters

    bool operator==(const DiffRow&) const = default;
};
