#pragma once

#include "foundation/AgentKind.h"
#include "foundation/Geometry.h"

#include <QString>
#include <optional>

// The geometry and texts of one session row, in the terminals widget's coordinates (y down, x = 0 at
// the widget's left content edge). Computed afresh each frame by the row layout; drawing and hit tests
// read it from the laid-out widget.
struct RowLayout {
    // 48 for a two-line row, 32 for a one-line row.
    double height = 0;
    // The row's background plate and hit area.
    RectF plate;
    // Vertical middles of the first line and of the step line (none for a one-line row).
    double line1 = 0;
    std::optional<double> line2;
    QString symbol;
    AgentKind agent = AgentKind::terminal;
    QString project;
    // The project text is cut with an ellipsis to this width when drawn.
    double projectW = 0;
    QString pill;
    RectF pillFrame;
    bool pillIdle = false;
    // Right-end items: a text emptied (or a context of none) means the item is not shown, and its x
    // then stays 0.
    QString elapsed;
    double elapsedX = 0;
    bool elapsedLive = false;
    QString addLabel;
    QString delLabel;
    double diffX = 0;
    std::optional<int> context;
    double contextX = 0;
    QString host;
    RectF hostFrame;
    QString step;
    QString stepSymbol;
    bool stepError = false;
    // Vertical middle of the row's button slot.
    double buttonMid = 0;

    bool operator==(const RowLayout&) const = default;
};
