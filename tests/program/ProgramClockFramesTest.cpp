// The closed island's ticking texts keep to the clock: the stopwatch beside the notch of a running
// session's turn shows each new second once that second has come, never before and never a whole
// second late, however few frames the closed island asks for.

#include "cat/CatLabel.h"
#include "island/IslandCat.h"
#include "island/IslandChromeDriver.h"
#include "island/IslandController.h"
#include "program/ProgramFixture.h"
#include "records/AgentSession.h"
#include "records/JsonFile.h"
#include "records/SessionPaths.h"

#include <QDateTime>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

double epochSeconds()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000;
}

} // namespace

TEST(ProgramClockFrames, TheStopwatchBesideTheNotchShowsEachSecondOfTheTurnOnTime)
{
    ProgramFixture program;
    IslandController& c = program.island();
    // A quarter of a second off the wall clock's own seconds, so a label that followed the wall clock's
    // seconds instead of the turn's would show its new seconds early.
    const double started = std::floor(epochSeconds()) - 20.25;
    AgentSession session;
    session.id = "clock-frames";
    session.agent = "claude";
    session.pid = ::getpid();
    session.cwd = ProgramFixture::home() + "/project";
    session.state = SessionState::running;
    session.prompt = "Count the seconds";
    session.updated = epochSeconds();
    session.turnStarted = started;
    writeJSON(session, SessionPaths::file(SessionPaths::sessions(), session.id));

    const CatLabel* label = &c.inspect().chrome().catLabel();
    ASSERT_TRUE(ProgramFixture::turnUntil([&] {
        return c.cat().catState() == CatState::working && label->current().startsWith(QStringLiteral("Claude Code "));
    })) << "the cat shows "
        << label->current().toStdString();

    // Watched for three seconds and more: each text is the turn's seconds at most most of a second ago.
    int changes = 0;
    int early = 0;
    int late = 0;
    QString last = label->current();
    const double until = epochSeconds() + 3.2;
    ProgramFixture::turnUntil(
        [&] {
            const double wall = epochSeconds();
            const QString shown = label->current();
            if (shown != last) {
                ++changes;
                last = shown;
            }
            const QString due = QStringLiteral("Claude Code ") + IslandCat::stopwatchText(std::floor(wall - started));
            // Read after the wall clock: a text read here was set at or before `wall`.
            const QString soonest
                = QStringLiteral("Claude Code ") + IslandCat::stopwatchText(std::floor(wall - started) + 1);
            const QString lastSecond
                = QStringLiteral("Claude Code ") + IslandCat::stopwatchText(std::floor(wall - started) - 1);
            if (shown == soonest)
                ++early;
            else if (shown != due && shown != lastSecond)
                ++late;
            return wall > until;
        },
        60000);
    EXPECT_GE(changes, 3) << "the stopwatch did not move on each second";
    EXPECT_EQ(early, 0) << "the stopwatch showed a second before it came";
    EXPECT_EQ(late, 0) << "the stopwatch fell a whole second behind";
}
