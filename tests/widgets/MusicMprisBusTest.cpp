/*
 * Checks how players on the bus reach the music centre. The first test publishes a player on a
 * private D-Bus daemon, lets the real reader pick it up and follows it from playing to paused; it
 * waits on the event loop because D-Bus messages arrive there. The second uses fakes and only asks
 * which catalog player a bus name belongs to, given the processes that run. Both build their
 * services by hand instead of using the shared fixture.
 */
#include "FakeMusicReaders.h"
#include "platform/DBusMprisPlayers.h"
#include "platform/FakeMprisPlayers.h"
#include "platform/FakeAppIcons.h"
#include "platform/FakeInstalledApps.h"
#include "platform/FakeRunningApps.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "support/FakeMprisPlayer.h"
#include "support/PrivateBus.h"
#include "support/TempDir.h"

#include <QDBusObjectPath>
#include <QTest>
#include <gtest/gtest.h>

using testsupport::FakeMprisPlayer;
using testsupport::PrivateBus;

// From the player's properties on a real bus to the record the island shows.
TEST(MusicCenterOnTheBus, SpotifyPlayingAndPausing)
{
    PrivateBus bus;
    if (!bus.running())
        GTEST_SKIP() << "no dbus-daemon";
    // Reader and player each have their own connection, so the properties really travel over the
    // bus.
    QDBusConnection reader = bus.connect("reader");
    FakeMprisPlayer spotify;
    const QString title(1 << 20, u'x'); // kept whole; only drawing cuts it
    // MPRIS gives the length in microseconds, so 200,000,000 becomes 200 seconds below. The artist
    // list is joined to "A, B", and the track id is a D-Bus object path that has to come out as
    // plain text to serve as the key.
    spotify.properties = { { "PlaybackStatus", "Playing" },
        { "Metadata",
            QVariantMap { { "xesam:title", title }, { "xesam:artist", QStringList { "A", "B" } },
                { "mpris:trackid", QVariant::fromValue(QDBusObjectPath("/com/spotify/track/9")) },
                { "mpris:length", QVariant::fromValue(qulonglong(200'000'000)) } } } };
    // The player is on the bus before the centre exists, so start() has to find one that is
    // already there and can't rely on seeing it arrive.
    ASSERT_TRUE(spotify.publish(bus.connect("spotify"), QStringLiteral("spotify")));

    testsupport::TempDir dir;
    UserDefaults defaults(dir.file("defaults.json"));
    NotificationCenter notifications;
    MusicCenter::Services services;
    services.mpris = std::make_shared<DBusMprisPlayers>(reader);
    auto running = std::make_shared<FakeRunningApps>();
    running->launch("com.spotify.client", 5);
    services.runningApps = running;
    services.installedApps = std::make_shared<FakeInstalledApps>();
    services.icons = std::make_shared<FakeAppIcons>();
    services.readers = std::make_shared<FakeMusicReaders>();
    services.defaults = &defaults;
    services.notifications = &notifications;
    services.launch = [](const QString&, const QStringList&) {};
    {
        // The centre lives only in this block and is gone before the defaults, the notification
        // centre and the bus it uses.
        MusicCenter center(services);
        center.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return center.now().contains(MusicPlayerID::spotify); }, 30000));
        // This is a copy, so it keeps the playing state while the centre's own record moves on.
        const NowPlaying record = center.now().at(MusicPlayerID::spotify);
        EXPECT_EQ(record.state, PlayState::playing);
        EXPECT_EQ(record.title, title);
        EXPECT_EQ(record.artist, "A, B");
        EXPECT_EQ(record.key, "/com/spotify/track/9");
        EXPECT_EQ(record.duration, 200);
        ASSERT_TRUE(center.current());
        EXPECT_EQ(center.current()->player, MusicPlayerID::spotify);
        EXPECT_TRUE(center.isPlaying());

        // Only the status is changed; no metadata is passed, so the title checked below must come
        // from what the centre already had.
        ASSERT_TRUE(spotify.change({ { "PlaybackStatus", "Paused" } }));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return center.now().at(MusicPlayerID::spotify).state == PlayState::paused; }, 30000));
        EXPECT_EQ(center.now().at(MusicPlayerID::spotify).title, title) << "the pause keeps the track";
    }
}

namespace {

// An empty player means that no catalog player owns the name.
struct BusNameCase {
    const char* name;
    const char* busName;
    std::optional<MusicPlayerID> player;
};

// GoogleTest prints parameters with this function, and the suite below also takes its test names
// from it. The names must therefore be unique and made of letters, digits or underscores.
void PrintTo(const BusNameCase& c, std::ostream* os)
{
    *os << c.name;
}

class MusicBusNames : public testing::TestWithParam<BusNameCase> { };

}

// Which catalog player owns a name on the bus. QQ Music runs as 77, the YouTube Music app as 88 and a
// browser as 99; Chromium's name counts for a player only with the number of one of its processes.
TEST_P(MusicBusNames, NameToPlayer)
{
    testsupport::TempDir dir;
    UserDefaults defaults(dir.file("defaults.json"));
    NotificationCenter notifications;
    MusicCenter::Services services;
    services.mpris = std::make_shared<FakeMprisPlayers>();
    auto running = std::make_shared<FakeRunningApps>();
    running->launch("com.tencent.QQMusicMac", 77);
    running->launch("com.github.th-ch.youtube-music", 88);
    running->launch("com.google.Chrome", 99);
    services.runningApps = running;
    services.installedApps = std::make_shared<FakeInstalledApps>();
    services.icons = std::make_shared<FakeAppIcons>();
    services.readers = std::make_shared<FakeMusicReaders>();
    services.defaults = &defaults;
    services.notifications = &notifications;
    services.launch = [](const QString&, const QStringList&) {};
    // The centre is neither started nor ticked: the lookup needs only the catalog and the running
    // applications.
    MusicCenter center(services);
    EXPECT_EQ(center.playerOnBus(QString::fromUtf8(GetParam().busName)), GetParam().player);
}

// A name matches exactly or with a further part after a dot: spotify.instance42 counts, spotifyd
// doesn't. For Chromium the whole number is compared, so instance77 finds the player running as 77
// while instance770 finds none. Number 99 does run, but as a browser, so it gives no player, and
// neither does a name without a number.
INSTANTIATE_TEST_SUITE_P(Catalog, MusicBusNames,
    testing::Values(BusNameCase { "spotify", "org.mpris.MediaPlayer2.spotify", MusicPlayerID::spotify },
        BusNameCase { "spotifyInstance", "org.mpris.MediaPlayer2.spotify.instance42", MusicPlayerID::spotify },
        BusNameCase { "anotherPlayerOfALongerName", "org.mpris.MediaPlayer2.spotifyd", std::nullopt },
        BusNameCase { "netease", "org.mpris.MediaPlayer2.netease-cloud-music", MusicPlayerID::netease },
        BusNameCase { "youtubeMusicPlugin", "org.mpris.MediaPlayer2.YoutubeMusic", MusicPlayerID::youtubeMusic },
        BusNameCase { "youtubeMusicOlder", "org.mpris.MediaPlayer2.youtube-music", MusicPlayerID::youtubeMusic },
        BusNameCase { "tidal", "org.mpris.MediaPlayer2.tidal-hifi", MusicPlayerID::tidal },
        BusNameCase { "qqmusicThroughChromium", "org.mpris.MediaPlayer2.chromium.instance77", MusicPlayerID::qqmusic },
        BusNameCase {
            "youtubeMusicThroughChromium", "org.mpris.MediaPlayer2.chromium.instance88", MusicPlayerID::youtubeMusic },
        BusNameCase { "aBrowsersChromium", "org.mpris.MediaPlayer2.chromium.instance99", std::nullopt },
        BusNameCase { "anotherNumber", "org.mpris.MediaPlayer2.chromium.instance770", std::nullopt },
        BusNameCase { "chromiumWithoutNumber", "org.mpris.MediaPlayer2.chromium", std::nullopt },
        BusNameCase { "playerOutsideTheCatalog", "org.mpris.MediaPlayer2.vlc", std::nullopt }),
    testing::PrintToStringParamName());
