#pragma once

#include "widgets/LayoutResult.h"

struct WidgetContext;

// How the layout engine lays out the terminals widget (the agent sessions' list) without knowing the
// agent code above it: the terminals widget object implements this beside IslandWidget, and the engine
// finds it on the registry's terminals widget.
class TerminalsPlacer {
public:
    virtual ~TerminalsPlacer() = default;
    // The content laid out for `width`; `limit` is the most height there is. Never fails.
    virtual TerminalsPlace place(double width, double limit, const WidgetContext& ctx) = 0;
};
