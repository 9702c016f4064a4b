#pragma once

#include "widgets/WidgetKind.h"

#include <QString>
#include <cstddef>
#include <optional>
#include <vector>

// One module of the hover band. `size` and `widget` mean something only for a widget module.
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
    WidgetKind widget = WidgetKind::usage;

    static BandItem makeWidget(WidgetKind kind, WidgetSize size) { return { Kind::widget, size, kind }; }

    // The stored key: "sessions", "quota", "music", "clock", "focus", or "w:<kind>:<size>".
    QString key() const;
    // The title in the interface language; a widget module asks its widget.
    QString title() const;
    // The width before the band's scale. A widget module maps its frame width onto the 62-point module
    // height (62/88) and rounds up; a wide widget has no width.
    double baseWidth() const;

    // The items the band accepts back from their keys: the five fixed names, or "w", a kind other than
    // terminals and the size small or medium, split at ":" with empty parts left out.
    static std::optional<BandItem> fromKey(const QString& key);
    // Sessions, quota, music, clock, focus.
    static const std::vector<BandItem>& defaults();
    // The widget kinds the settings offer as modules: every kind but terminals, in declaration order.
    static const std::vector<WidgetKind>& offered();

    // A fixed module ignores the widget fields.
    bool operator==(const BandItem& other) const;
};

template <> struct std::hash<BandItem> {
    std::size_t operator()(const BandItem& item) const noexcept;
};
