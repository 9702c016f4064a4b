#pragma once

#include "settings/kit/KitContext.h"

#include <QColor>
#include <QImage>
#include <QWidget>
#include <optional>

class QPainter;
class Underlay;

// A soft drop shadow of a rounded rectangle, blurred once per size, corner radius, shadow radius,
// colour and scale and then reused. `radius` is the shadow's blur radius in points.
struct DropShadow {
    QColor color;
    double radius = 0;
    double dy = 0;

    // How far the shadow reaches beyond the shape, in points.
    double reach() const;
    void paint(QPainter& painter, const QRectF& shape, double cornerRadius) const;
};

namespace ShadowCache {
std::size_t count();
void clear();
}

// A rounded rectangle with circular-arc corners, `rect` inset by `inset` on every side.
QPainterPath roundedPath(const QRectF& rect, double radius, double inset = 0);

struct CardSurfaceStyle {
    double radius = 14;
    bool highlighted = false;
    std::optional<QColor> tint;

    friend bool operator==(const CardSurfaceStyle&, const CardSurfaceStyle&) = default;
};

namespace CardSurfacePaint {
QColor fill(const CardSurfaceStyle& style, ColorScheme scheme);
QColor tintFill(const CardSurfaceStyle& style, ColorScheme scheme);
QColor border(const CardSurfaceStyle& style, ColorScheme scheme);
double borderWidth(const CardSurfaceStyle& style);
DropShadow shadow(const CardSurfaceStyle& style, ColorScheme scheme);
// Shadow, tint fill, fill and inside stroke of the surface at `rect`.
void paint(QPainter& painter, const QRectF& rect, const CardSurfaceStyle& style, ColorScheme scheme);
}

// The card surface behind a view: the widget's whole rectangle. Qt clips a widget's painting to its
// own rectangle, so the shadow, which reaches beyond it, is painted by the surface on its parent just
// before the parent paints (an event filter), as the layer below. The stroke is drawn with the fill:
// the content is padded well clear of the edge.
class CardSurface : public QWidget {
public:
    explicit CardSurface(CardSurfaceStyle style, QWidget* parent = nullptr);

    const CardSurfaceStyle& style() const { return m_style; }
    void setStyle(const CardSurfaceStyle& style);
    void setHighlighted(bool highlighted);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    CardSurfaceStyle m_style;
    Underlay* m_shadow;
};

// Puts `content` on a card surface, filling it.
CardSurface* cardSurface(QWidget* content, double radius, bool highlighted, std::optional<QColor> tint);
