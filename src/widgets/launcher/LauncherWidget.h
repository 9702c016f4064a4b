#pragma once

#include "widgets/IslandWidget.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

class LauncherStore;

// Application icons to start with one click: a grid in the body, a row beside the notch. Pinned entries
// come first, spare places are filled with recently active running applications; a dot (or, on tall
// cards, the name) marks what runs. Keeps nothing: every call reads the store. Main thread only.
class LauncherWidget final : public IslandWidget {
public:
    struct Cell {
        QString path;
        RectF rect;

        bool operator==(const Cell&) const = default;
    };
    struct EarLayout {
        std::vector<Cell> cells;
        std::optional<double> divider;
    };

    explicit LauncherWidget(const WidgetFields& fields, std::function<LauncherStore&()> store = {});

    // Makes the registry build this widget for the launcher kind; false once the registry is built.
    static bool install();

    // The pinned part, then recent applications that are not pinned, at most `capacity` in all; the
    // number of pinned ones among them in `pinned`.
    std::vector<QString> items(int capacity, int* pinned = nullptr) const;
    std::vector<Cell> cells(SizeF size) const;
    EarLayout earLayout(double width, double menuBar) const;

    QString title() const override;
    double bodyHeight(double width, double limit, const WidgetContext& ctx) override;
    void draw(Surface& surface, const WidgetCanvas& canvas, Placement placement, SizeF size,
        const WidgetContext& ctx) override;
    int hoverRegion(PointF point, Placement placement, SizeF size, const WidgetContext& ctx) override;
    std::int64_t revision() const override;
    std::vector<QString> changeNotices() const override;
    bool click(PointF point, Placement placement, SizeF size, const WidgetContext& ctx) override;

private:
    LauncherStore& store() const { return m_store(); }
    // The index of the cell under the point: body cells as they are, ear cells grown by 4.
    std::optional<std::size_t> cellAt(PointF point, Placement placement, SizeF size, const WidgetContext& ctx) const;
    void drawEar(Surface& surface, const WidgetCanvas& canvas, SizeF size, const WidgetContext& ctx) const;
    void drawBody(Surface& surface, const WidgetCanvas& canvas, SizeF size) const;

    std::function<LauncherStore&()> m_store;
};
