#pragma once

#include <QAbstractButton>
#include <QPainterPath>

class KitTween;

// The press and hover behaviour every pressable control of the settings kit shares. A press comes from
// the pointer, Space or Return, always through `clicked`, so keyboard presses sound like pointer ones;
// a disabled control takes none. The hover flag follows the pointer also while the control is
// disabled; its change animates ease-out over `hoverSeconds`. With focus the control draws a ring in
// the brand colour around its shape.
class KitButton : public QAbstractButton {
public:
    explicit KitButton(QWidget* parent = nullptr, double hoverSeconds = 0.16);

    bool hovered() const { return m_hover; }
    // 0 without hover, 1 with, animated.
    double hoverAmount() const;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Whether a pointer hover counts; StatTile takes hover only with an action.
    virtual bool acceptsHover() const { return true; }
    // How long the hover change takes, coming (true) or going.
    virtual double hoverDuration(bool becoming) const
    {
        (void)becoming;
        return m_hoverSeconds;
    }
    // Runs when the flag changes and on every step of its animation.
    virtual void hoverChanged() { }
    void setHover(bool hover);
    void paintFocusRing(QPainter& painter, const QPainterPath& shape) const;

    KitTween* m_hoverTween;

private:
    bool m_hover = false;
    double m_hoverSeconds;
};
