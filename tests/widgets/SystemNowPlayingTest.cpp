/*
 * Checks how system playback reports become a playhead and then a music record. A helper's
 * snapshot, given as a map or read from a file, is taken in by SystemNowPlaying; the reader turns
 * its latest playhead into the QQ Music record, logs changes and asks for lyrics. Fixture tests
 * move two clocks by hand: `wall` dates the reports, `clock` drives positions and relaunch delays.
 * The last two tests run the real helper on a private D-Bus and the real audio output against a
 * PulseAudio server, and are skipped where those cannot run.
 */
#include "NowPlayingFixture.h"
#include "platform/PulseAudioOutput.h"
#include "support/FakeMprisPlayer.h"
#include "support/PrivateBus.h"
#include "support/PulseServer.h"

#include <QDBusObjectPath>
#include <QProcess>
#include <QTest>
#include <filesystem>
#include <sys/stat.h>

using testsupport::FakeMprisPlayer;

namespace {

// A whole number of seconds, so sums such as W - 10 are exact in a double and can be compared with
// EXPECT_EQ.
constexpr double W = 1'700'000'000;

struct SnapshotRow {
    const char* name;
    QVariantMap values;
    std::optional<double> elapsed; // nothing: not taken in
    // Not looked at when `elapsed` is empty, since the test returns before that check.
    double reportedAt;
};

class SnapshotRows : public NowPlayingFixture, public ::testing::WithParamInterface<SnapshotRow> { };

TEST_P(SnapshotRows, TakenInWithThePlayheadMovedToNow)
{
    // Set before the snapshot arrives, because the playhead is moved by the difference between
    // this and the report's "at".
    wall = W;
    int updates = 0;
    nowPlaying->setOnUpdate([&] { ++updates; });
    snapshot(GetParam().values);
    const std::optional<SystemPlayhead> latest = nowPlaying->latest();
    ASSERT_EQ(latest.has_value(), GetParam().elapsed.has_value());
    // The update callback runs once for a snapshot that is taken in and not at all for a refused
    // one.
    EXPECT_EQ(updates, latest ? 1 : 0);
    if (!latest)
        return;
    EXPECT_EQ(latest->elapsed, *GetParam().elapsed);
    EXPECT_EQ(latest->reportedAt, GetParam().reportedAt);
    // Stamped from `clock`, whereas reportedAt stays on the scale of `wall`.
    EXPECT_EQ(latest->sampledAt, clock);
}

// A playing report is moved forward by its age: 30 s reported at W - 10 is 40 s at W. One dated in
// the future is not moved back, one without "at" counts as reported now, and "playing" must be a
// real boolean for the playhead to move. A snapshot needs a non-empty text bundle to be taken in.
INSTANTIATE_TEST_SUITE_P(Rows, SnapshotRows,
    ::testing::Values(
        SnapshotRow { "AtInThePast", { { "bundle", "b" }, { "playing", true }, { "elapsed", 30.0 }, { "at", W - 10 } },
            40, W - 10 },
        SnapshotRow { "AtInTheFuture", { { "bundle", "b" }, { "playing", true }, { "elapsed", 30.0 }, { "at", W + 10 } },
            30, W + 10 },
        SnapshotRow { "NoAt", { { "bundle", "b" }, { "playing", true }, { "elapsed", 30.0 } }, 30, W },
        SnapshotRow { "PausedDoesNotMove", { { "bundle", "b" }, { "playing", false }, { "elapsed", 30.0 }, { "at", W - 10 } },
            30, W - 10 },
        SnapshotRow { "PlayingAsTextIsNotPlaying",
            { { "bundle", "b" }, { "playing", "yes" }, { "elapsed", 30.0 }, { "at", W - 10 } }, 30, W - 10 },
        SnapshotRow { "NoBundle", { { "playing", true }, { "title", "T" } }, std::nullopt, 0 },
        SnapshotRow { "EmptyBundle", { { "bundle", "" } }, std::nullopt, 0 },
        SnapshotRow { "BundleNotText", { { "bundle", 5.0 } }, std::nullopt, 0 }),
    [](const auto& info) { return std::string(info.param.name); });

class QQReader : public NowPlayingFixture {
protected:
    void SetUp() override
    {
        // The override replaces the fixture's own set-up, so it has to be called here, before the
        // player is launched.
        NowPlayingFixture::SetUp();
        launch(MusicPlayerID::qqmusic);
    }
    // Elapsed and duration are fixed at 10 s and 100 s; the tests below rely on both figures.
    void report(const QString& title, const QString& artist, double at)
    {
        snapshot({ { "bundle", "com.tencent.QQMusicMac" }, { "title", title }, { "artist", artist },
            { "playing", true }, { "elapsed", 10.0 }, { "at", at }, { "duration", 100.0 } });
    }
};

TEST_F(QQReader, AFreshReportIsTheRecordAndAStaleOneRemovesIt)
{
    report("T", "A", wall);
    // Counted from here, so changes caused by the set-up do not matter.
    const int before = onChangeCalls;
    reader->readQQ(*center);
    std::optional<NowPlaying> r = record(MusicPlayerID::qqmusic);
    ASSERT_TRUE(r);
    // The key joins title and artist with the unit separator U+001F, so it stays "T" plus the
    // separator when the artist is empty.
    EXPECT_EQ(r->key, QString("T") + QChar(0x1F) + "A");
    EXPECT_EQ(r->source, "system");
    EXPECT_EQ(r->state, PlayState::playing);
    EXPECT_EQ(log, QStringList { "music qq state=playing title=1" });
    EXPECT_EQ(readers->count(QString("fetchMatchedLyrics qqmusic T") + QChar(0x1F) + "A T A 100"), 1);
    EXPECT_EQ(onChangeCalls, before + 1);

    // The same report again: stored anew, not announced, no second match (one is under way).
    clock += 1;
    reader->readQQ(*center);
    EXPECT_EQ(record(MusicPlayerID::qqmusic)->updated, clock);
    // 10 s reported plus 1 s on `clock`. `wall` has not moved, so the report's age is still zero.
    EXPECT_EQ(record(MusicPlayerID::qqmusic)->position, 11);
    EXPECT_EQ(log.size(), 1);
    EXPECT_EQ(onChangeCalls, before + 1);
    EXPECT_EQ(readers->count(QString("fetchMatchedLyrics qqmusic T") + QChar(0x1F) + "A T A 100"), 1);

    // 19.9 s after "at" still fresh, 20.0 s stale.
    wall += 19.9;
    reader->readQQ(*center);
    EXPECT_TRUE(record(MusicPlayerID::qqmusic));
    wall += 0.1;
    reader->readQQ(*center);
    EXPECT_FALSE(record(MusicPlayerID::qqmusic));
    // One change for the new record and one for its removal; the repeated reads in between add
    // none.
    EXPECT_EQ(onChangeCalls, before + 2);
}

TEST_F(QQReader, ANewTitleIsOneChangeAndOneMatch)
{
    report("T", "", wall);
    reader->readQQ(*center);
    EXPECT_EQ(record(MusicPlayerID::qqmusic)->key, QString("T") + QChar(0x1F));
    // Plays the part of the answer to the first request: nothing is under way and the lyrics held
    // belong to T. Otherwise the request for U would start from a state with T's still open.
    center->readerState().qqLyricInflight.clear(); // the first match answered
    center->readerState().qqLyricKey = QString("T") + QChar(0x1F);
    report("U", "", wall);
    reader->readQQ(*center);
    reader->readQQ(*center);
    // One line for T and one for U; the second read of U adds neither a line nor a request.
    EXPECT_EQ(log.count("music qq state=playing title=1"), 2);
    EXPECT_EQ(readers->count(QString("fetchMatchedLyrics qqmusic U") + QChar(0x1F) + " U  100"), 1);

    // A report about NetEase is not QQ Music's.
    snapshot({ { "bundle", "com.netease.163music" }, { "title", "N" }, { "at", wall } });
    reader->readQQ(*center);
    EXPECT_FALSE(record(MusicPlayerID::qqmusic));
}

TEST_F(NowPlayingFixture, RelaunchBacksOffTo60Seconds)
{
    std::vector<double> attempts;
    for (int second = 0; second <= 200; ++second) {
        const int before = helper->launches;
        nowPlaying->poll();
        if (helper->launches != before)
            attempts.push_back(clock - 1000);
        clock += 1;
    }
    // The wait doubles from 2 s and is capped at 60: gaps of 2, 4, 8, 16, 32, 60 and 60 s. The
    // next attempt would come at 242 s, after the loop ends.
    EXPECT_EQ(attempts, (std::vector<double> { 0, 2, 6, 14, 30, 62, 122, 182 }));
    EXPECT_EQ(log.count("now playing helper failed"), 8);

    // Seen running: the next outage starts again with 2 s.
    helper->up = true;
    nowPlaying->poll();
    // A running helper puts the delay back to 1; the failed launch after the next outage doubles
    // it to 2.
    EXPECT_EQ(nowPlaying->launchDelay(), 1);
    EXPECT_EQ(helper->refreshes, 1);
    helper->up = false;
    nowPlaying->poll();
    EXPECT_EQ(nowPlaying->launchDelay(), 2);
}

TEST_F(NowPlayingFixture, AMissingHelperIsLoggedOnce)
{
    helper->answer = NowPlayingHelper::Launch::missing;
    nowPlaying->start();
    for (int i = 0; i < 130; ++i) {
        clock += 1;
        nowPlaying->poll();
    }
    EXPECT_EQ(log, QStringList { "now playing helper missing" });
    // Launching is still retried while the helper is missing; it is the repeated log line that is
    // held back.
    EXPECT_GT(helper->launches, 3);

    helper->answer = NowPlayingHelper::Launch::started;
    // Longer than the 60 s cap, so an attempt is due however far the delay has grown.
    clock += 61;
    nowPlaying->poll();
    EXPECT_EQ(log.last(), "now playing helper started");
    EXPECT_TRUE(nowPlaying->helperRunning());
}

TEST_F(NowPlayingFixture, TheSnapshotFileIsReadOnlyWhenItIsAWholeSmallRegularFile)
{
    const std::string file = dir.file("now-playing.json");
    dir.write("now-playing.json", R"({"bundle":"com.tencent.QQMusicMac","title":"T","playing":true,"elapsed":3})");
    nowPlaying->readFile();
    ASSERT_TRUE(nowPlaying->latest());
    EXPECT_EQ(nowPlaying->latest()->title, "T");

    // Each file below has to leave this playhead in place; one that was taken in would replace it.
    const std::optional<SystemPlayhead> kept = nowPlaying->latest();
    dir.write("now-playing.json", R"({"bundle":"com.tencent.QQMusicMac","title":"Cut)");
    nowPlaying->readFile();
    dir.write("now-playing.json", "[1,2]");
    nowPlaying->readFile();
    // Complete, valid JSON with a bundle, so its size of just over 50 MiB is the reason to refuse
    // it.
    dir.write("now-playing.json", R"({"bundle":"x","pad":")" + std::string(50 << 20, 'x') + "\"}");
    nowPlaying->readFile();
    // mkfifo fails on a path that exists, and so does create_symlink further down.
    std::filesystem::remove(file);
    ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    nowPlaying->readFile(); // would block if opened for reading
    std::filesystem::remove(file);
    // The target is a small, valid snapshot in a regular file, so being reached through a link is
    // what rules it out.
    dir.write("elsewhere.json", R"({"bundle":"y"})");
    std::filesystem::create_symlink(dir.file("elsewhere.json"), file);
    nowPlaying->readFile();
    EXPECT_EQ(nowPlaying->latest(), kept);
}

// The helper of this machine, following a QQ Music player on a private bus.
TEST(MprisHelperOnTheBus, ReportsThePlayingPlayerWithItsCatalogBundle)
{
    testsupport::PrivateBus bus;
    if (!bus.running())
        GTEST_SKIP() << "no dbus-daemon";
    QDBusConnection playerBus = bus.connect("qq");
    FakeMprisPlayer player;
    // MPRIS gives times in microseconds: 12'000'000 is 12 s and 269'000'000 is 269 s.
    player.properties = { { "PlaybackStatus", "Playing" }, { "Position", QVariant::fromValue(qlonglong(12'000'000)) },
        { "Metadata",
            QVariantMap { { "xesam:title", "晴天" }, { "xesam:artist", QStringList { "周杰伦" } },
                { "mpris:length", QVariant::fromValue(qlonglong(269'000'000)) },
                { "mpris:trackid", QVariant::fromValue(QDBusObjectPath("/q/1")) } } } };
    // The object is registered before the name, so a helper that sees the name appear can already
    // read its properties.
    ASSERT_TRUE(playerBus.registerVirtualObject("/org/mpris/MediaPlayer2", &player));
    ASSERT_TRUE(playerBus.registerService("org.mpris.MediaPlayer2.qqmusic"));

    auto helper = std::make_shared<MprisNowPlayingHelper>([&] { return bus.connect("helper"); });
    SystemNowPlaying::Services parts;
    parts.helper = helper;
    testsupport::TempDir dir;
    parts.snapshotFile = dir.file("now-playing.json");
    SystemNowPlaying nowPlaying(parts);
    QStringList log;
    nowPlaying.setLog([&](const QString& line) { log << line; });
    nowPlaying.start();
    EXPECT_EQ(log, QStringList { "now playing helper started" });
    // D-Bus traffic needs a running event loop, which qWaitFor provides while it waits.
    ASSERT_TRUE(QTest::qWaitFor([&] { return nowPlaying.latest().has_value(); }, 30000));
    const SystemPlayhead latest = *nowPlaying.latest();
    EXPECT_EQ(latest.bundle, "com.tencent.QQMusicMac");
    EXPECT_EQ(latest.title, "晴天");
    EXPECT_EQ(latest.artist, "周杰伦");
    EXPECT_TRUE(latest.playing);
    EXPECT_EQ(latest.duration, 269);
    // Loose by a second, because the position of a playing track moves on while the report
    // travels.
    EXPECT_NEAR(latest.elapsed, 12, 1);
    EXPECT_TRUE(nowPlaying.helperRunning());

    // A name the catalog does not know is reported by its bus name.
    EXPECT_EQ(helper->bundleFor("org.mpris.MediaPlayer2.vlc.instance42"), "org.mpris.MediaPlayer2.vlc.instance42");
    EXPECT_EQ(helper->bundleFor("org.mpris.MediaPlayer2.spotify.instance42"), "com.spotify.client");
}

TEST(NeteaseSounding, APacatStreamCountsWhileItPlays)
{
    testsupport::PulseServer server;
    if (!server.running())
        GTEST_SKIP() << "no pulseaudio";
    auto audio = std::make_shared<PulseAudioOutput>();
    QProcess pacat;
    // An endless stream of zeros: silent, yet it counts, so what matters is that the stream plays
    // and not how loud it is.
    pacat.setStandardInputFile("/dev/zero");
    pacat.start("pacat", { "--playback", "--device=tl_one", "--raw" });
    ASSERT_TRUE(pacat.waitForStarted());
    // Read after waitForStarted, as there is no process ID before the process runs.
    const qint64 pid = pacat.processId();

    SystemNowPlaying::Services parts;
    parts.helper = std::make_shared<FakeNowPlayingHelper>();
    testsupport::TempDir dir;
    parts.snapshotFile = dir.file("none.json");
    NeteaseMusicReader::Services services;
    services.nowPlaying = std::make_shared<SystemNowPlaying>(parts);
    services.audio = audio;
    FakeMusicReaders readers;
    NeteaseMusicReader reader(services, readers);

    EXPECT_TRUE(QTest::qWaitFor([&] { return reader.outputRunning({ pid }); }, 10000));
    EXPECT_FALSE(reader.outputRunning({ pid + 100000 }));
    pacat.kill();
    pacat.waitForFinished();
    // Polled, because the server reports the end of the stream some time after the process is
    // gone.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !reader.outputRunning({ pid }); }, 10000));
}

}
