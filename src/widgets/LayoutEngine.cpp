#include "widgets/LayoutEngine.h"

#include "widgets/IslandWidget.h"
#include "widgets/TerminalsPlacer.h"
#include "widgets/WidgetContext.h"
#include "widgets/WidgetRegistry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

constexpr int searchLimit = LayoutGrid::searchLimit;
constexpr int pitch = 48;
constexpr double inset = 22;
constexpr std::size_t kindCount = WidgetKinds::allCases.size();

std::size_t index(WidgetKind kind)
{
    return static_cast<std::size_t>(kind);
}

bool contains(const std::vector<WidgetKind>& list, WidgetKind kind)
{
    return std::find(list.begin(), list.end(), kind) != list.end();
}

// Int(…) of a width-derived count: truncated toward zero, a value that is not finite taken as 0, and
// held within a range no screen reaches so the conversion never overflows.
int truncated(double value)
{
    if (!std::isfinite(value))
        return 0;
    return static_cast<int>(std::clamp(value, -1e6, 1e6));
}

double finiteOrZero(double value)
{
    return std::isfinite(value) ? value : 0;
}

int clampToInt(long long value)
{
    return static_cast<int>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

// The occupied cells of one resolve: a bitset over the columns and rows the search can reach, plus the
// few rectangles that reach beyond it (stored cells far down). Lives on the stack; nothing allocates.
class Occupied {
public:
    Occupied() { std::memset(m_bits, 0, sizeof m_bits); }

    void mark(long long col, long long row, long long cols, long long rows) { apply(col, row, cols, rows, true); }
    void unmark(long long col, long long row, long long cols, long long rows) { apply(col, row, cols, rows, false); }

    bool isFree(long long col, long long row, long long cols, long long rows) const
    {
        if (cols <= 0 || rows <= 0)
            return true;
        for (int i = 0; i < m_outsideCount; ++i) {
            const Area& a = m_outside[i];
            if (col < a.col + a.cols && a.col < col + cols && row < a.row + a.rows && a.row < row + rows)
                return false;
        }
        long long r0 = std::max(row, 0LL);
        long long r1 = std::min(row + rows, static_cast<long long>(gridRows));
        for (long long r = r0; r < r1; ++r) {
            for (int w = 0; w < words; ++w) {
                if (m_bits[r][w] & mask(w, col, col + cols))
                    return false;
            }
        }
        return true;
    }

private:
    static constexpr int words = 4;
    static constexpr int gridCols = 64 * words;
    static constexpr int gridRows = searchLimit + 16;

    struct Area {
        long long col = 0;
        long long row = 0;
        long long cols = 0;
        long long rows = 0;
    };

    static std::uint64_t mask(int word, long long from, long long to)
    {
        long long lo = std::max(from, 64LL * word);
        long long hi = std::min(to, 64LL * word + 64);
        if (lo >= hi)
            return 0;
        int a = static_cast<int>(lo - 64LL * word);
        int n = static_cast<int>(hi - lo);
        std::uint64_t bits = n == 64 ? ~std::uint64_t(0) : ((std::uint64_t(1) << n) - 1);
        return bits << a;
    }

    void apply(long long col, long long row, long long cols, long long rows, bool on)
    {
        if (cols <= 0 || rows <= 0)
            return;
        if (col < 0 || row < 0 || col + cols > gridCols || row + rows > gridRows) {
            Area area { col, row, cols, rows };
            if (on) {
                if (m_outsideCount < static_cast<int>(m_outside.size()))
                    m_outside[m_outsideCount++] = area;
            } else {
                for (int i = 0; i < m_outsideCount; ++i) {
                    const Area& a = m_outside[i];
                    if (a.col == col && a.row == row && a.cols == cols && a.rows == rows) {
                        m_outside[i] = m_outside[--m_outsideCount];
                        break;
                    }
                }
            }
        }
        long long r0 = std::max(row, 0LL);
        long long r1 = std::min(row + rows, static_cast<long long>(gridRows));
        for (long long r = r0; r < r1; ++r) {
            for (int w = 0; w < words; ++w) {
                std::uint64_t m = mask(w, col, col + cols);
                m_bits[r][w] = on ? (m_bits[r][w] | m) : (m_bits[r][w] & ~m);
            }
        }
    }

    std::uint64_t m_bits[gridRows][words];
    // Every placement and every lift adds at most one.
    std::array<Area, 2 * kindCount + 2> m_outside {};
    int m_outsideCount = 0;
};

TerminalsPlace placeTerminals(TerminalsPlacer* placer, double width, double limit, const WidgetContext& ctx)
{
    if (!placer)
        placer = dynamic_cast<TerminalsPlacer*>(&WidgetRegistry::terminals());
    if (placer)
        return placer->place(width, limit, ctx);
    // Until the agent-session code installs its widget, the plain widget's content height stands in.
    TerminalsPlace place;
    double h = WidgetRegistry::terminals().bodyHeight(width, limit, ctx);
    place.height = std::isfinite(h) ? std::max(h, 0.0) : 0;
    return place;
}

} // namespace

namespace LayoutEngine {

int columns(double width)
{
    return std::max(4, truncated((finiteOrZero(width) - 44 + 8) / pitch));
}

Resolved resolve(const LayoutModel& model, int cols, SpanOf spanOf)
{
    Resolved out;
    std::array<GridSpan, kindCount> spans {};
    std::array<bool, kindCount> wide {};
    for (WidgetKind kind : model.body) {
        spans[index(kind)] = spanOf(kind);
        wide[index(kind)] = model.size(kind) == WidgetSize::wide;
    }
    auto span = [&](WidgetKind kind) { return spans[index(kind)]; };
    auto placeable = [&](WidgetKind kind) { return !wide[index(kind)]; };

    long long searchWidth = std::min(cols, 16);
    for (WidgetKind kind : model.body) {
        if (const GridPos* cell = model.cells.get(kind); cell && placeable(kind))
            searchWidth = std::max(searchWidth, std::min<long long>(cell->col + 0LL + span(kind).cols, cols));
    }
    const bool stripKind = contains(model.body, WidgetKind::terminals) && wide[index(WidgetKind::terminals)];

    Occupied occupied;
    auto mark = [&](GridPos pos, GridSpan s) { occupied.mark(pos.col, pos.row, s.cols, s.rows); };
    auto fits = [&](long long col, long long row, GridSpan s) {
        if (col < 0 || row < 0 || col + s.cols > cols)
            return false;
        return occupied.isFree(col, row, s.cols, s.rows);
    };
    // Two columns and two rows at a time, so new widgets land on even columns and keep the parity of
    // the starting row.
    auto firstFree = [&](long long col0, long long row0, GridSpan s) -> GridPos {
        long long row = std::max(0LL, row0);
        long long col = 0;
        if (searchWidth < col0 + s.cols) {
            row += 2;
            if (row >= searchLimit)
                return { 0, clampToInt(row) };
        } else {
            if (row0 >= searchLimit)
                return { 0, clampToInt(row) };
            col = std::max(0LL, std::min(searchWidth - s.cols, col0));
            col -= col % 2;
        }
        for (;;) {
            for (long long x = col; x + s.cols <= searchWidth; x += 2) {
                if (x + s.cols <= cols && occupied.isFree(x, row, s.cols, s.rows))
                    return { clampToInt(x), clampToInt(row) };
            }
            row += 2;
            col = 0;
            if (row >= searchLimit)
                return { 0, clampToInt(row) };
        }
    };

    bool cellMode = false;
    for (WidgetKind kind : model.body)
        cellMode = cellMode || (placeable(kind) && model.cells.contains(kind));

    long long strip = 0;
    if (cellMode) {
        for (WidgetKind kind : model.body) {
            const GridPos* cell = model.cells.get(kind);
            if (!cell || !placeable(kind))
                continue;
            GridSpan s = span(kind);
            long long col = std::max(0LL, std::min<long long>(cell->col, cols - s.cols));
            GridPos pos
                = fits(col, cell->row, s) ? GridPos { clampToInt(col), cell->row } : firstFree(col, cell->row, s);
            mark(pos, s);
            out.positions.set(kind, pos);
        }
        for (WidgetKind kind : model.body) {
            if (!placeable(kind) || out.positions.contains(kind))
                continue;
            GridPos pos = firstFree(0, 0, span(kind));
            mark(pos, span(kind));
            out.positions.set(kind, pos);
        }
        if (stripKind) {
            long long bottom = 0;
            long long storedBottom = 0;
            for (auto [kind, pos] : out.positions)
                bottom = std::max(bottom, pos.row + 0LL + span(kind).rows);
            for (WidgetKind kind : model.body) {
                if (const GridPos* cell = model.cells.get(kind); cell && placeable(kind))
                    storedBottom = std::max(storedBottom, cell->row + 0LL + span(kind).rows);
            }
            strip = bottom;
            // The strip keeps its stored place between rows.
            if (const GridPos* cell = model.cells.get(WidgetKind::terminals); cell && cell->row < storedBottom)
                strip = cell->row;
        }
    } else if (!model.body.empty()) {
        // Flow: layouts without any stored cell, old files with their row marks among them.
        long long x = 0;
        long long rowTop = 0;
        long long rowHeight = 0;
        for (WidgetKind kind : model.body) {
            if (kind == WidgetKind::terminals && stripKind) {
                if (x > 0) {
                    rowTop += rowHeight;
                    rowHeight = 0;
                    x = 0;
                }
                strip = rowTop;
                continue;
            }
            if (!placeable(kind))
                continue;
            GridSpan s = span(kind);
            if (x > 0 && (x + s.cols > searchWidth || model.legacyRowStarts.contains(kind))) {
                rowTop += rowHeight;
                rowHeight = 0;
                x = 0;
            }
            GridPos pos { clampToInt(x), clampToInt(rowTop) };
            mark(pos, s);
            out.positions.set(kind, pos);
            x += s.cols;
            rowHeight = std::max<long long>(rowHeight, s.rows);
        }
    }

    if (stripKind) {
        for (WidgetKind kind : model.body) {
            const GridPos* pos = out.positions.get(kind);
            if (!pos || !placeable(kind))
                continue;
            GridSpan s = span(kind);
            if (pos->row < strip && strip < pos->row + 0LL + s.rows) {
                GridPos from = *pos;
                occupied.unmark(from.col, from.row, s.cols, s.rows);
                GridPos lifted = firstFree(from.col, strip, s);
                mark(lifted, s);
                out.positions.set(kind, lifted);
            }
        }
        long long bottom = 0;
        for (auto [kind, pos] : out.positions)
            bottom = std::max(bottom, pos.row + 0LL + span(kind).rows);
        out.terminalsRow = clampToInt(std::max(0LL, std::min(strip, bottom)));
    }
    return out;
}

LayoutResult compute(const LayoutModel& model, const LayoutEnv& env, const WidgetContext& ctx, TerminalsPlacer* placer)
{
    // 1. While an approval is pending the panel falls back to the strip, which carries the card.
    const LayoutModel* m = &model;
    std::optional<LayoutModel> working;
    if (model.terminalsPanel() && ctx.terminals.approval) {
        working = model;
        working->sizes.erase(WidgetKind::terminals);
        m = &*working;
    }

    // 2. Columns. Widths that are not finite count as 0.
    const double maxWidth = finiteOrZero(env.maxWidth);
    int maxCols = truncated((maxWidth - 44 + 8) / pitch);
    if (maxCols < 5)
        maxCols = 4;
    std::optional<double> dragWidth;
    if (env.dragWidth) {
        dragWidth = finiteOrZero(*env.dragWidth);
        maxCols = std::max(std::min(truncated((*dragWidth - 44 + 8) / pitch), maxCols), 2);
    }

    // 3–4. Body top and cells.
    const double bodyTop = std::max(ctx.safeTop + 10, env.bandTop);
    std::array<GridSpan, kindCount> spans {};
    for (WidgetKind kind : m->body)
        spans[index(kind)] = m->span(kind, ctx);
    auto span = [&](WidgetKind kind) { return spans[index(kind)]; };
    Resolved grid = resolve(*m, maxCols, span);

    // 5. The strip shows while there is something to show in it, or room is being arranged.
    const bool showStrip = contains(m->body, WidgetKind::terminals) && !m->terminalsPanel()
        && (env.editing || ctx.editing || ctx.terminals.count > 0 || ctx.terminals.approval.has_value());

    // 6. Extent.
    long long usedCols = 0;
    long long usedRows = 0;
    for (auto [kind, pos] : grid.positions) {
        usedCols = std::max(usedCols, pos.col + 0LL + span(kind).cols);
        usedRows = std::max(usedRows, pos.row + 0LL + span(kind).rows);
    }

    // 7–10. Width.
    double gridW = usedCols > 0 ? double(pitch) * usedCols - 8 + 44 : 0;
    if (showStrip)
        gridW = std::max(520.0, gridW);
    const bool anyKind = !model.left.empty() || !model.right.empty() || !model.body.empty();
    double w = 0;
    if (anyKind || env.editing)
        w = std::max({ 360.0, gridW, env.bandWidth, env.minWidth });
    else
        w = env.collapsed.width;
    if (env.editing) {
        long long e = std::min<long long>(usedCols + 4, maxCols);
        w = std::max({ w, 520.0, double(pitch) * e - 8 + 44 });
        if (dragWidth)
            w = std::max(0.0, *dragWidth);
    }

    LayoutResult r;
    r.width = std::min(maxWidth, w);
    const double inner = r.width - 44;
    const double editColsF = (inner + 8) / pitch;

    // 11. Hole.
    r.holeLeft = env.holeLeft ? env.holeLeft(r.width) : 0;
    r.holeRight = env.holeWidth + r.holeLeft;

    // 12–13. Ears: one widget each, shown only where at least 36 points are free.
    auto ear = [&](const std::vector<WidgetKind>& list, RectF area, Placement placement, std::vector<WidgetKind>& shown,
                   RectF& slot) {
        auto kind
            = std::find_if(list.begin(), list.end(), [](WidgetKind k) { return WidgetRegistry::fields(k).fitsEar; });
        if (kind != list.end() && area.width >= 36) {
            r.frames[*kind] = area;
            r.placements[*kind] = placement;
            shown = { *kind };
            slot = {};
            return;
        }
        shown.clear();
        slot = area.width > 20 && area.height > 8 ? RectF(area.x + 2, area.y + 3, area.width - 4, area.height - 6)
                                                  : RectF {};
    };
    ear(model.left, RectF(8, 0, std::max(0.0, r.holeLeft - 6 - 8), ctx.menuBar), Placement::leftEar, r.leftShown,
        r.leftEarSlot);
    const double rightX = r.holeRight + 6;
    ear(model.right, RectF(rightX, 0, std::max(0.0, r.width - 8 - rightX), ctx.menuBar), Placement::rightEar,
        r.rightShown, r.rightEarSlot);

    // 14. The terminals strip, between grid rows.
    std::optional<double> stripHeight;
    const long long T = grid.terminalsRow.value_or(0);
    if (showStrip && grid.terminalsRow) {
        double y = double(pitch) * T + bodyTop;
        long long rowsBelow = std::max(0LL, usedRows - T);
        double limit = env.maxHeight - y - 18 - double(pitch) * rowsBelow;
        TerminalsPlace place = placeTerminals(placer, inner, limit, ctx);
        stripHeight = place.height;
        r.frames[WidgetKind::terminals] = RectF(inset, y, inner, place.height);
        r.placements[WidgetKind::terminals] = Placement::body;
        r.terminals = std::move(place);
        r.terminalsRow = grid.terminalsRow;
        r.terminalsHeight = *stripHeight;
    }

    // 15. Body frames, in body order.
    for (WidgetKind kind : m->body) {
        const GridPos* pos = grid.positions.get(kind);
        if (!pos)
            continue;
        GridSpan s = span(kind);
        double y = double(pitch) * pos->row + bodyTop;
        if (stripHeight && pos->row >= T)
            y += *stripHeight + 8;
        RectF frame(inset + double(pitch) * pos->col, y, std::max(0.0, double(pitch) * s.cols - 8),
            std::max(0.0, double(pitch) * s.rows - 8));
        r.frames[kind] = frame;
        r.placements[kind] = Placement::body;
        if (kind == WidgetKind::terminals) {
            r.terminals = placeTerminals(placer, frame.width, frame.height, ctx);
            r.terminalsHeight = frame.height;
        }
    }

    // 16. Content height.
    std::optional<double> bodyBottom;
    for (const auto& [kind, placement] : r.placements) {
        if (placement == Placement::body)
            bodyBottom = std::max(bodyBottom.value_or(r.frames[kind].maxY()), r.frames[kind].maxY());
    }
    if (bodyBottom) {
        r.contentHeight = std::ceil(*bodyBottom + 18);
    } else if (env.editing) {
        r.contentHeight = std::ceil(88 + bodyTop + 18);
        r.emptyZone = RectF(inset, bodyTop, inner, 88);
    } else if (model.left.empty() && model.right.empty()) {
        r.contentHeight = env.collapsed.height;
    } else {
        r.contentHeight = env.bandTop > 0 ? std::ceil(env.bandTop) : std::ceil(ctx.menuBar + 8);
    }

    // 17. The editor's extra rows, when they fit under the cap.
    long long rows = grid.terminalsRow ? std::max(T, usedRows) : std::max(0LL, usedRows);
    double height = r.contentHeight;
    long long editRows = rows;
    if (env.editing) {
        if (r.emptyZone) {
            editRows = 2;
        } else {
            double y = bodyTop + double(pitch) * rows;
            if (stripHeight && rows >= T)
                y += *stripHeight + 8;
            if (y + 88 + 18 <= env.maxHeight) {
                editRows = rows + 2;
                height = std::max(r.contentHeight, std::ceil(y + 106));
            }
        }
    }

    // 18–19.
    r.editCols = std::max(0, std::min(maxCols, truncated(editColsF)));
    r.height = std::min(height, env.maxHeight);
    r.bodyTop = bodyTop;
    r.usedCols = clampToInt(usedCols);
    r.usedRows = clampToInt(usedRows);
    r.maxCols = maxCols;
    r.editRows = clampToInt(editRows);
    for (auto [kind, pos] : grid.positions)
        r.positions[kind] = pos;
    return r;
}

LayoutModel pinned(const LayoutModel& model, int cols, SpanOf span)
{
    Resolved grid = resolve(model, cols, span);

    // The rows each widget covers, merged, so a row's drop is the count of uncovered rows above it.
    struct Rows {
        long long from = 0;
        long long to = 0;
    };
    std::array<Rows, kindCount> covered {};
    std::size_t n = 0;
    for (auto [kind, pos] : grid.positions) {
        long long rows = span(kind).rows;
        if (rows > 0)
            covered[n++] = { pos.row, pos.row + rows };
    }
    std::sort(covered.begin(), covered.begin() + n, [](Rows a, Rows b) { return a.from < b.from; });
    auto uncoveredAbove = [&](long long row) {
        long long coveredRows = 0;
        long long reach = 0;
        for (std::size_t i = 0; i < n; ++i) {
            long long from = std::max(covered[i].from, reach);
            long long to = std::min(covered[i].to, row);
            if (to > from)
                coveredRows += to - from;
            reach = std::max(reach, covered[i].to);
        }
        return std::max(0LL, row) - coveredRows;
    };

    LayoutModel out = model;
    out.cells.clear();
    for (auto [kind, pos] : grid.positions)
        out.cells.set(kind, GridPos { pos.col, clampToInt(pos.row - uncoveredAbove(pos.row)) });
    if (grid.terminalsRow && contains(model.body, WidgetKind::terminals))
        out.cells.set(
            WidgetKind::terminals, GridPos { 0, clampToInt(*grid.terminalsRow - uncoveredAbove(*grid.terminalsRow)) });
    out.legacyRowStarts.clear();
    return out;
}

}
