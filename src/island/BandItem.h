#pragma once

#include "widgets/WidgetKind.h"

// One item of the hover band.
struct BandItem {
    enum class Kind {
        widget,
        sessions,
        quota,
        music,
        clock,
        focus,
    };
    Kind kind = Kind::widget;
    WidgetSize size = WidgetSize::small;
};
