/*
 * Picks a value from a list for a fraction of one iteration and writes it into a layer's
 * properties. Setting the values, key times or mode reruns settle, which decides once whether the
 * values can be used and which times place them. valueAt reads only those results, and applySample
 * passes the value on to the property named by the key path.
 */
#include "platform/layers/KeyframeAnimation.h"

#include <algorithm>
#include <cmath>

namespace layers {

KeyframeAnimation::KeyframeAnimation(std::string keyPath)
    : Animation(std::move(keyPath))
{
}

std::unique_ptr<Animation> KeyframeAnimation::clone() const
{
    return std::make_unique<KeyframeAnimation>(*this);
}

void KeyframeAnimation::setValues(std::vector<AnimValue> values)
{
    m_values = std::move(values);
    settle();
}

void KeyframeAnimation::setKeyTimes(NumberList keyTimes)
{
    m_keyTimes = std::move(keyTimes);
    settle();
}

void KeyframeAnimation::setCalculationMode(CalculationMode mode)
{
    m_mode = mode;
    settle();
}

void KeyframeAnimation::settle()
{
    m_usable = !m_values.empty() && std::all_of(m_values.begin(), m_values.end(), [&](const AnimValue& v) {
        return isUsable(v) && sameKind(v, m_values.front());
    });
    size_t n = m_values.size();
    bool discrete = m_mode == CalculationMode::Discrete;
    // Discrete mode may bring one time more than there are values, to close the last slot; valueAt
    // reads just the first n.
    bool sizeFits = m_keyTimes.size() == n || (discrete && m_keyTimes.size() == n + 1);
    bool valid = sizeFits && !m_keyTimes.empty();
    for (size_t i = 0; valid && i < m_keyTimes.size(); ++i) {
        double k = m_keyTimes[i];
        if (!std::isfinite(k) || k < 0 || k > 1 || (i > 0 && k < m_keyTimes[i - 1]))
            valid = false;
    }
    if (valid) {
        m_times = m_keyTimes;
        return;
    }
    // Even spacing: n − 1 segments when interpolating, n equal slots when holding values.
    m_times.assign(n, 0);
    // Three values land at 0, 0.5 and 1 when interpolated, and at 0, 1/3 and 2/3 when held. A
    // single value divides by 1, not by 0.
    size_t spans = discrete ? n : (n > 1 ? n - 1 : 1);
    for (size_t i = 0; i < n; ++i)
        m_times[i] = double(i) / double(spans);
}

AnimValue KeyframeAnimation::valueAt(double fraction) const
{
    size_t n = m_values.size();
    if (!m_usable || !std::isfinite(fraction))
        return {};
    if (n == 1)
        return m_values.front();
    const NumberList& times = m_times;
    double f = std::clamp(fraction, 0.0, 1.0);

    if (m_mode == CalculationMode::Discrete) {
        size_t index = 0;
        // The last value whose time has come wins, also among equal times; before the first key
        // time the first value holds.
        for (size_t i = 0; i < n; ++i)
            if (times[i] <= f)
                index = i;
        return m_values[index];
    }

    if (f <= times.front())
        return m_values.front();
    if (f >= times[n - 1])
        return m_values.back();
    size_t e = 0;
    // Stops at n - 2 so that e + 1 stays a valid index. With times 0, 0.5, 1 and f = 0.75, e
    // becomes 1 and local 0.5.
    while (e < n - 2 && f >= times[e + 1])
        ++e;
    double span = times[e + 1] - times[e];
    double local = span > 0 ? (f - times[e]) / span : 1;
    if (e < m_timingFunctions.size())
        local = m_timingFunctions[e].evaluate(local);
    return interpolate(m_values[e], m_values[e + 1], local);
}

void KeyframeAnimation::applySample(
    double, double fraction, double, LayerProperties& properties, const LayerProperties&) const
{
    // An empty value, from unusable values or a non-finite fraction, leaves the property as it
    // was.
    AnimValue v = valueAt(fraction);
    if (!isEmpty(v))
        writeValue(properties, path(), v);
}

} // namespace layers
