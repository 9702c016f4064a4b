#pragma once

#include <cstdint>
#include <vector>

// Everything the island would draw, as the animated numbers that move the picture and one hash of the
// discrete content. Two equal keys mean the same picture apart from animated widgets.
struct PaintKey {
    std::vector<double> values;
    std::int64_t content = 0;

    bool operator==(const PaintKey&) const = default;
};
