#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The timing probe of the frame loop: while on, it times each frame's steps and records every frame of
// one opening or closing of the island, from the change of direction until the island rests. Durations
// are in milliseconds. What a finished measurement is written to belongs to the developer tooling,
// which installs `onFinish`. Main thread only.
//
// Every time the probe takes or is given is on its own host clock, which nothing but a test replaces:
// the promo film moves the island's clocks, and the late-frame rule compares the frame driver's target
// with the end of drawing, so both must come from this one clock.
class PerfProbe {
public:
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

    // The step that ended now: its duration since the previous mark, kept when it is the slowest yet.
    void mark(const char* label);
    // A text with the time since the measurement began; nothing when none runs.
    void note(const QString& text);
    // When a drawing starts: now while a measurement runs, else 0 (the drawing is not measured).
    double drawStart() const { return on && active ? now() : 0; }
    // A drawing that began at `start` ended now: its time goes to the frame being measured.
    void drawEnd(double start);
    void finish(bool cut);
};
