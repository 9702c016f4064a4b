#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The named stages of an island frame, in the order the frame runs them. A stage that an owner's request
// (`Need`) stands for carries that request's name; clock, terminals, overlays, input and paint have none.
enum class FrameStage : std::uint8_t {
    clock,
    look,
    pointer,
    level,
    open,
    band,
    layout,
    terminals,
    widgets,
    snapshot,
    editor,
    sessions,
    overlays,
    input,
    cat,
    paint,
};

inline constexpr std::size_t frameStageCount = std::size_t(FrameStage::paint) + 1;

// The stage's name as the developer tools write it ("layout").
const char* frameStageName(FrameStage stage);

// The timing probe of the frame loop: while on, it times each frame's steps and records every frame of
// one opening or closing of the island, from the change of direction until the island rests. Durations
// are in milliseconds. What a finished measurement is written to belongs to the developer tooling,
// which installs `onFinish`. Main thread only.
//
// Every time the probe takes or is given is on its own host clock, which nothing but a test replaces:
// the promo film moves the island's clocks, and the late-frame rule compares the frame driver's target
// with the end of drawing, so both must come from this one clock.
//
// Whether on or not, the probe counts the island frames, the stages they ran and the part calls those
// stages are made of: plain counters that cost a frame no allocation, read by the program-level tests and,
// through the developer tools, by the idle benchmark.
class PerfProbe {
public:
    // What the frame loop ran since the program started, summed over its islands. The first three fields
    // keep their place, so a reader of an older or newer build finds them where it looks.
    struct Counts {
        std::uint64_t frames = 0;
        std::uint64_t stages = 0;
        std::uint64_t partCalls = 0;
        std::array<std::uint64_t, frameStageCount> byStage {};

        std::uint64_t runs(FrameStage stage) const { return byStage[std::size_t(stage)]; }
    };
    struct Frame {
        double tick = 0;
        double work = 0;
        double draw = 0;
        double commit = 0;
        double progress = 0;
        double band = 0;
        double width = 0;
        double height = 0;
        double target = 0;
    };

    struct Step {
        // The frame loop names its steps with string literals; keeping the pointer makes a mark free of
        // allocation.
        const char* label = "";
        double ms = 0;
    };

    // A measurement ends after this many frames at the latest; the frames are reserved up front.
    static constexpr std::size_t maxFrames = 601;

    // The program's probe, on when the environment asks for it.
    static PerfProbe& shared();
    // Whether an environment switches the probe on: BRIGHTMOOR_PERF or BRIGHTMOOR_DEBUG exactly "1".
    static bool switchedOn(const std::function<std::optional<std::string>(const char*)>& environment);

    PerfProbe();

    bool on = false;
    bool active = false;
    // The direction of the measured motion: true while opening.
    bool opening = false;
    double start = 0;
    int rest = 0;
    double tickStart = 0;
    std::optional<bool> lastWants;
    double lastMark = 0;
    Step slowest;
    std::vector<Frame> frames;
    QStringList notes;
    // Free text every summary carries.
    QString label;

    // The host clock in seconds: monotonic uptime unless a test gives its own.
    std::function<double()> clock;
    double now() const { return clock(); }

    // Called when a measurement ends, with the trailing frames that neither drew nor moved trimmed
    // away; `cut` when a change of direction ended it early.
    std::function<void(PerfProbe&, bool cut)> onFinish;

    // A frame of an island begins. A frame nothing asked for, which the frame witness runs in full only to
    // show that its picture held, counts as the frame it stands for: none, and none of its stages either.
    void countFrame(bool asked = true)
    {
        m_frameCounted = asked;
        if (asked)
            ++live().frames;
    }
    // A stage of the frame runs; `partCalls` is how many part calls it is made of.
    void countStage(FrameStage stage, int partCalls)
    {
        if (!m_frameCounted)
            return;
        Counts& counts = live();
        ++counts.stages;
        ++counts.byStage[std::size_t(stage)];
        counts.partCalls += std::uint64_t(partCalls);
    }
    const Counts& counts() const { return m_countsPlace ? *m_countsPlace : m_ownCounts; }
    // Keeps the counts in `place` from now on, starting from those so far; null takes them back into the
    // probe. The place must outlive its use.
    void keepCountsIn(Counts* place);

    // The step that ended now: its duration since the previous mark, kept when it is the slowest yet.
    void mark(const char* label);
    // A text with the time since the measurement began; nothing when none runs.
    void note(const QString& text);
    // When a drawing starts: now while a measurement runs, else 0 (the drawing is not measured).
    double drawStart() const { return on && active ? now() : 0; }
    // A drawing that began at `start` ended now: its time goes to the frame being measured.
    void drawEnd(double start);
    void finish(bool cut);

private:
    Counts& live() { return m_countsPlace ? *m_countsPlace : m_ownCounts; }
    bool m_frameCounted = true;

    Counts m_ownCounts;
    Counts* m_countsPlace = nullptr;
};
