#pragma once

#include "widgets/KindMap.h"
#include "widgets/WidgetKind.h"

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <vector>

struct WidgetContext;

// The user's arrangement of widgets: which kinds sit in each ear and in the body grid, their chosen
// sizes and stored cells. A value: copying it copies everything. Main thread.
//
// Kept by every operation here and by the decoder: a kind occurs at most once in left, right and body
// together; the ears hold only kinds whose widget fits an ear. An ear may list several kinds (a file can),
// but only the first shows.
struct LayoutModel {
    std::vector<WidgetKind> left;
    std::vector<WidgetKind> right;
    // Placement order of the body; kinds without a usable stored cell are placed in this order.
    std::vector<WidgetKind> body;
    // Kept for kinds that are not placed, so a widget placed again gets its last size back.
    KindMap<WidgetSize> sizes;
    // The stored top-left cell of a body kind.
    KindMap<GridPos> cells;
    // Body kinds that began a row in the older, row-based file form.
    std::set<WidgetKind> legacyRowStarts;

    bool operator==(const LayoutModel&) const = default;

    // The default arrangement: seven large widgets filling 16 columns and 8 rows.
    static const LayoutModel& standard();

    // Takes the kind out of the ears, the body, the cells and the row marks; its size stays.
    void remove(WidgetKind kind);
    // Puts the kind in the body (appended, without a cell) or alone in an ear; what the ear held before
    // goes to the end of the body. Does not ask whether the kind fits an ear.
    void claimEar(WidgetKind kind, Placement side);
    // Moves kinds that cannot sit in an ear to the body; true when an ear changed.
    bool normalizeEars();

    // The size the kind shows at: terminals is large (the panel) or wide (the strip); every other kind
    // its stored size when its widget offers it, else its default.
    WidgetSize size(WidgetKind kind) const;
    // The grid columns and rows of a body kind: (0, 0) for the strip, always even and at least 2 × 2
    // otherwise, and cut short where its stored cell runs into the strip's row or another stored widget.
    // `ctx` only goes on to the widget.
    GridSpan span(WidgetKind kind, const WidgetContext& ctx) const;
    // The span the kind's size asks for, before its stored cell's room cuts it.
    GridSpan askedSpan(WidgetKind kind, const WidgetContext& ctx) const;
    // Makes room for the kind's asked span at its stored cell: every other body kind whose stored area
    // meets that span, the strip's row among them, loses its cell, so the engine places it afresh.
    void clearRoomFor(WidgetKind kind, const WidgetContext& ctx);
    bool terminalsPanel() const;
    // Whether the kind is in the left ear, the right ear or the body.
    bool isPlaced(WidgetKind kind) const;

    // "layout.json": a tolerant reader (damaged members count as absent, bad entries are skipped) that
    // fails only when the top level is no object; and the writer of the current form.
    static std::optional<LayoutModel> fromJson(const nlohmann::json& json);
    nlohmann::json toJson() const;

private:
    GridSpan freeSpan(WidgetKind kind, GridPos origin, int wantCols, int wantRows) const;
};

namespace LayoutGrid {

// The engine gives up searching at this row; a stored cell beyond it is damage.
inline constexpr int searchLimit = 400;

// Rounded down to an even number, then raised to at least 2.
inline int evenAtLeastTwo(long long n)
{
    long long even = n - n % 2;
    if (n < 0 && n % 2 != 0)
        even -= 2;
    return even < 2 ? 2 : (even > (1 << 30) ? (1 << 30) : static_cast<int>(even));
}

}
