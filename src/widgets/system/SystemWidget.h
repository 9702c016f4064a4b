#pragma once

#include "foundation/Geometry.h"
#include "widgets/IslandWidget.h"
#include "widgets/system/SystemMetric.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <optional>
#include <vector>

class SystemStats;

// The system monitor widget: three card layouts in the body (rows of bars, columns of rings, a small
// list) and a row of readouts beside the notch. Everything comes from the sampler, read afresh on each
// draw; while visible the widget is one of the sampler's viewers. No clicks, no animation.
class SystemWidget final : public IslandWidget {
public:
    SystemWidget(WidgetFields fields, SystemStats& stats);

    // Sets the registry's factory for the system kind, over the shared sampler.
    static bool install();

    QString title() const override;
    double bodyHeight(double width, double limit, const WidgetContext& ctx) override;
    void draw(Surface& surface, const WidgetCanvas& canvas, Placement placement, SizeF size,
        const WidgetContext& ctx) override;
    std::int64_t revision() const override;
    std::vector<QString> changeNotices() const override;
    void setVisible(bool visible) override;

    bool shown() const { return m_shown; }

    // The ear's figures: 12 pt medium; Noto Sans digits share one advance.
    static const QFont& earFont();
    // The figures of the cards at a size (semibold); there is no rounded design to ask for.
    static QFont valueFont(double size);
    // ≥ 95 % red, ≥ 80 % amber, else the primary ink; by the unrounded load.
    static QColor loadColor(std::optional<double> fraction);

    // The value of a metric: the load as "37%" ("—" without a reading), for network "↓" and the compact
    // down speed.
    QString valueText(SystemMetric metric) const;

    // Geometry, in widget points.
    enum class Layout { large, columns, small };
    static Layout layout(SizeF size);
    // The large card's row height; the first row starts at 38.
    static double largeRowHeight(SizeF size, int count);
    struct Column {
        SystemMetric metric;
        double start = 0;
        double width = 0;
        double center = 0;
    };
    static std::vector<Column> columns(double width, const std::vector<SystemMetric>& metrics);
    // The width of one ear readout; the wide ear layout takes 74 points and more.
    static double earSlot(double width, int count);
    struct Pill {
        double top = 0;
        double height = 0;
    };
    static Pill earPill(double menuBar);
    // The width of a bar's fill: the whole track at 1 or more, at least `minimum` above 0, none at 0.
    static double fillWidth(std::optional<double> fraction, double track, double minimum);

private:
    void drawLarge(Surface& surface, const WidgetCanvas& canvas, SizeF size) const;
    void drawColumns(Surface& surface, const WidgetCanvas& canvas, SizeF size) const;
    void drawSmall(Surface& surface, const WidgetCanvas& canvas, SizeF size) const;
    void drawEar(Surface& surface, const WidgetCanvas& canvas, SizeF size, const WidgetContext& ctx) const;
    void drawBar(const WidgetCanvas& canvas, Surface& surface, const RectF& track, std::optional<double> fraction,
        const QColor& color) const;

    SystemStats& m_stats;
    bool m_shown = false;
};
