#pragma once

#include "platform/layers/LayerProperties.h"
#include "platform/layers/TimingFunction.h"

#include <limits>
#include <memory>
#include <optional>
#include <string>

namespace layers {

// What an animation does outside its active time: Removed shows the model value, Backwards holds the
// first value before the begin time, Forwards holds the last value after the end (only while the
// animation is not removed on completion).
enum class FillMode { Removed, Forwards, Backwards, Both };

// Frames per second an animation asks for; all zero means "no preference" (the host's full rate).
struct FrameRateRange {
    double minimum = 0;
    double maximum = 0;
    double preferred = 0;

    bool isDefault() const { return maximum <= 0 && preferred <= 0; }
    bool operator==(const FrameRateRange&) const = default;
};

// The timing every animation kind shares, with the platform's media-timing meaning:
//
//   elapsed = (t − beginTime) · speed, where t is the layer's local time (or the group's time);
//   active duration = repeatDuration when set, else repeatCount · duration (infinite repeat count:
//   forever), else one duration;
//   within the active duration the phase is (elapsed + timeOffset) wrapped into the active duration,
//   and the iteration's simple time is that phase modulo the duration, so a time offset starts the
//   animation part-way through its cycle without changing how long it runs.
//
// An animation without a positive, finite duration, or with any timing number NaN, has no effect: the
// property keeps its model value. A child of a group whose duration is 0 takes the group's duration.
class Animation {
public:
    enum class Kind { Basic, Keyframe, Spring, Group };
    enum class Phase { Before, Active, After };
    static constexpr double infinity = std::numeric_limits<double>::infinity();

    virtual ~Animation() = default;
    virtual Kind kind() const = 0;
    virtual std::unique_ptr<Animation> clone() const = 0;

    // Empty for groups.
    const std::string& keyPath() const { return m_keyPath; }
    KeyPath path() const { return m_path; }

    double beginTime() const { return m_beginTime; }
    void setBeginTime(double t) { m_beginTime = t; }
    double duration() const { return m_duration; }
    void setDuration(double d) { m_duration = d; }
    double speed() const { return m_speed; }
    void setSpeed(double s) { m_speed = s; }
    double timeOffset() const { return m_timeOffset; }
    void setTimeOffset(double t) { m_timeOffset = t; }
    double repeatCount() const { return m_repeatCount; }
    void setRepeatCount(double n) { m_repeatCount = n; }
    double repeatDuration() const { return m_repeatDuration; }
    void setRepeatDuration(double d) { m_repeatDuration = d; }
    FillMode fillMode() const { return m_fillMode; }
    void setFillMode(FillMode mode) { m_fillMode = mode; }
    bool isRemovedOnCompletion() const { return m_removedOnCompletion; }
    void setRemovedOnCompletion(bool removed) { m_removedOnCompletion = removed; }
    const std::optional<TimingFunction>& timingFunction() const { return m_timingFunction; }
    void setTimingFunction(std::optional<TimingFunction> f) { m_timingFunction = f; }
    FrameRateRange frameRateRange() const { return m_frameRateRange; }
    void setFrameRateRange(FrameRateRange range) { m_frameRateRange = range; }

    // The active duration for a given iteration duration (see above); infinite for endless repeats.
    double activeDuration() const { return activeDurationFor(m_duration); }
    Phase phaseAt(double t) const { return phaseAt(t, m_duration); }

    // Applies the animation's value at time t to `properties`, which hold the value built so far (the
    // model with the earlier animations applied); `model` is the layer's model, the target of a basic
    // animation without a to-value. `inheritedDuration` is a group's duration, for children without one.
    void apply(double t, LayerProperties& properties, const LayerProperties& model, double inheritedDuration = 0) const;

    // The highest rate this animation asks for while it runs; 0 when it has no preference.
    virtual double preferredFramesPerSecond() const;

protected:
    explicit Animation(std::string keyPath);
    Animation(const Animation&) = default;
    Animation& operator=(const Animation&) = default;

    // simpleTime: seconds into the current iteration; fraction: simpleTime / duration after the
    // animation's own timing function; duration: the iteration duration in force.
    virtual void applySample(double simpleTime, double fraction, double duration, LayerProperties& properties,
        const LayerProperties& model) const = 0;

    double activeDurationFor(double duration) const;
    Phase phaseAt(double t, double duration) const;

private:
    std::string m_keyPath;
    KeyPath m_path = KeyPath::Unknown;
    double m_beginTime = 0;
    double m_duration = 0;
    double m_speed = 1;
    double m_timeOffset = 0;
    double m_repeatCount = 0;
    double m_repeatDuration = 0;
    FillMode m_fillMode = FillMode::Removed;
    bool m_removedOnCompletion = true;
    std::optional<TimingFunction> m_timingFunction;
    FrameRateRange m_frameRateRange;
};

} // namespace layers
