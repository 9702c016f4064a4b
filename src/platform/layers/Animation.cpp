/*
 * Turns a time into a position within the current iteration and hands it to the subclass through
 * applySample. apply checks the timing numbers, settles the iteration and active durations,
 * handles the fill modes outside the active span, then wraps and eases. phaseAt classifies a time
 * by the same elapsed and active durations, but ignores fill mode and time offset.
 */
#include "platform/layers/Animation.h"

#include <cmath>

namespace layers {

namespace {

// x wrapped into [0, m).
double wrap(double x, double m)
{
    // Using floor carries negative input into range too: wrap(-0.5, 2) is 1.5. A tiny negative x
    // can round up to m itself, which the next line turns into 0.
    double r = x - std::floor(x / m) * m;
    return r >= m ? 0 : r;
}

} // namespace

Animation::Animation(std::string keyPath)
    : m_keyPath(std::move(keyPath))
    , m_path(parseKeyPath(m_keyPath))
{
}

double Animation::activeDurationFor(double duration) const
{
    if (m_repeatDuration > 0)
        return m_repeatDuration;
    if (m_repeatCount > 0)
        return m_repeatCount * duration;
    return duration;
}

Animation::Phase Animation::phaseAt(double t, double duration) const
{
    double active = activeDurationFor(duration);
    // Written as !(x > 0) rather than x <= 0 so that NaN is caught as well.
    if (!(duration > 0) || !std::isfinite(duration) || !(active > 0) || std::isnan(active))
        return Phase::After;
    double elapsed = (t - m_beginTime) * m_speed;
    if (std::isnan(elapsed))
        return Phase::After;
    if (elapsed < 0)
        return Phase::Before;
    if (elapsed >= active)
        return Phase::After;
    return Phase::Active;
}

void Animation::apply(double t, LayerProperties& properties, const LayerProperties& model, double inherited) const
{
    double d = m_duration > 0 ? m_duration : inherited;
    if (!std::isfinite(t) || !std::isfinite(d) || !(d > 0) || !std::isfinite(m_beginTime) || !std::isfinite(m_speed)
        || !std::isfinite(m_timeOffset))
        return;
    double active = activeDurationFor(d);
    if (!(active > 0) || std::isnan(active))
        return;
    bool backwards = m_fillMode == FillMode::Backwards || m_fillMode == FillMode::Both;
    bool forwards = m_fillMode == FillMode::Forwards || m_fillMode == FillMode::Both;

    double elapsed = (t - m_beginTime) * m_speed;
    double simple;
    if (elapsed >= active) {
        if (!forwards || m_removedOnCompletion)
            return;
        // Held at the end of the last iteration.
        double iterations = active / d;
        // With a duration of 2 and a repeat count of 2.5, part is 0.5 and the hold is at 1 second.
        // A whole count leaves part at 0 and must hold at d; 0 would show the first value instead
        // of the last.
        double part = iterations - std::floor(iterations);
        simple = part > 0 ? part * d : d;
    } else {
        if (elapsed < 0) {
            if (!backwards)
                return;
            elapsed = 0;
        }
        double phase = elapsed + m_timeOffset;
        // An endless animation skips this wrap, since multiplying by an infinite m would give NaN.
        if (std::isfinite(active))
            phase = wrap(phase, active);
        simple = wrap(phase, d);
    }
    double fraction = simple / d;
    if (m_timingFunction)
        fraction = m_timingFunction->evaluate(fraction);
    applySample(simple, fraction, d, properties, model);
}

double Animation::preferredFramesPerSecond() const
{
    if (m_frameRateRange.preferred > 0)
        return m_frameRateRange.preferred;
    return m_frameRateRange.maximum;
}

} // namespace layers
