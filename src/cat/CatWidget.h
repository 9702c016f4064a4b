#pragma once

#include "foundation/Geometry.h"
#include "widgets/IslandWidget.h"
#include "widgets/WidgetOverlay.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <functional>
#include <optional>

class CatWidgetCenter;
class Surface;
struct WidgetCanvas;

// The cat in the island's body: a still of the cat (or, while the island runs it, the live cat laid over
// the card), the state's title, the explanation lines and, at the large size, how long the state has
// lasted and a half-hour timeline of recent states. Everything comes from the cat widget centre; the
// widget keeps nothing of its own and repaints when the centre's revision changes.
class CatWidget final : public IslandWidget, public WidgetOverlayProvider {
public:
    // The layout follows the card's actual size, not the stored widget size.
    enum class Layout { small, medium, large };

    struct Environment {
        // The centre it draws from; the shared one when not given.
        CatWidgetCenter* center = nullptr;
        // Wall time, seconds since 1970.
        std::function<double()> wallNow;
    };

    explicit CatWidget(WidgetFields fields);
    CatWidget(WidgetFields fields, Environment environment);

    // Sets the registry's factory for the cat kind; false once the registry is built.
    static bool install();

    static Layout layout(SizeF card);
    // The side margin: 12 on cards narrower than 120 points, else 14.
    static double margin(double width);
    // "Just now" for under a minute, else the whole minutes.
    static QString ageText(double seconds);

    QString title() const override;
    double bodyHeight(double width, double limit, const WidgetContext& ctx) override;
    void draw(Surface& surface, const WidgetCanvas& canvas, Placement placement, SizeF size,
        const WidgetContext& ctx) override;
    std::optional<WidgetAnchor> anchor(Placement placement, SizeF size, const WidgetContext& ctx) override;
    int hoverRegion(PointF point, Placement placement, SizeF size, const WidgetContext& ctx) override;
    std::vector<RectF> animatedRects(Placement placement, SizeF size, const WidgetContext& ctx) override;
    std::int64_t revision() const override;
    std::vector<QString> changeNotices() const override;
    void setVisible(bool visible) override;
    WidgetOverlayProvider* overlayProvider() override { return this; }

private:
    CatWidgetCenter& center() const;
    double wallNow() const;
    void drawLines(Surface& surface, const WidgetCanvas& canvas, double x, double top, double width, int rows) const;
    void drawLarge(Surface& surface, const WidgetCanvas& canvas, SizeF size, const QColor& accent, double m) const;

    Environment m_env;
};
