/*
 * Resolves missing end values at every sample, then blends and writes the result.
 */
#include "platform/layers/BasicAnimation.h"

namespace layers {

BasicAnimation::BasicAnimation(std::string keyPath)
    : Animation(std::move(keyPath))
{
}

std::unique_ptr<Animation> BasicAnimation::clone() const
{
    return std::make_unique<BasicAnimation>(*this);
}

void BasicAnimation::applySample(
    double, double fraction, double, LayerProperties& properties, const LayerProperties& model) const
{
    // The start comes from the properties built so far, the end from the untouched model, so
    // earlier animations shift only the start.
    AnimValue from = isEmpty(m_from) ? readValue(properties, path()) : m_from;
    AnimValue to = isEmpty(m_to) ? readValue(model, path()) : m_to;
    writeValue(properties, path(), interpolate(from, to, fraction));
}

} // namespace layers
