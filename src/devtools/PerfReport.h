#pragma once

#include <functional>
#include <string>

class PerfProbe;

// What a finished measurement of the timing probe leaves: one summary line appended to "frames.log" and
// the frames as "last-open.csv" or "last-close.csv", in the self-test folder's "perf" folder. Numbers
// are written without the locale (a German one would write "1,5").
class PerfReport {
public:
    // What the summary carries besides the frames.
    struct Context {
        // The local time of the finish, "HH:mm:ss.SSS".
        std::string stamp;
        // The island's expansion speed setting ("medium").
        std::string speed;
        // The screen's refresh rate in Hz; 0 or less when unknown (60 is taken).
        double refreshRate = 60;
    };

    // Where the reports go and what the summary reads at the finish.
    struct Environment {
        std::string folder; // the "perf" folder
        std::function<std::string()> stamp;
        std::function<std::string()> speed;
        std::function<double()> refreshRate;
    };

    // The summary line with its line feed.
    static std::string summary(const PerfProbe& probe, bool cut, const Context& context);
    static std::string csv(const PerfProbe& probe);
    // Writes both; nothing when fewer than two frames are left. Failures are ignored: a lost report.
    static void write(const std::string& folder, const PerfProbe& probe, bool cut, const Context& context);
    // Points the probe's finish at the report.
    static void install(PerfProbe& probe, Environment environment);
};
