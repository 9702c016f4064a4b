#pragma once

#include "foundation/Geometry.h"
#include "widgets/WidgetKind.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <variant>

// What the pointer is over in the open island: one widget or one session row, with the highlight's
// rectangle (view coordinates) and corner radius.
struct IslandHover {
    using Target = std::variant<WidgetKind, std::uint32_t>;

    Target target = WidgetKind::usage;
    RectF rect;
    double radius = 0;

    bool isWidget() const { return std::holds_alternative<WidgetKind>(target); }
    std::optional<WidgetKind> widget() const
    {
        if (auto* kind = std::get_if<WidgetKind>(&target))
            return *kind;
        return std::nullopt;
    }

    // "w." and the widget kind's raw value, or "r." and the row id in decimal: equal keys are the same
    // target wherever its rectangle has moved.
    QString key() const
    {
        if (auto* kind = std::get_if<WidgetKind>(&target))
            return QStringLiteral("w.") + WidgetKinds::rawValue(*kind);
        return QStringLiteral("r.") + QString::number(std::get<std::uint32_t>(target));
    }

    bool operator==(const IslandHover&) const = default;
};
