#pragma once

#include "widgets/WidgetKind.h"

#include <QString>

// One scroll event as the island reads it. Deltas are in points when precise (a touchpad), otherwise
// in lines of a wheel mouse.
struct ScrollInput {
    enum Phase : unsigned {
        none = 0,
        began = 1,
        changed = 4,
        ended = 8,
        cancelled = 16,
    };

    double dx = 0;
    double dy = 0;
    bool precise = false;
    // The gesture's phase; none for a wheel mouse, whose every click is a gesture of its own.
    unsigned phase = none;
    // The momentum that follows a flick: changed while it runs, ended when it stops.
    unsigned momentumPhase = none;
    bool shift = false;
};

// The widget drag under way, as the input log names it.
struct WidgetDragInfo {
    WidgetKind kind = WidgetKind::usage;
    bool started = false;
    // The drag's current drop target in words, or "none".
    QString target;
};

// Key codes the island's log and key handling use: the ones the island's keys are known by elsewhere.
namespace IslandKeys {
constexpr int escape = 53;
constexpr int returnKey = 36;
constexpr int keypadEnter = 76;

// The code of a Qt key; 0 for the keys the island has no use for.
inline int code(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Escape:
        return escape;
    case Qt::Key_Return:
        return returnKey;
    case Qt::Key_Enter:
        return keypadEnter;
    default:
        return 0;
    }
}
}
