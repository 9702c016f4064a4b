#pragma once

#include "foundation/Geometry.h"
#include "widgets/IslandWidget.h"
#include "widgets/WidgetContext.h"

#include <QColor>
#include <QString>
#include <optional>

class Surface;

// The battery widget: beside the notch a battery glyph and the percentage (with a level bar when the
// ear is wide enough); in the body a ring gauge with the percentage and the charging state or the time
// left. It draws from the frame's reading and estimates (WidgetContext.battery, .batteryTimes) and
// reads nothing itself. No data file, no clicks, no animation.
class BatteryWidget final : public IslandWidget {
public:
    explicit BatteryWidget(WidgetFields fields);

    // Sets the registry's factory for the battery kind; false once the registry is built.
    static bool install();

    QString title() const override;
    double bodyHeight(double width, double limit, const WidgetContext& ctx) override;
    void draw(Surface& surface, const WidgetCanvas& canvas, Placement placement, SizeF size,
        const WidgetContext& ctx) override;

    // The ear's pieces for an ear `width` wide, in widget points.
    struct Ear {
        QString text;
        bool bar = false; // the wide form: glyph, level bar and 13 pt text
        double textX = 0;
        double barWidth = 0;
    };
    static Ear ear(double width, const std::optional<BatteryStatus>& battery);

    // The card layout for a frame: tall above 136 points high, else wide above 136 wide, else compact.
    enum class Layout { tall, wide, compact };
    static Layout layout(SizeF size);
    // The card's side inset: 12 below 120 points wide, else 14.
    static double inset(double width);

    // The colour of a reading's state: green while charging, else red at 10 % or less, amber at 20 % or
    // less, green above.
    static QColor stateColor(const BatteryStatus& status);
    // The ear's level bar: green while charging, red at 20 % or less, else the ear's ink.
    static QColor barColor(const BatteryStatus& status);

    // Minutes to full while charging, to empty otherwise; nothing when the battery gave no estimate.
    static std::optional<int> minutesLeft(bool charging, const BatteryTimes& times);
    // One line for the state: fully charged, the time to full or left, or the plain state.
    static QString leftText(const BatteryStatus& status, const BatteryTimes& times);
    // Minutes as hours and minutes, "2:05".
    static QString clockText(int minutes);

    // The tall card's two rows: the state, then the time to full or left (or, held on power, the power).
    struct TallRows {
        QString state;
        QString secondLabel;
        QString secondValue;
    };
    static TallRows tallRows(const BatteryStatus& status, const BatteryTimes& times);

private:
    void drawEar(Surface& surface, const WidgetCanvas& canvas, SizeF size, const WidgetContext& ctx) const;
    void drawBody(Surface& surface, const WidgetCanvas& canvas, SizeF size, const WidgetContext& ctx) const;
};

// A battery outline with its cap, filled to `fraction`, with a dark bolt inside while charging, in the
// view rectangle (y up) at `alpha`. Nothing at alpha 0.02 or less, 4 points wide or less, or 3 high or less.
void drawBatteryGlyph(Surface& surface, const RectF& rect, double fraction, bool charging, double alpha);
