#pragma once

#include "foundation/Geometry.h"
#include "widgets/IslandWidget.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

class Surface;

// The clock widget: time, date and weekday beside the notch; in the body a calendar leaf, a card with
// the digital time and an analog face, or a month calendar, chosen by the frame it is given. Everything
// comes from the frame's time; no timer, no state, no input.
class ClockWidget final : public IslandWidget {
public:
    explicit ClockWidget(WidgetFields fields);

    static bool install();

    QString title() const override;
    double bodyHeight(double width, double limit, const WidgetContext& ctx) override;
    void draw(Surface& surface, const WidgetCanvas& canvas, Placement placement, SizeF size,
        const WidgetContext& ctx) override;
    std::int64_t revision() const override;

    // The skin chosen for the clock ("classic", "bigtime", "flip", "neon", "paper") and the counter that
    // changes with each choice; without a source, the skin store's (which honours a thumbnail's forced
    // skin).
    static std::function<QString()> skinSource;
    static std::function<std::int64_t()> skinRevision;

    // The lunar date in a Chinese interface; the month's name otherwise, and whenever no lunar month
    // and day can be named.
    static QString lunarOrMonth(const QDateTime& at);

    // The ear's items left to right: which are shown and where, for a slot `width` wide.
    struct EarItem {
        enum Kind { time, date, weekday } kind;
        double x = 0;
        std::optional<double> maxWidth;
    };
    static std::vector<EarItem> earLayout(
        double width, Placement placement, double timeWidth, double dateWidth, double weekdayWidth);

    enum class Layout { small, medium, month };
    static Layout layout(SizeF size);

    // The month calendar's grid. Weekdays are numbered Sunday = 1 … Saturday = 7.
    struct MonthGrid {
        int days = 0;
        int offset = 0; // empty cells before the first day
        int rows = 0; // five or six
        double cellWidth = 0;
        double cellHeight = 0;
        // The centre of day j (1…days) in widget points.
        PointF center(int day) const;
    };
    static std::optional<MonthGrid> monthGrid(const QDate& today, int firstWeekday, SizeF size);
    // The user's first day of the week (from the region), Sunday = 1.
    static int firstWeekday();

private:
    void drawEar(
        Surface& surface, const WidgetCanvas& canvas, Placement placement, SizeF size, const WidgetContext& ctx) const;
    void drawSmall(Surface& surface, const WidgetCanvas& canvas, SizeF size, const WidgetContext& ctx) const;
    void drawMedium(Surface& surface, const WidgetCanvas& canvas, SizeF size, const WidgetContext& ctx) const;
    void drawMonth(Surface& surface, const WidgetCanvas& canvas, SizeF size, const WidgetContext& ctx) const;
    // True when a skin other than the classic one drew the card.
    bool drawSkin(Surface& surface, const WidgetCanvas& canvas, SizeF size, const WidgetContext& ctx) const;
};

// The analog face in the island's coordinates (y up): dial, twelve ticks, hour and minute hands, centre
// dot. Angles run clockwise from twelve. Nothing at alpha 0.02 or less or in a rectangle 8 or narrower.
void drawClockFace(Surface& surface, const RectF& rect, const QDateTime& now, double alpha);
