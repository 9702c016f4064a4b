#pragma once

#include "island/Tween.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

// The stages of an island frame an owner can ask to run, in the order the frame runs them.
enum class Need : std::uint8_t {
    pointer,
    open,
    layout,
    sessions,
    widgets,
    band,
    level,
    notice,
    cat,
    readings,
    look,
    editor,
    snapshot,
    // The repaint alone: the picture must be drawn again though no stage's result moved.
    paint,
};

inline constexpr std::size_t needCount = std::size_t(Need::paint) + 1;

// A set of stages, one bit each.
class NeedSet {
public:
    constexpr NeedSet() = default;
    constexpr NeedSet(std::initializer_list<Need> needs)
    {
        for (Need n : needs)
            add(n);
    }
    constexpr void add(Need n) { m_bits |= bit(n); }
    constexpr void add(NeedSet other) { m_bits |= other.m_bits; }
    constexpr bool has(Need n) const { return (m_bits & bit(n)) != 0; }
    constexpr bool empty() const { return m_bits == 0; }
    constexpr bool operator==(const NeedSet&) const = default;

private:
    static constexpr std::uint16_t bit(Need n) { return std::uint16_t(1u << unsigned(n)); }
    std::uint16_t m_bits = 0;
};

// What the next frame of one island must step, asked for by the owners that changed something: at the
// next frame, at a deadline in island time, or on every frame while a tween of theirs still moves. A
// stage not asked for may keep the last frame's result. The owners' verbs ask; the frame loop takes.
// Main thread only.
class FrameRequests {
public:
    // `wake` is called when the first request of a quiet spell arrives (nothing asked since the last
    // take), so a driver that sleeps can start frames again.
    explicit FrameRequests(std::function<void()> wake = {});

    // At the next frame.
    void request(Need need);
    // At the first frame at or after `islandTime`; an earlier deadline for the same stage wins.
    void requestAt(Need need, double islandTime);
    // On every frame until the tween has finished, and on the first frame after, which lands it.
    void keepWhile(Need need, const Tween& tween);

    // This frame's needs at island time `now`: what was asked, the deadlines due and the tweens still
    // kept. Clears what it hands out; a kept tween stays until its landing frame is taken.
    NeedSet take(double now);
    // When the next frame is due: `now` while anything is asked or kept, the earliest deadline, or
    // nothing at all when nothing waits.
    std::optional<double> next(double now) const;

    // What was asked since the last take (deadlines not yet due are not in it).
    NeedSet asked() const { return m_asked; }

private:
    bool quiet() const;

    std::function<void()> m_wake;
    NeedSet m_asked;
    std::array<std::optional<double>, needCount> m_deadlines {};
    // Island time at which each kept tween ends; its need is taken on every frame up to the first at or
    // after that time.
    std::array<std::optional<double>, needCount> m_keptUntil {};
};
