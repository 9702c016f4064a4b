#pragma once

#include "foundation/Geometry.h"
#include "widgets/WidgetKind.h"

#include <QString>
#include <functional>

// One in-island text edit a widget asks for: a real text field laid exactly over an area of the widget.
struct WidgetEditorRequest {
    WidgetKind kind = WidgetKind::todo;
    // The text area in widget-local points (origin top left, y down).
    RectF local;
    QString text;
    QString placeholder;
    // The hint shown instead where a single-line field is too narrow for the placeholder; where it does
    // not fit either, the field shows no hint. None leaves the placeholder as it is.
    QString shortPlaceholder;
    // Several lines, Return inserts a line break; otherwise Return submits.
    bool multiline = false;
    double fontSize = 13;
    // After every change of the text.
    std::function<void(const QString&)> onChange;
    // Once, when the edit ends: the final text and whether it was submitted.
    std::function<void(const QString&, bool submitted)> onEnd;
};
