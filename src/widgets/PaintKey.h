#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Everything the island would draw, as the animated numbers that move the picture and one hash of the
// discrete content. Two equal keys mean the same picture apart from animated widgets.
struct PaintKey {
    std::vector<double> values;
    std::int64_t content = 0;

    // The content's inputs by named group, each with a hash of its own, and where each named run of
    // `values` begins: they say which input moved, and take no part in the comparison (equal content
    // holds equal groups). Names are static strings.
    struct Group {
        const char* name = "";
        std::int64_t hash = 0;
    };
    std::vector<Group> groups;
    struct Run {
        const char* name = "";
        std::size_t start = 0;
    };
    std::vector<Run> valueRuns;

    bool operator==(const PaintKey& other) const { return values == other.values && content == other.content; }
};
