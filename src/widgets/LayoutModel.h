#pragma once

#include "widgets/WidgetKind.h"

#include <map>
#include <set>
#include <vector>

// The user's arrangement of widgets: which kinds sit in each ear and in the body grid, their chosen
// sizes and stored cells. A value: copying it copies everything. The editing operations and the store
// that reads and writes "layout.json" belong to the layout code.
struct LayoutModel {
    std::vector<WidgetKind> left;
    std::vector<WidgetKind> right;
    // Placement order of the body; kinds without a usable stored cell are placed in this order.
    std::vector<WidgetKind> body;
    // Kept for kinds that are not placed, so a widget placed again gets its last size back.
    std::map<WidgetKind, WidgetSize> sizes;
    std::map<WidgetKind, GridPos> cells;
    // Body kinds that began a row in the older, row-based file form.
    std::set<WidgetKind> legacyRowStarts;

    bool operator==(const LayoutModel&) const = default;
};
