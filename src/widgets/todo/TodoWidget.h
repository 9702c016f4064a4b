#pragma once

#include "widgets/IslandWidget.h"

#include <QColor>
#include <QString>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class TodoStore;
struct TodoItem;

// The colour of a to-do's check box by its priority; white at 0.45 for none (and for values out of range).
namespace TodoPriority {
QColor color(int priority);
}

// The to-do list in the island: in an ear the open count and the first open to-do; in the body a header,
// one row per to-do that fits (check box, title, due text, a delete button under the pointer), a
// placeholder when there is nothing to show, and an input row while a new to-do is typed in the island's
// editor. The widget keeps nothing: every call reads the store and the editing kind. Main thread only.
class TodoWidget final : public IslandWidget {
public:
    struct Sources {
        std::function<TodoStore&()> store;
        // Wall time, seconds since 1970: the words for today and tomorrow and the overdue colour.
        std::function<double()> now;

        static Sources standard();
    };

    enum Region { none = 0, add = 1, check = 100, remove = 200, row = 300 };

    explicit TodoWidget(const WidgetFields& fields, Sources sources = Sources::standard());

    // Makes the registry build this widget for the to-do kind; false once the registry is built.
    static bool install();

    // Rectangles in widget points.
    static RectF rowRect(int index, SizeF size);
    static RectF addButton(SizeF size);
    static RectF checkBox(const RectF& row);
    static RectF deleteButton(const RectF& row);

    // The to-dos the body lists at this size.
    std::vector<TodoItem> rows(SizeF size) const;
    // The due text of an open to-do and whether it is overdue.
    std::pair<QString, bool> dueText(double due) const;
    QString headerTitle(SizeF size) const;
    // Opens the island's editor on the input row.
    void beginAdd(SizeF size);

    QString title() const override;
    double bodyHeight(double width, double limit, const WidgetContext& ctx) override;
    void draw(Surface& surface, const WidgetCanvas& canvas, Placement placement, SizeF size,
        const WidgetContext& ctx) override;
    int hoverRegion(PointF point, Placement placement, SizeF size, const WidgetContext& ctx) override;
    std::vector<RectF> animatedRects(Placement placement, SizeF size, const WidgetContext& ctx) override;
    std::int64_t revision() const override;
    std::vector<QString> changeNotices() const override;
    // The next local hour, when the revision's hour moves on.
    std::optional<double> nextChange(const WidgetContext& ctx) const override;
    bool click(PointF point, Placement placement, SizeF size, const WidgetContext& ctx) override;

private:
    struct Hit {
        Region region;
        int index;
    };
    // What a point meets among the add button and the first `count` rows.
    static Hit hit(PointF point, SizeF size, int count);
    TodoStore& store() const { return m_sources.store(); }
    bool adding() const;
    // How many rows the body has room for, before the input row takes one.
    static int fittingRows(SizeF size);
    void drawEar(Surface& surface, const WidgetCanvas& canvas, SizeF size, const WidgetContext& ctx) const;
    void drawBody(Surface& surface, const WidgetCanvas& canvas, SizeF size) const;
    void drawRow(Surface& surface, const WidgetCanvas& canvas, const RectF& r, const TodoItem& item) const;

    Sources m_sources;
};
