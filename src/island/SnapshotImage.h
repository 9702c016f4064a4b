#pragma once

#include "foundation/Geometry.h"

#include <QImage>
#include <cstdint>

// One rendering of the open island's widgets: the bitmap (device pixel ratio = the backing scale), the
// key it was rendered under and the open frame (view coordinates) it was rendered for.
struct SnapshotImage {
    QImage image;
    std::int64_t key = 0;
    RectF expanded;
};
