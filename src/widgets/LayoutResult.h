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
    // The height the content takes.
    double height = 0;
    std::vector<BarPlace> bars;
    double maxScroll = 0;
    std::optional<ApprovalPlace> approval;
    std::optional<DetailPlace> detail;

    bool operator==(const TerminalsPlace&) const = default;
};

// What the layout engine gives the island for one model: the open island's size, each shown widget's
// frame (island coordinates: origin at the open island's top left, y down) and placement, where the
// notch hole falls, the resolved grid and what the editor may offer around it.
struct LayoutResult {
    double width = 0;
    // Never above the environment's maxHeight.
    double height = 0;
    std::map<WidgetKind, RectF> frames;
    std::map<WidgetKind, Placement> placements;
    // The empty ear drop areas the editor shows; zero when a widget fills the ear or it is too small.
    RectF leftEarSlot;
    RectF rightEarSlot;
    double holeLeft = 0;
    double holeRight = 0;
    // Drawn while editing an island whose body shows nothing.
    std::optional<RectF> emptyZone;
    std::optional<TerminalsPlace> terminals;
    // The height the content needs, before the editor's extra rows and the height cap.
    double contentHeight = 0;
    // The resolved top-left cell of every grid-placed body widget.
    std::map<WidgetKind, GridPos> positions;
    // The grid row of the terminals strip, when the body shows one.
    std::optional<int> terminalsRow;
    // The strip's height, or the terminals panel's frame height.
    double terminalsHeight = 0;
    double bodyTop = 0;
    int usedCols = 0;
    int usedRows = 0;
    int maxCols = 0;
    int editCols = 0;
    int editRows = 0;
    std::vector<WidgetKind> leftShown;
    std::vector<WidgetKind> rightShown;

    // The empty result: nothing placed.
    static LayoutResult none() { return {}; }

    bool operator==(const LayoutResult&) const = default;
};
