#include "FakeMusicReaders.h"
#include "platform/DBusMprisPlayers.h"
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
    QDBusConnection reader = bus.connect("reader");
    FakeMprisPlayer spotify;
    const QString title(1 << 20, u'x'); // kept whole; only drawing cuts it
    spotify.properties = { { "PlaybackStatus", "Playing" },
        { "Metadata",
            QVariantMap { { "xesam:title", title }, { "xesam:artist", QStringList { "A", "B" } },
                { "mpris:trackid", QVariant::fromValue(QDBusObjectPath("/com/spotify/track/9")) },
                { "mpris:length", QVariant::fromValue(qulonglong(200'000'000)) } } } };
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
        MusicCenter center(services);
        center.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return center.now().contains(MusicPlayerID::spotify); }, 30000));
        const NowPlaying record = center.now().at(MusicPlayerID::spotify);
        EXPECT_EQ(record.state, PlayState::playing);
        EXPECT_EQ(record.title, title);
        EXPECT_EQ(record.artist, "A, B");
        EXPECT_EQ(record.key, "/com/spotify/track/9");
        EXPECT_EQ(record.duration, 200);
        ASSERT_TRUE(center.current());
        EXPECT_EQ(center.current()->player, MusicPlayerID::spotify);
        EXPECT_TRUE(center.isPlaying());

        ASSERT_TRUE(spotify.change({ { "PlaybackStatus", "Paused" } }));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return center.now().at(MusicPlayerID::spotify).state == PlayState::paused; }, 30000));
        EXPECT_EQ(center.now().at(MusicPlayerID::spotify).title, title) << "the pause keeps the track";
    }
}
