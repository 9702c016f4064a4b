// The music widget's transport buttons in the running program, against a player on a private session
// bus and running in the process table as its Linux build does.

#include "island/IslandController.h"
#include "island/IslandParts.h"
#include "program/ProgramFixture.h"
#include "support/FakeMprisPlayer.h"
#include "support/PrivateBus.h"
#include "widgets/music/MusicWidget.h"

#include <QDBusObjectPath>
#include <cstdlib>
#include <unistd.h>
#include <gtest/gtest.h>

using testsupport::FakeMprisPlayer;
using testsupport::PrivateBus;

TEST(ProgramMusic, TheOpenIslandsButtonsDriveThePlayer)
{
    PrivateBus bus;
    if (!bus.running())
        GTEST_SKIP() << "no dbus-daemon";
    // The program's session bus is the private one; it must be named before anything connects to it.
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8().constData(), 1);
    FakeMprisPlayer spotify;
    spotify.properties = { { "PlaybackStatus", "Playing" }, { "CanControl", true },
        { "Metadata",
            QVariantMap { { "xesam:title", "Glory Box" }, { "xesam:artist", QStringList { "Portishead" } },
                { "mpris:trackid", QVariant::fromValue(QDBusObjectPath("/com/spotify/track/3")) },
                { "mpris:length", QVariant::fromValue(qulonglong(301'000'000)) } } } };
    ASSERT_TRUE(spotify.publish(bus.connect("spotify"), QStringLiteral("spotify")));
    ASSERT_TRUE(spotify.runAs("spotify")) << "a process named as the player";

    ProgramFixture program;
    ASSERT_TRUE(program.openIsland());
    ASSERT_TRUE(ProgramFixture::turnUntil(
        [] {
            std::optional<MusicWidget::Lines> lines = MusicWidget::lines();
            return lines && lines->player == MusicPlayerID::spotify && lines->hasSong && lines->canControl;
        },
        30000))
        << "the program follows the player";

    // The standard arrangement holds the music widget, large, in the body.
    IslandController& island = program.island();
    std::optional<PlacedCanvas> placed = island.parts().geometry->widgetCanvas(island, WidgetKind::music, 1);
    ASSERT_TRUE(placed);
    ASSERT_EQ(placed->placement, Placement::body);
    const std::vector<MusicWidget::Control> controls = MusicWidget::controlRects(placed->size);
    ASSERT_EQ(controls.size(), 3u);

    struct Case {
        MusicCommand command;
        const char* call;
        const char* line;
    };
    for (Case k : { Case { MusicCommand::playPause, "PlayPause", "music widget click playPause -> spotify" },
             Case { MusicCommand::next, "Next", "music widget click next -> spotify" },
             Case { MusicCommand::previous, "Previous", "music widget click previous -> spotify" } }) {
        SCOPED_TRACE(k.call);
        auto control = std::find_if(
            controls.begin(), controls.end(), [&](const MusicWidget::Control& c) { return c.command == k.command; });
        ASSERT_NE(control, controls.end());
        RectF button = placed->canvas.rect(control->rect);
        program.click({ button.midX(), button.midY() });
        EXPECT_TRUE(ProgramFixture::turnUntil([&] { return spotify.count(k.call) == 1; }, 30000))
            << spotify.calls.join(u' ').toStdString();
        EXPECT_TRUE(ProgramFixture::logHas(k.line));
    }
    EXPECT_TRUE(ProgramFixture::turnUntil(
        [] { return ProgramFixture::logHas("music command previous spotify via AppleScript -> ok"); }, 30000));
    EXPECT_EQ(spotify.count("Raise"), 0) << "a button drives the player and never only raises it";
}

// Another user's copy of a player is not running for this user: of two running players, the island
// shows the one this user runs, although the other user's comes first in the catalog.
TEST(ProgramMusic, AnotherUsersPlayerIsNotRunningForThisUser)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "running a process as another user takes root";
    PrivateBus bus;
    if (!bus.running())
        GTEST_SKIP() << "no dbus-daemon";
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8().constData(), 1);
    testsupport::NamedProcess theirs("spotify", uid_t(65534));
    ASSERT_TRUE(theirs.running());
    testsupport::NamedProcess ours("tidal-hifi");
    ASSERT_TRUE(ours.running());

    ProgramFixture program;
    ASSERT_TRUE(ProgramFixture::turnUntil([] {
        std::optional<MusicWidget::Lines> lines = MusicWidget::lines();
        return lines && lines->player == MusicPlayerID::tidal;
    })) << "the player this user runs is shown";
    std::optional<MusicWidget::Lines> lines = MusicWidget::lines();
    ASSERT_TRUE(lines);
    EXPECT_EQ(lines->player, MusicPlayerID::tidal);
}
