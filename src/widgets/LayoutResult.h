#pragma once

#include "foundation/Geometry.h"
#include "widgets/WidgetKind.h"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

// The places the terminals widget's layout computes. Rectangles are widget-local (origin at the
// widget's top left, y down). The layout fills them; drawing and hit tests read them.

// One laid-out session row.
struct BarPlace {
    std::uint32_t id = 0;
    RectF hit;
    bool visible = false;
    std::optional<double> lightX;
    double titleBaseline = 0;

    bool operator==(const BarPlace&) const = default;
};

// The approval card at the top of the widget.
struct ApprovalPlace {
    RectF card;
    double maxDiffScroll = 0;

    bool operator==(const ApprovalPlace&) const = default;
};

// A session's detail page inside the widget.
struct DetailPlace {
    RectF page;
    double maxScroll = 0;

    bool operator==(const DetailPlace&) const = default;
};

struct TerminalsPlace {
    std::vector<BarPlace> bars;
    double maxScroll = 0;
    std::optional<ApprovalPlace> approval;
    std::optional<DetailPlace> detail;

    bool operator==(const TerminalsPlace&) const = default;
};

// What the layout engine gives the island: the open island's size, each placed widget's frame (top-left
// origin in the open island) and placement, where the notch hole falls, and the terminals widget's place.
struct LayoutResult {
    double width = 0;
    double height = 0;
    std::map<WidgetKind, RectF> frames;
    std::map<WidgetKind, Placement> placements;
    double holeLeft = 0;
    double holeRight = 0;
    std::optional<TerminalsPlace> terminals;
    std::vector<WidgetKind> leftShown;
    std::vector<WidgetKind> rightShown;
    double bodyTop = 0;
    double terminalsHeight = 0;
    // The grid row of the terminals strip, when the body has one.
    std::optional<int> terminalsRow;

    // The empty result: nothing placed.
    static LayoutResult none() { return {}; }

    bool operator==(const LayoutResult&) const = default;
};
