#pragma once

#include <QPointF>
#include <QSizeF>
#include <QWidget>
#include <optional>

class KitTween;

// A soft highlight behind a card that follows the pointer, and a lift of 1 point while hovered. The
// wrapper keeps bleed margins (8 across, 4 down) around its card, where the highlight reaches; the card
// and the highlight move up together. The highlight fades in over 0.18 s and out over 0.25 s, ease-out;
// the card does not move under reduced motion.
class HoverLift : public QWidget {
public:
    static constexpr int bleedAcross = 8;
    static constexpr int bleedDown = 4;

    HoverLift(QWidget* card, double radius, QWidget* parent = nullptr);

    QWidget* card() const { return m_card; }
    // The pointer in the card's points, or none when it is away.
    void setPointer(std::optional<QPointF> point);
    std::optional<QPointF> pointer() const { return m_point; }
    bool hovered() const { return m_point.has_value(); }

    // The gradient's centre as a unit point of the highlight and its end radius, for a card of `size`.
    struct Glow {
        QPointF center;
        double radius = 0;
    };
    static Glow glow(std::optional<QPointF> point, QSizeF size);

    // 0 away, 1 hovered, animated.
    double amount() const;
    // Points the card is moved up by now.
    double lift() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    QWidget* m_card;
    double m_radius;
    std::optional<QPointF> m_point;
    KitTween* m_fade;
    KitTween* m_lift;
    int m_placedLift = 0;
};
