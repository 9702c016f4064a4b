#pragma once

#include "platform/layers/Animation.h"

namespace layers {

// A damped spring from the from-value to the to-value (each defaulting like a basic animation's),
// driven by simple time in seconds; the timing function does not apply. The progress p(t) solves
//   m·x'' + c·x' + k·x = 0,  x = p − 1,  x(0) = −1,  x'(0) = initialVelocity
// in closed form for the under-, critically and over-damped cases. Values overshoot where p does.
class SpringAnimation : public Animation {
public:
    explicit SpringAnimation(std::string keyPath);

    Kind kind() const override { return Kind::Spring; }
    std::unique_ptr<Animation> clone() const override;

    const AnimValue& fromValue() const { return m_from; }
    void setFromValue(AnimValue v) { m_from = std::move(v); }
    const AnimValue& toValue() const { return m_to; }
    void setToValue(AnimValue v) { m_to = std::move(v); }

    double damping() const { return m_damping; }
    void setDamping(double c) { m_damping = c; }
    double stiffness() const { return m_stiffness; }
    void setStiffness(double k) { m_stiffness = k; }
    double mass() const { return m_mass; }
    void setMass(double m) { m_mass = m; }
    double initialVelocity() const { return m_initialVelocity; }
    void setInitialVelocity(double v) { m_initialVelocity = v; }

    // Progress (0 at the from-value, 1 at the to-value) after t seconds; 1 for unusable parameters.
    double progressAt(double t) const;
    // Seconds until the spring stays within 0.001 of its target (by its decay envelope).
    double settlingDuration() const;

protected:
    void applySample(double simpleTime, double fraction, double duration, LayerProperties& properties,
        const LayerProperties& model) const override;

private:
    bool usable() const;
    // Upper bound of |x(t)|.
    double envelope(double t) const;

    AnimValue m_from;
    AnimValue m_to;
    double m_damping = 10;
    double m_stiffness = 100;
    double m_mass = 1;
    double m_initialVelocity = 0;
};

} // namespace layers
