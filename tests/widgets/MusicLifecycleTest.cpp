/*
 * Exercises the music centre over time: starting, ticking, applications launching and quitting,
 * and the requests a user makes of it. Launches and quits are noticed by comparing one tick with
 * the state before it, so most tests begin with a tick() or start() as the baseline and call
 * tick() again after changing the fakes. Results are read from the centre's maps, from its
 * revision number and from the ordered list of calls the fake readers keep. Permission checks
 * after a launch come later through the event loop, so that test has to wait for them.
 */
#include "MusicFixture.h"

#include <QTest>

namespace {
using P = MusicPlayerID;
using S = PlayState;
}

TEST_F(MusicFixture, NeteaseQuitClearsEverythingInOneChange)
{
    launch(P::netease);
    // This tick lets the centre see the player running; without it there would be no change from
    // running to gone for the later tick to find.
    center->tick();
    center->setRecord(record(P::netease, S::playing, 1));
    center->setArtwork(P::netease, { "Song", QImage(2, 2, QImage::Format_ARGB32) });
    center->setAutomation(P::netease, AutomationStatus::allowed);
    // Both counters are taken after the preparation, so what follows measures the quit alone.
    const qint64 revision = center->revision();
    posts = 0;

    quit(P::netease);
    clock += 1;
    center->tick();
    EXPECT_FALSE(center->now().contains(P::netease));
    EXPECT_FALSE(center->artwork().contains(P::netease));
    EXPECT_FALSE(center->automation().contains(P::netease));
    EXPECT_EQ(readers->count("clearNetease"), 1);
    // Record, artwork and permission all go, yet the revision rises by one and one notification is
    // posted, so an observer doesn't see a half-cleared player.
    EXPECT_EQ(center->revision(), revision + 1);
    EXPECT_EQ(posts, 1);
    EXPECT_TRUE(log.contains("music netease quit"));
    EXPECT_FALSE(center->current());
}

TEST_F(MusicFixture, QQMusicQuitForgetsItsLyric)
{
    launch(P::qqmusic);
    center->tick();
    // All four lyric fields get values unlike their empty state, so each assertion below proves a
    // reset and not a default.
    center->readerState().qqLyricKey = "k";
    center->readerState().qqLyricInflight = "k";
    center->readerState().qqLyricRetryAt = 55;
    center->readerState().qqLyricLines = { { 1.0, "la" } };
    quit(P::qqmusic);
    center->tick();
    EXPECT_TRUE(center->readerState().qqLyricKey.isEmpty());
    EXPECT_TRUE(center->readerState().qqLyricInflight.isEmpty());
    EXPECT_TRUE(center->readerState().qqLyricLines.empty());
    EXPECT_EQ(center->readerState().qqLyricRetryAt, 0);
}

TEST_F(MusicFixture, LaunchResetsTheNeteaseReaderAndChecksPermissionLater)
{
    center->start();
    // start() calls the readers too; its calls are dropped so that the counts below belong to the
    // launches.
    readers->calls.clear();
    center->readerState().neteaseStamp = 12;
    center->readerState().neteaseHold = NeteaseReader::Song { "1", "t", "a", "", 0, 0, std::nullopt };
    // A denial from before the launch must be forgotten, otherwise the player would never be asked
    // again after a restart.
    center->setAutomation(P::spotify, AutomationStatus::denied);

    launch(P::netease);
    launch(P::spotify);
    center->tick();
    // The stamp goes from 12 to -1, not to 0, and the held song is emptied, so nothing read from
    // the earlier run is carried into the new one.
    EXPECT_EQ(center->readerState().neteaseStamp, -1);
    EXPECT_FALSE(center->readerState().neteaseHold);
    EXPECT_FALSE(center->automation().contains(P::spotify));
    EXPECT_TRUE(log.contains("music spotify launched"));
    // Right after the tick neither player has been checked. The check is delayed, so these zeros
    // must be read before the event loop runs.
    EXPECT_EQ(readers->count("checkAutomation spotify"), 0);
    EXPECT_EQ(readers->count("checkAutomation netease"), 0);
    // qWaitFor runs the event loop until the count is exactly 1. The 30000 milliseconds are an
    // upper limit, not the expected delay.
    EXPECT_TRUE(QTest::qWaitFor([&] { return readers->count("checkAutomation spotify") == 1; }, 30000));
    // NetEase's Linux client is driven over MPRIS, so it is checked later too.
    EXPECT_TRUE(QTest::qWaitFor([&] { return readers->count("checkAutomation netease") == 1; }, 30000));
}

TEST_F(MusicFixture, BrowserLaunchCountsAtOnce)
{
    center->tick(); // baseline: nothing runs
    readers->calls.clear();
    const qint64 revision = center->revision();
    running->launch("com.google.Chrome", 4242);
    center->tick();
    EXPECT_TRUE(center->browserRunning());
    // This is the second tick, when no title read is due by count, so the call can only come from
    // the launch.
    EXPECT_EQ(readers->calls.first(), "readBrowserTitle") << "read on the launch, before the tick's own readers";
    EXPECT_EQ(center->revision(), revision + 1);

    running->quit("com.google.Chrome");
    center->tick(); // the third tick also reads titles
    EXPECT_FALSE(center->browserRunning());
}

TEST_F(MusicFixture, TickDrivesTheReaders)
{
    // Browser titles are read on one tick in three, while the helper and both players are read on
    // each: three ticks give 1, 3, 3 and 3.
    for (int i = 0; i < 3; ++i)
        center->tick();
    EXPECT_EQ(readers->count("readBrowserTitle"), 1);
    EXPECT_EQ(readers->count("pollHelper"), 3);
    EXPECT_EQ(readers->count("readNetease"), 3);
    EXPECT_EQ(readers->count("readQQ"), 3);
    EXPECT_EQ(center->tickCount(), 3);
}

TEST_F(MusicFixture, StartChecksRunningScriptablePlayersAndTheHelper)
{
    launch(P::spotify);
    // The fake gives this answer to a permission check, and it is what lets fetchCurrent follow;
    // the exact list below fixes that order.
    readers->answer = AutomationStatus::allowed;
    center->start();
    EXPECT_EQ(readers->calls,
        (QStringList { "checkAutomation spotify", "fetchCurrent spotify", "readNetease", "startHelper" }));
    EXPECT_FALSE(log.contains("music spotify launched")) << "running at start is not a launch";

    readers->calls.clear();
    // The test calls the callback the centre gave the readers, as a reader with news would. Both
    // players are then read again without a tick.
    readers->onUpdate();
    EXPECT_EQ(readers->calls, (QStringList { "readNetease", "readQQ" }));
}

TEST_F(MusicFixture, SimulateWithoutPlayerRemovesOnlySimulatedRecords)
{
    launch(P::spotify);
    center->tick();
    center->setRecord(record(P::spotify, S::paused, 1));
    // The simulated player is playing and the real one is paused, so the simulated one becomes
    // current. Its position is stamped with the test clock, 1000.
    center->simulate(P::deezer, S::playing, "Demo", "Band", 120, 30);
    const NowPlaying& sim = center->now().at(P::deezer);
    EXPECT_EQ(sim.key, "sim.Demo");
    EXPECT_EQ(sim.source, "simulated");
    EXPECT_EQ(sim.positionAt, clock);
    EXPECT_EQ(center->current()->player, P::deezer);

    // With no player given, the other arguments don't matter: records whose source is "simulated"
    // go, and the paused real record becomes current again.
    center->simulate(std::nullopt, S::stopped, "", "", 0, std::nullopt);
    EXPECT_EQ(center->now().size(), 1u);
    EXPECT_TRUE(center->now().contains(P::spotify));
    EXPECT_EQ(center->current()->player, P::spotify);
}

TEST_F(MusicFixture, ActivateRaisesOrLaunches)
{
    installed->install("com.netease.163music");
    installed->install("com.github.th-ch.youtube-music");
    center->tick();
    // The player is only on the bus; it is neither installed nor among the running applications.
    // That is enough for it to be raised instead of launched.
    mpris->publish("org.mpris.MediaPlayer2.spotify", {});

    center->activate(P::spotify);
    EXPECT_EQ(mpris->raised, QStringList { "org.mpris.MediaPlayer2.spotify" });
    EXPECT_EQ(log.last(), "music open spotify");

    center->activate(P::netease);
    // The list holds this one command, which also shows that raising the first player launched
    // nothing.
    EXPECT_EQ(launches, QStringList { "gio launch /fake/applications/com.netease.163music.desktop" });

    center->activate(P::youtubeMusic); // not running: its tab may be anywhere
    center->activate(P::kugou); // no Linux build
    // Still one launch: neither of the two calls above started anything, although the first of
    // those players is installed.
    EXPECT_EQ(launches.size(), 1);

    // Once it runs, the same player is activated through its desktop file. No tick is needed
    // between the launch and the call.
    launch(P::youtubeMusic);
    center->activate(P::youtubeMusic);
    EXPECT_EQ(launches.last(), "gio launch /fake/applications/com.github.th-ch.youtube-music.desktop");
    EXPECT_EQ(log.last(), "music open youtubeMusic");
}

TEST_F(MusicFixture, IconsAreAskedOncePerInstalledSet)
{
    installed->install("com.netease.163music");
    icons->icons.insert("com.netease.163music", QImage(4, 4, QImage::Format_ARGB32));
    center->tick();
    EXPECT_FALSE(center->icon(P::netease).isNull());
    EXPECT_FALSE(center->icon(P::netease).isNull());
    EXPECT_TRUE(center->icon(P::kugou).isNull());
    // Three lookups cost one request, and the player without an icon doesn't cause another.
    EXPECT_EQ(icons->requests, 1);

    installed->install("com.spotify.client");
    // The installed set isn't read anew on every tick; moving the clock by 61 seconds makes this
    // tick pick up the new application.
    clock += 61;
    center->tick();
    EXPECT_TRUE(center->installed().contains(P::spotify));
    center->icon(P::netease);
    // The set changed, so the icons were requested once more, although this player's icon was
    // already known.
    EXPECT_EQ(icons->requests, 2);
}

TEST_F(MusicFixture, ProbeTellsHelperAndSnapshot)
{
    QString text;
    // The answer arrives before the call returns, since text is compared on the next line without
    // waiting.
    center->probeMediaRemote([&](const QString& t) { text = t; });
    EXPECT_EQ(text, "helper=down title=none");
    readers->title = "Song";
    center->probeMediaRemote([&](const QString& t) { text = t; });
    EXPECT_EQ(text, "helper=down title=yes");
    readers->helperUp = true;
    center->probeMediaRemote([&](const QString& t) { text = t; });
    EXPECT_EQ(text, "helper=up title=yes");
}

TEST_F(MusicFixture, BundleOfARunningOrAbsentPlayer)
{
    // Nothing runs, so a default identifier is given. When the player runs under another of its
    // identifiers, that one is answered, and without a tick, since the running applications are
    // asked directly.
    EXPECT_EQ(center->bundle(P::kugou), "com.kugou.mac.Music");
    running->launch("com.kugou.mac.kugoumusic", 77);
    EXPECT_EQ(center->bundle(P::kugou), "com.kugou.mac.kugoumusic");
    EXPECT_EQ(center->runningApp(P::kugou)->pid, 77);
    EXPECT_TRUE(center->running(P::kugou));
    EXPECT_FALSE(center->running(P::kuwo));
}
