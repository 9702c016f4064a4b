#pragma once

#include "settings/kit/KitButton.h"

#include <QColor>
#include <QWidget>
#include <functional>

class KitTween;
class QPainter;
class Underlay;

// The drawn on/off capsule with a white knob. `progress` runs from 0 (off) to 1 (on); in between the
// knob slides and the colours cross-fade.
namespace MiniSwitchPaint {
void paint(QPainter& painter, const QRectF& rect, double progress);
QColor fill(double progress);
QColor border(double progress);
// The knob's circle: 2 points in from the end it rests at.
QRectF knob(const QRectF& rect, double progress);
}

// A switch that only draws; its change of `on` animates ease-out over 0.18 s unless motion is reduced.
class MiniSwitch : public QWidget {
public:
    MiniSwitch(bool on, double width, double height, QWidget* parent = nullptr);

    bool on() const { return m_on; }
    void setOn(bool on);
    double progress() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool m_on;
    KitTween* m_tween;
};

// A Boolean owned by the caller: read with `get`, written with `set`.
struct BoolBinding {
    std::function<bool()> get;
    std::function<void(bool)> set;
};

// The kit's pressable switch: a 34 × 20 mini switch bound to a Boolean. A press flips the binding,
// reads it back and sounds "ui.on" or "ui.off" by what it reads. Glows orange while on and hovered.
class BrandSwitch : public KitButton {
public:
    explicit BrandSwitch(BoolBinding binding, QWidget* parent = nullptr);

    // Shows the bound value again, after the caller changed it (no sound).
    void refresh();
    bool isOn() const { return m_shown; }
    double progress() const;
    QSize sizeHint() const override;
    // The accessible value text of the current state.
    QString accessibleValue() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* event) override;
    void hoverChanged() override;

private:
    void show(bool on);
    QColor glow() const;

    BoolBinding m_binding;
    bool m_shown = false;
    KitTween* m_tween;
    Underlay* m_glow;
};
