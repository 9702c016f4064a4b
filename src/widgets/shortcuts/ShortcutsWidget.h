#pragma once

#include "widgets/IslandWidget.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <functional>
#include <vector>

class ShortcutsStore;

// One rounded pill per picked shortcut under a small header; a click on a pill runs that shortcut, a
// click anywhere else opens the Shortcuts settings page. A pill's colour and glyph follow the store's run
// state. Keeps nothing: every call reads the store. Main thread only.
class ShortcutsWidget final : public IslandWidget {
public:
    struct Pill {
        QString name;
        RectF rect;

        bool operator==(const Pill&) const = default;
    };

    explicit ShortcutsWidget(const WidgetFields& fields, std::function<ShortcutsStore&()> store = {});

    // Makes the registry build this widget for the shortcuts kind; false once the registry is built.
    static bool install();

    static const QFont& pillFont();
    static const QColor& accent();
    static constexpr double pillHeight = 24;
    static constexpr double rowPitch = 30;

    // The pills of a card of that size, in picked order; names that do not fit below get none.
    std::vector<Pill> pills(SizeF size) const;

    QString title() const override;
    double bodyHeight(double width, double limit, const WidgetContext& ctx) override;
    void draw(Surface& surface, const WidgetCanvas& canvas, Placement placement, SizeF size,
        const WidgetContext& ctx) override;
    int hoverRegion(PointF point, Placement placement, SizeF size, const WidgetContext& ctx) override;
    std::int64_t revision() const override;
    std::vector<QString> changeNotices() const override;
    bool click(PointF point, Placement placement, SizeF size, const WidgetContext& ctx) override;

private:
    ShortcutsStore& store() const { return m_store(); }

    std::function<ShortcutsStore&()> m_store;
};
