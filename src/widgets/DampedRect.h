#pragma once

#include "foundation/Damped.h"
#include "foundation/Geometry.h"

// A widget's animated frame: x from the open island's horizontal centre line, y down from its top edge,
// in widget points; each edge follows its own spring.
struct DampedRect {
    Damped x;
    Damped y;
    Damped w;
    Damped h;

    RectF current() const { return { x.value, y.value, w.value, h.value }; }

    bool operator==(const DampedRect&) const = default;
};
