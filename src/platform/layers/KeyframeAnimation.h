#pragma once

#include "platform/layers/Animation.h"

#include <vector>

namespace layers {

// Through a list of values. Key times (0...1, one per value, non-decreasing) place the values in the
// duration; without them, or when they do not fit the values, the values are evenly spaced. Linear
// mode interpolates each segment through its own timing function (segment i uses timingFunctions[i]
// when present, else straight); discrete mode holds each value until the next key time.
class KeyframeAnimation : public Animation {
public:
    enum class CalculationMode { Linear, Discrete };

    explicit KeyframeAnimation(std::string keyPath);

    Kind kind() const override { return Kind::Keyframe; }
    std::unique_ptr<Animation> clone() const override;

    const std::vector<AnimValue>& values() const { return m_values; }
    void setValues(std::vector<AnimValue> values);
    const NumberList& keyTimes() const { return m_keyTimes; }
    void setKeyTimes(NumberList keyTimes);
    const std::vector<TimingFunction>& timingFunctions() const { return m_timingFunctions; }
    void setTimingFunctions(std::vector<TimingFunction> functions) { m_timingFunctions = std::move(functions); }
    CalculationMode calculationMode() const { return m_mode; }
    void setCalculationMode(CalculationMode mode);

    // The value at a fraction 0...1 of one iteration; empty when the values cannot be used.
    AnimValue valueAt(double fraction) const;

protected:
    void applySample(double simpleTime, double fraction, double duration, LayerProperties& properties,
        const LayerProperties& model) const override;

private:
    // Works out what every frame would otherwise check again: whether the values can be used, and the
    // key times in force.
    void settle();

    std::vector<AnimValue> m_values;
    NumberList m_keyTimes;
    std::vector<TimingFunction> m_timingFunctions;
    CalculationMode m_mode = CalculationMode::Linear;
    bool m_usable = false;
    NumberList m_times;
};

} // namespace layers
