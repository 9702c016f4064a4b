#pragma once

#include "foundation/Geometry.h"

#include <functional>
#include <optional>

// The limits the layout engine lays the open island out within, built by the island each frame.
struct LayoutEnv {
    double holeWidth = 0;
    // For a card of width w: the hole's distance from the card's left edge, the card placed as the open
    // island is placed.
    std::function<double(double)> holeLeft;
    double maxWidth = 0;
    SizeF collapsed;
    bool editing = false;
    double maxHeight = 0;
    // The dragged widget's width while a widget drag runs in the editor.
    std::optional<double> dragWidth;
    double bandTop = 0;
    double bandWidth = 0;
    double minWidth = 0;
};
