#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

// The timing probe of the frame loop: while on, it times each frame's steps and records every frame of
// one opening or closing of the island, from the change of direction until the island rests. Times are
// media time; durations in milliseconds. What a finished measurement is written to belongs to the
// developer tooling, which installs `onFinish`. Main thread only.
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
        QString label;
        double ms = 0;
    };

    static PerfProbe& shared();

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

    // Called when a measurement ends; `cut` when a change of direction ended it early.
    std::function<void(PerfProbe&, bool cut)> onFinish;

    // The step that ended now: its duration since the previous mark, kept when it is the slowest yet.
    void mark(const char* label, double mediaTime);
    // A text with the time since the measurement began; nothing when none runs.
    void note(const QString& text, double mediaTime);
    void finish(bool cut);
};
