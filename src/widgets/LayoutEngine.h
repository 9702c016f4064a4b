#pragma once

#include "widgets/KindMap.h"
#include "widgets/LayoutEnv.h"
#include "widgets/LayoutModel.h"
#include "widgets/LayoutResult.h"

#include <concepts>
#include <optional>
#include <type_traits>

class TerminalsPlacer;
struct WidgetContext;

// Turns an arrangement into one island's geometry. Pure: it keeps nothing between calls, so the island
// runs it every frame and the editor on every candidate model of a drag. Main thread (it reads the
// widget registry).
//
// Coordinates are the open island's: origin at its top left, y down. One grid step is 48 points (a 40-point
// cell and an 8-point gap); the body is inset 22 points on both sides.
namespace LayoutEngine {

// A borrowed kind → span function: no allocation, valid for the call it is passed to.
class SpanOf {
public:
    template <typename F>
    requires(!std::same_as<std::remove_cvref_t<F>, SpanOf>) SpanOf(const F& function)
        : m_object(&function)
        , m_call([](const void* object, WidgetKind kind) { return (*static_cast<const F*>(object))(kind); })
    {
    }
    GridSpan operator()(WidgetKind kind) const { return m_call(m_object, kind); }

private:
    const void* m_object;
    GridSpan (*m_call)(const void*, WidgetKind);
};

struct Resolved {
    KindMap<GridPos> positions;
    // The row the terminals strip goes in, when the body shows the terminals widget as the strip.
    std::optional<int> terminalsRow;

    bool operator==(const Resolved&) const = default;
};

// Every grid-placed body kind's top-left cell on a grid `cols` wide. A kind that finds no room within
// 400 rows lands at column 0 of the row where the search stopped, without a collision test.
Resolved resolve(const LayoutModel& model, int cols, SpanOf span);

// `placer` lays out the terminals widget; without one the registry's terminals widget does.
LayoutResult compute(
    const LayoutModel& model, const LayoutEnv& env, const WidgetContext& ctx, TerminalsPlacer* placer = nullptr);

// The grid columns for a width: Int((width − 36) / 48), at least 4. A width that is not finite counts as 0.
int columns(double width);

// The model with every body widget fixed to the cell `resolve` gives it, the rows no widget covers
// squeezed out (the strip's row with them), and the old row marks dropped. Ears, body and sizes stay.
LayoutModel pinned(const LayoutModel& model, int cols, SpanOf span);

}
