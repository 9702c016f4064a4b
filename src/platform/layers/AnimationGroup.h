#pragma once

#include "platform/layers/Animation.h"

#include <vector>

namespace layers {

// Runs its children on its own time line: the group's time, after its own timing function, is the
// children's time, so the group's duration and curve map onto all of them. A child without a duration
// lasts as long as the group; a child that runs longer is cut at the group's end.
class AnimationGroup : public Animation {
public:
    AnimationGroup();
    AnimationGroup(const AnimationGroup& other);
    AnimationGroup& operator=(const AnimationGroup& other);

    Kind kind() const override { return Kind::Group; }
    std::unique_ptr<Animation> clone() const override;

    void addAnimation(const Animation& child) { m_children.push_back(child.clone()); }
    const std::vector<std::unique_ptr<Animation>>& animations() const { return m_children; }

    double preferredFramesPerSecond() const override;

protected:
    void applySample(double simpleTime, double fraction, double duration, LayerProperties& properties,
        const LayerProperties& model) const override;

private:
    std::vector<std::unique_ptr<Animation>> m_children;
};

} // namespace layers
