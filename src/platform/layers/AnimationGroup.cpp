/*
 * Maps the group's eased time onto its children, and owns them as deep copies made through clone,
 * so copied groups share no child.
 */
#include "platform/layers/AnimationGroup.h"

#include <algorithm>

namespace layers {

AnimationGroup::AnimationGroup()
    : Animation(std::string())
{
}

AnimationGroup::AnimationGroup(const AnimationGroup& other)
    : Animation(other)
{
    for (const auto& child : other.m_children)
        m_children.push_back(child->clone());
}

AnimationGroup& AnimationGroup::operator=(const AnimationGroup& other)
{
    // Without this check, self-assignment would clear the very children about to be cloned.
    if (this != &other) {
        Animation::operator=(other);
        m_children.clear();
        for (const auto& child : other.m_children)
            m_children.push_back(child->clone());
    }
    return *this;
}

std::unique_ptr<Animation> AnimationGroup::clone() const
{
    return std::make_unique<AnimationGroup>(*this);
}

double AnimationGroup::preferredFramesPerSecond() const
{
    double own = Animation::preferredFramesPerSecond();
    if (own > 0)
        return own;
    // The fastest child decides, as the group has to keep up with it.
    double best = 0;
    for (const auto& child : m_children)
        best = std::max(best, child->preferredFramesPerSecond());
    return best;
}

void AnimationGroup::applySample(
    double, double fraction, double duration, LayerProperties& properties, const LayerProperties& model) const
{
    // Uses the eased fraction, not the simple time: 0.25 of a 4-second group puts the children at
    // 1 second. They run in insertion order, each building on the properties left by those before
    // it.
    double groupTime = fraction * duration;
    for (const auto& child : m_children)
        child->apply(groupTime, properties, model, duration);
}

} // namespace layers
