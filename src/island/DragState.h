#pragma once

#include "foundation/Geometry.h"
#include "island/Tween.h"
#include "widgets/LayoutModel.h"
#include "widgets/WidgetKind.h"

#include <QString>
#include <optional>

// Where a dragged widget would land: an ear beside the notch, a cell of the body grid, a grid row for
// the wide terminals strip, or new rows opened at a row.
struct DropTarget {
    enum class Case {
        ear,
        cell,
        terminals,
        insertRow,
    };

    Case kind = Case::cell;
    // `ear`: the side (left or right ear) and the widget's index in it, which dropping does not use.
    Placement side = Placement::leftEar;
    int index = 0;
    // `cell` and `insertRow` (whose column is always 0): the widget's top-left cell.
    GridPos pos;
    // `terminals`: the strip's grid row.
    int row = 0;

    static DropTarget ear(Placement side, int index) { return { .kind = Case::ear, .side = side, .index = index }; }
    static DropTarget cell(GridPos pos) { return { .kind = Case::cell, .pos = pos }; }
    static DropTarget terminals(int row) { return { .kind = Case::terminals, .row = row }; }
    static DropTarget insertRow(GridPos pos) { return { .kind = Case::insertRow, .pos = pos }; }

    // Equal when the case and its own values are equal; the unused fields play no part.
    bool operator==(const DropTarget& other) const;

    // "cell(4,2)", "insertRow(0,4)", "ear(rightEar,0)", "terminals(2)": the one form every log line uses.
    QString description() const;
};

// One widget drag of the layout editor, from the press to the drop. Points are in the island view's
// coordinates (y up).
struct DragState {
    WidgetKind kind = WidgetKind::usage;
    // Began on a palette tile: the widget is not placed yet.
    bool fromPalette = false;
    // Where the widget sat when pressed; nothing for palette drags.
    std::optional<Placement> origin;
    // Its index in the shown body when pressed; nothing for palette and ear widgets.
    std::optional<int> originIndex;
    PointF down;
    PointF pointer;
    // The grabbed point inside the widget in its own unscaled points, x from its left, y down from its top.
    PointF grab;
    // The widget's size while dragged.
    SizeF size;
    // The pointer has moved more than 3 points away from `down`.
    bool started = false;
    std::optional<DropTarget> target;
    // The scale the dragged widget is drawn at.
    Tween lift = Tween::resting(1);
    // The island rectangle at the press.
    RectF zone;
    // The stored model without the dragged widget, taken when the drag starts.
    std::optional<LayoutModel> base;
    // The island width when the drag starts: the grid keeps its column count while the drag lasts.
    std::optional<double> width;
};
