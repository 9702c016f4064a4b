#pragma once

#include "platform/layers/Animation.h"

namespace layers {

// From one value to another over the duration. Without a from-value it starts at the value the
// property has beneath it (the model with earlier animations applied); without a to-value it ends at
// the model value.
class BasicAnimation : public Animation {
public:
    explicit BasicAnimation(std::string keyPath);

    Kind kind() const override { return Kind::Basic; }
    std::unique_ptr<Animation> clone() const override;

    const AnimValue& fromValue() const { return m_from; }
    void setFromValue(AnimValue v) { m_from = std::move(v); }
    const AnimValue& toValue() const { return m_to; }
    void setToValue(AnimValue v) { m_to = std::move(v); }

protected:
    void applySample(double simpleTime, double fraction, double duration, LayerProperties& properties,
        const LayerProperties& model) const override;

private:
    AnimValue m_from;
    AnimValue m_to;
};

} // namespace layers
