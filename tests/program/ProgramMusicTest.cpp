// The music widget's transport buttons in the running program, against a player on a private session
// bus and running in the process table as its Linux build does.

#include "foundation/Prefs.h"
#include "island/IslandController.h"
#include "island/PlacedCanvas.h"
#include "island/IslandView.h"
#include "program/ProgramFixture.h"
#include "settings/PrivacySheet.h"
#include "support/FakeMprisPlayer.h"
#include "support/PrivateBus.h"
#include "widgets/music/MusicCenter.h"
#include "widgets/music/MusicWidget.h"

#include <QDBusObjectPath>
#include <QDir>
#include <QImage>
#include <cmath>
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
    std::optional<PlacedCanvas> placed = island.geometry().widgetCanvas(island, WidgetKind::music, 1);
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

namespace {

// One Linux client of the catalog: the name it takes on the bus (with "%1" for the number of its
// process where it leaves its MPRIS to Chromium) and the program it runs as.
struct ClientCase {
    const char* name;
    const char* busName;
    const char* executable;
    MusicPlayerID player;
};

void PrintTo(const ClientCase& c, std::ostream* os)
{
    *os << c.name;
}

QVariantMap playingTrack(const char* title, qint64 positionMicroseconds)
{
    return { { "PlaybackStatus", "Playing" }, { "CanControl", true },
        { "Position", QVariant::fromValue(qlonglong(positionMicroseconds)) },
        { "Metadata",
            QVariantMap { { "xesam:title", title }, { "xesam:artist", QStringList { "Portishead" } },
                { "mpris:trackid", QVariant::fromValue(QDBusObjectPath("/org/mpris/MediaPlayer2/track/7")) },
                { "mpris:length", QVariant::fromValue(qlonglong(301'000'000)) } } } };
}

bool sameSecond(std::optional<double> a, double b)
{
    return a && std::fabs(*a - b) < 5;
}

class ProgramMusicClients : public testing::TestWithParam<ClientCase> { };

}

// The catalog players whose Linux clients publish MPRIS are read over it as Spotify is, with their
// playhead, and the island's buttons drive them.
TEST_P(ProgramMusicClients, AreReadAndDrivenOverMpris)
{
    const ClientCase k = GetParam();
    PrivateBus bus;
    if (!bus.running())
        GTEST_SKIP() << "no dbus-daemon";
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8().constData(), 1);
    testsupport::NamedProcess process(k.executable);
    ASSERT_TRUE(process.running()) << "a process named as the client";
    const QString busName = QString::fromUtf8(k.busName).arg(process.pid());
    FakeMprisPlayer client;
    client.properties = playingTrack("Roads", 42'000'000);
    ASSERT_TRUE(client.publish(bus.connect(busName), busName));

    ProgramFixture program;
    ASSERT_TRUE(program.openIsland());
    ASSERT_TRUE(ProgramFixture::turnUntil([&] {
        std::optional<MusicWidget::Lines> lines = MusicWidget::lines();
        // The track's length and the playhead come in answers of their own, in either order.
        return lines && lines->player == k.player && lines->hasSong && lines->canControl && lines->info
            && lines->info->position && lines->info->duration == 301.0;
    })) << "the program reads the client";
    std::optional<MusicWidget::Lines> lines = MusicWidget::lines();
    ASSERT_TRUE(lines && lines->info);
    EXPECT_EQ(lines->title, QStringLiteral("Roads"));
    EXPECT_EQ(lines->info->duration, 301.0);
    EXPECT_TRUE(sameSecond(lines->info->elapsed(MusicCenter::shared().uptime()), 42))
        << "the playhead is the player's position";

    IslandController& island = program.island();
    std::optional<PlacedCanvas> placed = island.geometry().widgetCanvas(island, WidgetKind::music, 1);
    ASSERT_TRUE(placed);
    const std::vector<MusicWidget::Control> controls = MusicWidget::controlRects(placed->size);
    auto play = std::find_if(controls.begin(), controls.end(),
        [](const MusicWidget::Control& c) { return c.command == MusicCommand::playPause; });
    ASSERT_NE(play, controls.end());
    RectF button = placed->canvas.rect(play->rect);
    program.click({ button.midX(), button.midY() });
    EXPECT_TRUE(ProgramFixture::turnUntil([&] { return client.count("PlayPause") == 1; }))
        << client.calls.join(u' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Linux, ProgramMusicClients,
    testing::Values(ClientCase { "spotify", "spotify", "spotify", MusicPlayerID::spotify },
        ClientCase { "netease", "netease-cloud-music", "netease-cloud-music", MusicPlayerID::netease },
        ClientCase { "youtubeMusic", "YoutubeMusic", "youtube-music", MusicPlayerID::youtubeMusic },
        ClientCase { "youtubeMusicWithoutPlugin", "chromium.instance%1", "youtube-music", MusicPlayerID::youtubeMusic },
        ClientCase { "tidal", "tidal-hifi", "tidal-hifi", MusicPlayerID::tidal },
        ClientCase { "qqmusic", "chromium.instance%1", "qqmusic", MusicPlayerID::qqmusic }),
    testing::PrintToStringParamName());

namespace {

struct LanguageCase {
    const char* name;
    AppLanguage language;
};

void PrintTo(const LanguageCase& c, std::ostream* os)
{
    *os << c.name;
}

class ProgramMusicPlayhead : public testing::TestWithParam<LanguageCase> { };

}

// Spotify with a playhead in the open island: the progress row, not the player chip, under the song.
// The picture is left in the artefact folder for review.
TEST_P(ProgramMusicPlayhead, ShowsTheProgressRow)
{
    PrivateBus bus;
    if (!bus.running())
        GTEST_SKIP() << "no dbus-daemon";
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8().constData(), 1);
    Prefs::shared().setLanguage(GetParam().language);
    FakeMprisPlayer spotify;
    spotify.properties = playingTrack("Glory Box", 95'000'000);
    ASSERT_TRUE(spotify.publish(bus.connect("spotify"), QStringLiteral("spotify")));
    ASSERT_TRUE(spotify.runAs("spotify"));

    ProgramFixture program;
    ASSERT_TRUE(program.openIsland());
    ASSERT_TRUE(ProgramFixture::turnUntil([] {
        std::optional<MusicWidget::Lines> lines = MusicWidget::lines();
        return lines && lines->player == MusicPlayerID::spotify && lines->hasSong && lines->info
            && lines->info->elapsed(MusicCenter::shared().uptime()).has_value();
    }));
    const int painted = program.view().paintCount();
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return program.view().paintCount() >= painted + 2; }));
    const QImage image = program.view().grab().toImage();
    QDir(QString::fromStdString(testsupport::artefactDir())).mkpath(QStringLiteral("."));
    EXPECT_TRUE(image.save(QString::fromStdString(testsupport::artefactDir())
        + QStringLiteral("/island-music-playhead-%1.png").arg(QString::fromUtf8(GetParam().name))));
}

INSTANTIATE_TEST_SUITE_P(Languages, ProgramMusicPlayhead,
    testing::Values(LanguageCase { "en", AppLanguage::en }, LanguageCase { "de", AppLanguage::de }),
    testing::PrintToStringParamName());

namespace {

class ProgramMusicPrivacy : public testing::TestWithParam<LanguageCase> { };

}

// The privacy texts name the players that are read and controlled over MPRIS, as the catalog has them,
// and no other: "music players" would promise every player.
TEST_P(ProgramMusicPrivacy, NameThePlayersReadOverMpris)
{
    ProgramFixture program;
    Prefs::shared().setLanguage(GetParam().language);
    for (const QString& text : { PrivacyCopy::summary(), PrivacyCopy::body() }) {
        for (const MusicPlayer& row : MusicCenter::players()) {
            SCOPED_TRACE(MusicPlayerIDs::rawValue(row.id).toStdString());
            EXPECT_EQ(text.contains(row.name()), !row.mprisNames.isEmpty()) << text.toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, ProgramMusicPrivacy,
    testing::Values(LanguageCase { "en", AppLanguage::en }, LanguageCase { "de", AppLanguage::de }),
    testing::PrintToStringParamName());
