#pragma once

#include "widgets/IslandWidget.h"
#include "widgets/weather/WeatherCloudMotion.h"

#include <QDateTime>
#include <QFont>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

class WeatherCenter;

// The weather in the island: glyph, temperature and, with room, the condition and the day's range in
// an ear; in the body the classic card with its date column, or one of the skins (large temperature,
// sky, paper) when a reading exists. A click refreshes, or opens the weather settings while no source
// is set. It keeps only the glyph's slide-in and whether it is shown; everything else is read from the
// centre at the moment of the call. Main thread only.
class WeatherWidget final : public IslandWidget {
public:
    struct Sources {
        std::function<WeatherCenter&()> center;
        // The id of the skin in use for the weather kind, and a counter that rises with every choice.
        std::function<QString()> skin;
        std::function<std::int64_t()> skinRevision;
        std::function<double()> uptime; // monotonic seconds
        std::function<double()> wallNow; // seconds since 1970
        // Seconds east of UTC of the local zone at a wall time.
        std::function<int(double wall)> zoneOffset;
        std::function<bool()> reduceMotion;
        // The Chinese lunar date of a day in Chinese interfaces; nothing elsewhere.
        std::function<std::optional<QString>(const QDateTime&)> lunar;

        static Sources standard();
    };

    enum class Layout { small, medium, large };

    explicit WeatherWidget(const WidgetFields& fields, Sources sources = Sources::standard());

    // Makes the registry build this widget for the weather kind, over `sources`; false once the registry
    // is built.
    static bool install(Sources sources = Sources::standard());

    static Layout layout(SizeF size);
    static const QFont& earFont(); // 12 pt medium
    // The card's accent, (0.35, 0.72, 1.0).
    static QColor accent();
    // The calendar red of the weekday, (1.0, 0.27, 0.23).
    static QColor calendarRed();

    const WeatherCloudMotion& cloud() const { return m_cloud; }
    bool visible() const { return m_visible; }
    void updateCloud();

    QString title() const override;
    double bodyHeight(double width, double limit, const WidgetContext& ctx) override;
    void draw(Surface& surface, const WidgetCanvas& canvas, Placement placement, SizeF size,
        const WidgetContext& ctx) override;
    bool isAnimating(Placement placement, const WidgetContext& ctx) override;
    std::int64_t revision() const override;
    std::vector<QString> changeNotices() const override;
    // The next local hour, when the revision's hour moves on.
    std::optional<double> nextChange(const WidgetContext& ctx) const override;
    bool click(PointF point, Placement placement, SizeF size, const WidgetContext& ctx) override;
    void setVisible(bool visible) override;

    // The skins; false when the classic card must be drawn instead.
    bool drawSkin(Surface& surface, const WidgetCanvas& canvas, SizeF size, const WidgetContext& ctx);
    void drawBody(Surface& surface, const WidgetCanvas& canvas, SizeF size, const WidgetContext& ctx);
    // Weekday, day and (layout B) month and lunar date of ctx.now: a right-aligned column at `right`,
    // or with `big` and `left` a block starting at `left`.
    void drawDate(Surface& surface, const WidgetCanvas& canvas, double right, double top, const WidgetContext& ctx,
        bool big, std::optional<double> left);

private:
    WeatherCenter& center() const { return m_sources.center(); }
    void drawEar(Surface& surface, const WidgetCanvas& canvas, SizeF size, const WidgetContext& ctx);
    // The condition glyph in `rect` moved by the slide-in, faded by it.
    void drawGlyph(Surface& surface, const WidgetCanvas& canvas, const QString& name, RectF rect,
        const QColor& color) const;
    void drawSky(Surface& surface, const WidgetCanvas& canvas, SizeF size, const QColor& top,
        const QColor& bottom) const;

    Sources m_sources;
    WeatherCloudMotion m_cloud;
    bool m_visible = false;
};
