#pragma once

#include "widgets/IslandWidget.h"

#include <QColor>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class StickyBoard;
struct StickyItem;

// The sticky board in the island: in an ear a bell and the open count; in the body, by frame size, the
// first open note (small), a header over rows (medium) or over up to six tiles (large). A note's ring or
// body ticks it off, its × deletes it, and + (or a click on an empty widget) opens the island's editor in
// the next free slot, whose text the board reads for a due time. The widget keeps nothing: every call
// reads the board and the editing kind. Main thread only.
class StickiesWidget final : public IslandWidget {
public:
    struct Sources {
        std::function<StickyBoard&()> board;
        // Wall time, seconds since 1970: today's and tomorrow's words and the late colour.
        std::function<double()> now;

        static Sources standard();
    };

    enum Region { none = 0, add = 1, whole = 4, check = 100, remove = 200, row = 300 };
    enum class Layout { small, medium, large };

    explicit StickiesWidget(const WidgetFields& fields, Sources sources = Sources::standard());

    // Makes the registry build this widget for the stickies kind; false once the registry is built.
    static bool install();

    // The widget's orange, also the settings page's.
    static const QColor& accent();

    static Layout layoutOf(SizeF size);
    // How many notes the body has room for, before the editor takes one.
    static int slotCount(SizeF size);
    // Rectangles in widget points.
    static RectF addButton(SizeF size);
    static RectF noteRect(int index, SizeF size);
    static RectF checkCircle(const RectF& note);
    static RectF closeBox(const RectF& note);

    // The notes shown at this size.
    std::vector<StickyItem> rows(SizeF size) const;
    // A due time as shown, and whether it has passed; empty without one.
    std::pair<QString, bool> whenText(std::optional<double> due) const;
    // Opens the island's editor in the slot the new note will take.
    void beginAdd(SizeF size);

    QString title() const override;
    double bodyHeight(double width, double limit, const WidgetContext& ctx) override;
    void draw(Surface& surface, const WidgetCanvas& canvas, Placement placement, SizeF size,
        const WidgetContext& ctx) override;
    int hoverRegion(PointF point, Placement placement, SizeF size, const WidgetContext& ctx) override;
    std::int64_t revision() const override;
    std::vector<QString> changeNotices() const override;
    bool click(PointF point, Placement placement, SizeF size, const WidgetContext& ctx) override;

private:
    StickyBoard& board() const { return m_sources.board(); }
    bool adding() const;
    // The region under a point among the add button and the first `count` notes.
    static int regionAt(PointF point, SizeF size, int count);
    void drawEar(Surface& surface, const WidgetCanvas& canvas, SizeF size, const WidgetContext& ctx) const;
    void drawSmall(Surface& surface, const WidgetCanvas& canvas, SizeF size) const;
    void drawHeader(Surface& surface, const WidgetCanvas& canvas, SizeF size) const;
    void drawItem(Surface& surface, const WidgetCanvas& canvas, const StickyItem& item, const RectF& r, bool tile) const;

    Sources m_sources;
};
