// A film backdrop in the running program: it loops while the island is open, and once the island has
// closed its decoding stops, also after the film has been round once.

#include "foundation/BackgroundConfig.h"
#include "foundation/Prefs.h"
#include "island/IslandChromeDriver.h"
#include "island/IslandBackdrop.h"
#include "island/IslandController.h"
#include "island/IslandInput.h"
#include "program/ProgramFixture.h"
#include "support/Tools.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>

namespace {

// The CPU ticks (user and system) of each of this process's threads, by thread id, with its name.
struct ThreadTicks {
    std::string name;
    long long ticks = 0;
};

std::map<int, ThreadTicks> threadTicks()
{
    std::map<int, ThreadTicks> threads;
    const QStringList ids = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& id : ids) {
        QFile file(QStringLiteral("/proc/self/task/") + id + QStringLiteral("/stat"));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray stat = file.readAll();
        // The name is in parentheses and may hold spaces; the fields after it are plain.
        const qsizetype open = stat.indexOf('(');
        const qsizetype close = stat.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        // utime and stime are fields 14 and 15 of the whole line, 12 and 13 after the name.
        if (fields.size() < 13)
            continue;
        threads[id.toInt()]
            = { stat.mid(open + 1, close - open - 1).toStdString(), fields[11].toLongLong() + fields[12].toLongLong() };
    }
    return threads;
}

// The threads in `now` that `before` did not have, with the ticks they gained since `since`.
long long ticksOfNewThreads(const std::map<int, ThreadTicks>& before, const std::map<int, ThreadTicks>& since,
    const std::map<int, ThreadTicks>& now, std::string& names)
{
    long long gained = 0;
    names.clear();
    for (const auto& [id, thread] : now) {
        if (before.contains(id))
            continue;
        const auto earlier = since.find(id);
        const long long delta = thread.ticks - (earlier == since.end() ? 0 : earlier->second.ticks);
        gained += delta;
        if (delta > 0)
            names += thread.name + " +" + std::to_string(delta) + " ";
    }
    return gained;
}

// A one-second film of 30 frames, made by ffmpeg in the backdrop folder.
bool makeFilm(const std::string& file)
{
    const std::string folder = ProgramFixture::dataFolder() + "/background";
    std::filesystem::create_directories(folder);
    const testsupport::ToolRun made = testsupport::runTool({ "ffmpeg", "-nostdin", "-v", "error", "-y", "-f",
        "lavfi", "-i", "testsrc=size=320x180:rate=30", "-t", "1", "-pix_fmt", "yuv420p", folder + "/" + file });
    return made.exitCode == 0 && std::filesystem::exists(folder + "/" + file);
}

} // namespace

TEST(ProgramVideoIdle, AFilmThatHasLoopedStopsDecodingWhenTheIslandCloses)
{
    ProgramFixture program;
    IslandController& c = program.island();
    const IslandBackdrop* backdrop = &c.inspect().chrome().backdrop();
    ASSERT_TRUE(makeFilm("loop.mp4")) << "ffmpeg made no film";
    ASSERT_TRUE(program.openIsland()) << "the island did not open";

    // Everything the film brings (the player's demuxing, decoding and rendering threads, the frame
    // worker) starts after this.
    const std::map<int, ThreadTicks> before = threadTicks();
    BackgroundConfig film;
    film.kind = BackgroundKind::video;
    film.videoFile = QStringLiteral("loop.mp4");
    film.videoName = QStringLiteral("loop.mp4");
    film.strength = 1;
    Prefs::shared().setBackground(film);
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return backdrop->playing(); })) << "the film never played";

    // Round once: past the middle of the film, then back near its start.
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return backdrop->playbackPosition() > 0.6; }))
        << "the film never got past its middle";
    EXPECT_TRUE(ProgramFixture::turnUntil([&] { return backdrop->playbackPosition() < 0.4; }))
        << "the film stopped at its end instead of looping; at " << backdrop->playbackPosition() << " s";
    const std::map<int, ThreadTicks> playing = threadTicks();
    ASSERT_TRUE(std::any_of(playing.begin(), playing.end(), [&](const auto& thread) { return !before.contains(thread.first); }))
        << "the film runs on no thread of its own";

    c.input().closeIsland(c, true);
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return c.inspect().open().progress() < 0.01 && !backdrop->playing(); }))
        << "the island did not close or the film did not pause";
    EXPECT_TRUE(backdrop->hasMedia()) << "the paused film dropped its picture";

    // Idle: the film's threads gain no tick over two seconds of the running program. A thread still
    // decoding or spinning on a paused clock gains a tick every few tenths of a second.
    std::map<int, ThreadTicks> since = threadTicks();
    QElapsedTimer quiet;
    quiet.start();
    std::string names;
    std::string busy;
    const bool idle = ProgramFixture::turnUntil(
        [&] {
            const std::map<int, ThreadTicks> now = threadTicks();
            if (ticksOfNewThreads(before, since, now, names) > 0) {
                busy = names;
                since = now;
                quiet.restart();
            }
            return quiet.elapsed() >= 2000;
        },
        20000);
    EXPECT_TRUE(idle) << "the paused film's threads kept working: " << busy;
}
