#pragma once

#include "widgets/IslandWidget.h"

#include <QImage>
#include <functional>

class PhotoWall;

// The photo wall's card: the current picture cross-fading from the last one, the file name and
// position with an arrow while the pointer rests on it, a step back (left 30 %) or forward on a click,
// and a placeholder with a hint when there is nothing to show. Besides the plain look it wears the
// "polaroid", "round" and "film" skins, which draw the current picture alone. Keeps nothing of its
// own: every call reads the wall. Main thread only.
class PhotosWidget final : public IslandWidget {
public:
    static constexpr double height = 96;
    // The share of the card's width whose clicks step back.
    static constexpr double backShare = 0.3;

    explicit PhotosWidget(const WidgetFields& fields, std::function<PhotoWall&()> wall = {});

    // Makes the registry build this widget for the photos kind; false once the registry is built.
    static bool install();

    QString title() const override;
    double bodyHeight(double width, double limit, const WidgetContext& ctx) override;
    void draw(Surface& surface, const WidgetCanvas& canvas, Placement placement, SizeF size,
        const WidgetContext& ctx) override;
    int hoverRegion(PointF point, Placement placement, SizeF size, const WidgetContext& ctx) override;
    bool isAnimating(Placement placement, const WidgetContext& ctx) override;
    std::int64_t revision() const override;
    std::vector<QString> changeNotices() const override;
    bool click(PointF point, Placement placement, SizeF size, const WidgetContext& ctx) override;
    void setVisible(bool visible) override;

    // Draws `image` in the chosen skin and returns true; false for the classic look, which the caller
    // draws.
    bool drawSkin(Surface& surface, const WidgetCanvas& canvas, SizeF size, const QImage& image) const;

private:
    PhotoWall& wall() const { return m_wall(); }
    void drawClassic(Surface& surface, const WidgetCanvas& canvas, SizeF size) const;
    void drawHover(Surface& surface, const WidgetCanvas& canvas, SizeF size) const;
    // The file name at `index` (with its extension, or without it), empty when out of range.
    QString currentName(bool withExtension) const;

    std::function<PhotoWall&()> m_wall;
};
