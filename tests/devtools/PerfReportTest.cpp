/*
 * Checks the summary line and the frame table that a finished measurement writes. Each test fills
 * a PerfProbe with hand-written frames, so no clock or frame loop is involved, and passes it to
 * Finished, which installs the report and ends the measurement. The report then appends one line
 * to frames.log and writes the frames to last-open.csv or last-close.csv, depending on the
 * direction. Frames hold their points in time in seconds, while the times written out are
 * milliseconds.
 */
#include "devtools/PerfReport.h"
#include "island/PerfProbe.h"
#include "support/TempDir.h"

#include <QLocale>
#include <algorithm>
#include <clocale>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>

namespace {

namespace fs = std::filesystem;

using Frame = PerfProbe::Frame;

// A probe that measured the frames given, from a start at 10 s.
PerfProbe measured(std::vector<Frame> frames, bool opening = true)
{
    // The state of a measurement under way is set field by field; finishing the probe is what
    // clears active again.
    PerfProbe probe;
    probe.on = true;
    probe.active = true;
    probe.opening = opening;
    probe.start = 10;
    probe.frames = std::move(frames);
    return probe;
}

// Gives a test its own report folder and reads back what was written there. dir must stay declared
// before folder, whose initialiser uses it. The folder is not created here: the report makes it
// once it has something to write, and the test for short measurements relies on its absence.
struct Finished {
    testsupport::TempDir dir;
    std::string folder = dir.file("home/bright-moor/selftest/perf");
    std::vector<bool> finishes;

    // Finishes the measurement through the probe, as the frame loop does.
    void finish(PerfProbe& probe, bool cut, double refreshRate = 60)
    {
        // The report must be installed before the probe finishes, or nothing would be written.
        // Time and speed are fixed so that a log line can be compared whole.
        PerfReport::install(probe,
            { folder, [] { return std::string("21:30:00.000"); }, [] { return std::string("medium"); },
                [refreshRate] { return refreshRate; } });
        probe.finish(cut);
    }
    std::optional<std::string> log() const { return testsupport::readFile(folder + "/frames.log"); }
    std::optional<std::string> csv(const char* name) const { return testsupport::readFile(folder + "/" + name); }
};

// The column late sits between progress and band, though Frame has no such field: it is worked out
// from commit and target.
const char* header = "t_ms,interval_ms,work_ms,draw_ms,progress,late,band,width,height\n";

// The last two frames are undrawn and repeat progress 1, so neither file counts them and the
// duration ends at 10.050. Commits lie 17 and 33 ms apart; 33 ms is about two periods at 60 Hz,
// hence one dropped frame. Work averages 4.75 / 3 = 1.58, and frameCPU is the largest work plus
// draw of a single frame, 1.5 + 3 = 4.5.
TEST(PerfReport, AnOpeningThatSettlesWithItsUndrawnTailTrimmed)
{
    // tick, work, draw, commit, progress, band, width, height, target
    PerfProbe probe = measured({
        { 10.000, 1.25, 2, 10.004, 0.3, 0, 300, 40, 10.0167 },
        { 10.017, 1.5, 3, 10.021, 0.7, 0.125, 500, 200, 10.0333 },
        { 10.050, 2, 1, 10.054, 1, 0.25, 640, 470, 10.0667 },
        { 10.067, 0.5, 0, 0, 1, 0.25, 640, 470, 10.0833 },
        { 10.083, 0.5, 0, 0, 1, 0.25, 640, 470, 10.1 },
    });
    Finished f;
    f.finish(probe, false);
    EXPECT_EQ(f.log(),
        "21:30:00.000  open  speed=medium dur=50ms frames=3 painted=3 dropped=1 worst=33.0ms settleDrop=0 late=0 "
        "work avg=1.58 max=2.00 draw avg=2.00 max=3.00 frameCPU max=4.50\n");
    EXPECT_EQ(f.csv("last-open.csv"),
        std::string(header)
            + "0.00,0.00,1.25,2.00,0.3000,0,0.0000,300.000,40.000\n"
              "17.00,17.00,1.50,3.00,0.7000,0,0.1250,500.000,200.000\n"
              "50.00,33.00,2.00,1.00,1.0000,0,0.2500,640.000,470.000\n");
    EXPECT_FALSE(fs::exists(f.folder + "/last-close.csv"));
}

TEST(PerfReport, ACutClosingCarriesItsLabelAndNotes)
{
    // The undrawn first frame stays, because only the tail is trimmed. It counts towards the work
    // average, (9.5 + 1) / 2 = 5.25, but not towards the draw average, which is 0.5 over one
    // painted frame. A single commit leaves no gap to measure, so worst is 0.0.
    PerfProbe probe = measured(
        {
            { 10.000, 9.5, 0, 0, 1, 1, 640, 470, 0 },
            { 10.016, 1, 0.5, 10.020, 0.8, 0.5, 600, 400, 0 },
        },
        false);
    // The label goes between time and direction, where an unlabelled run shows two spaces; the
    // notes follow the cut mark, joined by commas.
    probe.label = QStringLiteral("run 3");
    probe.notes = QStringList { QStringLiteral("slow-tick@0ms:layout=6.0ms"), QStringLiteral("render@4ms") };
    Finished f;
    f.finish(probe, true);
    EXPECT_EQ(f.log(),
        "21:30:00.000 run 3 close speed=medium dur=16ms frames=2 painted=1 dropped=0 worst=0.0ms settleDrop=0 late=0 "
        "work avg=5.25 max=9.50 draw avg=0.50 max=0.50 frameCPU max=9.50 (cut) slow-tick@0ms:layout=6.0ms,render@4ms\n");
    EXPECT_EQ(f.csv("last-close.csv"),
        std::string(header)
            + "0.00,0.00,9.50,0.00,1.0000,0,1.0000,640.000,470.000\n"
              "16.00,16.00,1.00,0.50,0.8000,0,0.5000,600.000,400.000\n");
}

// A gap drops its length in periods, rounded, less one. At 120 Hz a period is 8.33 ms: 25 ms are
// three periods and drop two, 12 ms are 1.44 and drop none.
TEST(PerfReport, DroppedFramesCountInTheScreensPeriod)
{
    struct Case {
        const char* name;
        double refreshRate;
        std::vector<double> commits; // each frame moves
        std::vector<double> settledCommits; // then frames that stand still
        const char* counts;
    };
    const Case cases[] = {
        { "120 Hz: 25 ms drops two, 12 ms none", 120, { 10.000, 10.025, 10.037 }, {},
            "dropped=2 worst=25.0ms settleDrop=0" },
        { "60 Hz: 33 ms drops one", 60, { 10.000, 10.033 }, {}, "dropped=1 worst=33.0ms settleDrop=0" },
        { "a rate of 0 counts as 60 Hz", 0, { 10.000, 10.033 }, {}, "dropped=1 worst=33.0ms settleDrop=0" },
        { "a negative rate counts as 60 Hz", -5, { 10.000, 10.050 }, {}, "dropped=2 worst=50.0ms settleDrop=0" },
        { "a gap while standing still is a settle drop", 60, { 10.000 }, { 10.050 },
            "dropped=0 worst=0.0ms settleDrop=2" },
    };
    for (const Case& c : cases) {
        std::vector<Frame> frames;
        double progress = 0;
        for (double commit : c.commits) {
            progress += 0.1;
            frames.push_back({ commit - 0.002, 1, 1, commit, progress, 0, 300, 40, 0 });
        }
        // Progress stays as it was, which makes these frames settled. They are drawn, so they are
        // not trimmed as a tail, and their 50 ms gap counts in settleDrop but not in worst.
        for (double commit : c.settledCommits)
            frames.push_back({ commit - 0.002, 1, 1, commit, progress, 0, 300, 40, 0 });
        PerfProbe probe = measured(frames);
        Finished f;
        f.finish(probe, false, c.refreshRate);
        ASSERT_TRUE(f.log()) << c.name;
        EXPECT_NE(f.log()->find(c.counts), std::string::npos) << c.name << ": " << *f.log();
    }
}

TEST(PerfReport, OnlyFramesDrawnAfterTheirTargetAreLate)
{
    // The last frame is undrawn, but its progress moved from 0.6 to 0.8, so it is no idle tail and
    // keeps its row in the table.
    PerfProbe probe = measured({
        { 10.000, 1, 1, 10.012, 0.2, 0, 300, 40, 10.010 }, // drawn after its target
        { 10.016, 1, 1, 10.020, 0.4, 0, 320, 60, 10.025 }, // in time
        { 10.032, 1, 1, 10.040, 0.6, 0, 340, 80, 0 }, // the fallback timer's: never late
        { 10.048, 1, 0, 0, 0.8, 0, 360, 100, 10.050 }, // not drawn: never late
    });
    Finished f;
    f.finish(probe, false);
    ASSERT_TRUE(f.log());
    EXPECT_NE(f.log()->find(" late=1 "), std::string::npos) << *f.log();
    EXPECT_EQ(f.csv("last-open.csv"),
        std::string(header)
            + "0.00,0.00,1.00,1.00,0.2000,1,0.0000,300.000,40.000\n"
              "16.00,16.00,1.00,1.00,0.4000,0,0.0000,320.000,60.000\n"
              "32.00,16.00,1.00,1.00,0.6000,0,0.0000,340.000,80.000\n"
              "48.00,16.00,1.00,0.00,0.8000,0,0.0000,360.000,100.000\n");
}

// The count that matters is the one after trimming. Below two frames not even the folder appears,
// yet the probe must still become inactive.
TEST(PerfReport, FewerThanTwoFramesLeaveNoFiles)
{
    const std::vector<std::vector<Frame>> cases = {
        {},
        { { 10.000, 1, 1, 10.004, 0.3, 0, 300, 40, 0 } },
        // Two frames, the second undrawn and unchanged: trimmed to one.
        { { 10.000, 1, 1, 10.004, 1, 0, 640, 470, 0 }, { 10.016, 1, 0, 0, 1, 0, 640, 470, 0 } },
    };
    for (const auto& frames : cases) {
        PerfProbe probe = measured(frames);
        Finished f;
        f.finish(probe, false);
        EXPECT_FALSE(fs::exists(f.folder)) << frames.size() << " frames";
        EXPECT_FALSE(probe.active);
    }
}

// 601 frames enclose 600 intervals of 1/60 s, hence exactly 10000 ms.
TEST(PerfReport, AFullMeasurementOfSixHundredAndOneFrames)
{
    std::vector<Frame> frames;
    for (int i = 0; i < 601; ++i)
        frames.push_back({ 10 + i / 60.0, 1, 1, 10 + i / 60.0 + 0.004, i / 600.0, 0, 300, 40, 0 });
    PerfProbe probe = measured(frames);
    Finished f;
    f.finish(probe, false);
    ASSERT_TRUE(f.log());
    EXPECT_NE(f.log()->find(" dur=10000ms frames=601 painted=601 dropped=0 "), std::string::npos) << *f.log();
    std::optional<std::string> csv = f.csv("last-open.csv");
    ASSERT_TRUE(csv);
    // One header line and one row for each frame.
    EXPECT_EQ(std::count(csv->begin(), csv->end(), '\n'), 602);
}

TEST(PerfReport, SummariesAppendAndEachDirectionKeepsItsLatestFrames)
{
    Finished f;
    for (int run = 0; run < 2; ++run) {
        for (bool opening : { true, false }) {
            // The second frame moves with the run: 16 ms after the start in the first, 1016 ms in
            // the second. The rows looked for below can therefore only come from the later run.
            PerfProbe probe = measured(
                { { 10, 1, 1, 10.004, 0.5, 0, 300, 40, 0 }, { 10.016 + run, 1, 1, 10.02 + run, 0.9, 0, 500, 200, 0 } },
                opening);
            f.finish(probe, false);
        }
    }
    std::optional<std::string> log = f.log();
    ASSERT_TRUE(log);
    EXPECT_EQ(std::count(log->begin(), log->end(), '\n'), 4);
    EXPECT_NE(f.csv("last-open.csv")->find("\n1016.00,1016.00,"), std::string::npos);
    EXPECT_NE(f.csv("last-close.csv")->find("\n1016.00,1016.00,"), std::string::npos);
}

TEST(PerfReport, ACommaLocaleStillWritesPoints)
{
    // Both the Qt default and the C locale are changed, as numbers may be formatted through
    // either. The values have fractions, so a decimal comma would show, and in the table it would
    // also split a column.
    QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The returned string may be overwritten by the next setlocale call, so it is copied before
    // the locale changes.
    const char* old = std::setlocale(LC_ALL, nullptr);
    const std::string saved = old ? old : "C";
    std::setlocale(LC_ALL, "de_DE.UTF-8"); // may be missing here; the Qt default still changes
    PerfProbe probe = measured({ { 10, 1.5, 2.25, 10.004, 0.5, 0.5, 300.5, 40, 0 },
        { 10.017, 1.5, 2.25, 10.0205, 0.75, 0.5, 320.5, 41, 0 } });
    Finished f;
    f.finish(probe, false);
    std::setlocale(LC_ALL, saved.c_str());
    QLocale::setDefault(previous);
    EXPECT_EQ(f.log(),
        "21:30:00.000  open  speed=medium dur=17ms frames=2 painted=2 dropped=0 worst=16.5ms settleDrop=0 late=0 "
        "work avg=1.50 max=1.50 draw avg=2.25 max=2.25 frameCPU max=3.75\n");
    EXPECT_EQ(f.csv("last-open.csv"),
        std::string(header)
            + "0.00,0.00,1.50,2.25,0.5000,0,0.5000,300.500,40.000\n"
              "17.00,17.00,1.50,2.25,0.7500,0,0.5000,320.500,41.000\n");
}

}
