#pragma once

#include <algorithm>
#include <cmath>

// How many columns of at least `minimum` points, `spacing` apart, fit in `width`; always at least one.
// The columns then share the width evenly, as a grid of adaptive columns stretches them.
inline int adaptiveColumns(double width, double minimum, double spacing)
{
    return std::max(1, int(std::floor((width + spacing) / (minimum + spacing))));
}
