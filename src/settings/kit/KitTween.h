#pragma once

#include <QObject>
#include <functional>

class QVariantAnimation;

// The timing curves of the settings kit.
enum class KitCurve {
    easeOut, // (0, 0, 0.58, 1)
    nudge, // (0.23, 1, 0.32, 1)
};

// One animated number of a kit view, from 0 to 1 or back. It jumps when motion is reduced or the
// duration is 0; setting the current target again does nothing. `changed` runs on every step.
class KitTween : public QObject {
public:
    KitTween(QObject* parent, std::function<void()> changed, double initial = 0);

    double value() const { return m_value; }
    double target() const { return m_target; }
    bool running() const;
    // The length and curve of the last animation; 0 seconds after a jump.
    double duration() const { return m_duration; }
    KitCurve curve() const { return m_curve; }
    void animateTo(double target, double seconds, KitCurve curve = KitCurve::easeOut);
    void jumpTo(double target);
    // Ends a running animation at its target at once.
    void finish() { jumpTo(m_target); }

private:
    std::function<void()> m_changed;
    QVariantAnimation* m_animation = nullptr;
    double m_value;
    double m_target;
    double m_duration = 0;
    KitCurve m_curve = KitCurve::easeOut;
};
