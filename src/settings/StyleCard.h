#pragma once

#include "settings/kit/KitButton.h"
#include "settings/kit/KitContext.h"

#include <QRectF>
#include <functional>

class KitTween;
class QPainter;
enum class IslandStyle;

// One choice of the style picker: a small island in the style over a coloured backdrop, with the
// style's name under it. Hovering grows it by 3 % and casts a shadow; both need room, so the button
// keeps a bleed margin around what it draws and its neighbours sit against it without spacing.
class StyleCard : public KitButton {
public:
    // Room kept on each side of the drawing for the hover scale and the shadow. Two neighbours' margins
    // together make the row's 10-point gap.
    static constexpr int bleedAcross = 5;
    static constexpr int bleedTop = 4;
    static constexpr int bleedBottom = 10;
    static constexpr double previewHeight = 64;

    StyleCard(IslandStyle style, bool selected, std::function<void()> action, QWidget* parent = nullptr);

    IslandStyle style() const { return m_style; }
    bool selected() const { return m_selected; }
    void setSelected(bool selected);
    // The style's caption, localised.
    static QString label(IslandStyle style);

    // 0 away, 1 hovered, on the card's own curve.
    double hoverProgress() const;

    // Everything one paint depends on.
    struct Look {
        IslandStyle style;
        bool selected = false;
        double hover = 0;
        bool reduceMotion = false;
        ColorScheme scheme = ColorScheme::light;
    };
    // The card drawn into `bounds` (the button's whole rectangle, bleed included).
    static void paint(QPainter& painter, const QRectF& bounds, const Look& look);
    // The preview's rectangle inside `bounds` at rest.
    static QRectF previewRect(const QRectF& bounds);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void hoverChanged() override;

private:
    IslandStyle m_style;
    bool m_selected;
    KitTween* m_nudge;
};
