#include "NowPlayingFixture.h"

namespace {

using NeteaseReader::Load;
using NeteaseReader::Song;

Song song(const QString& id, double playtime, double duration = 200)
{
    return Song { id, "Title " + id, "Artist", "Album", duration, playtime,
        QUrl("https://p1.music.126.net/" + id + ".jpg") };
}

// One tick: what the world looks like, and what the record must be after it.
struct Step {
    const char* what;
    double advance; // seconds of uptime and wall time since the step before
    bool sounding;
    double stamp;
    std::optional<Load> load; // what the history gives when read
    std::optional<PlayState> state; // nothing: no record
    std::optional<double> playhead; // the record's playhead now
    int loads; // history reads so far
    int changes; // announced changes so far
};

class NeteaseTicks : public NowPlayingFixture {
protected:
    void run(const std::vector<Step>& steps)
    {
        launch(MusicPlayerID::netease);
        const int before = onChangeCalls;
        for (const Step& step : steps) {
            clock += step.advance;
            wall += step.advance;
            sounding(step.sounding);
            stamp = step.stamp;
            if (step.load)
                nextLoad = *step.load;
            reader->readNetease(*center);
            const std::optional<NowPlaying> r = record(MusicPlayerID::netease);
            ASSERT_EQ(r.has_value(), step.state.has_value()) << step.what;
            if (r) {
                EXPECT_EQ(r->state, *step.state) << step.what;
                if (step.playhead) {
                    ASSERT_TRUE(r->playhead(clock)) << step.what;
                    EXPECT_NEAR(*r->playhead(clock), *step.playhead, 1e-6) << step.what;
                }
            }
            EXPECT_EQ(loads, step.loads) << step.what;
            EXPECT_EQ(onChangeCalls - before, step.changes) << step.what;
        }
    }
};

constexpr double W = 1'700'000'000;

TEST_F(NeteaseTicks, HistorySongThroughPauseResumeAndANewPlay)
{
    const PlayState playing = PlayState::playing, paused = PlayState::paused;
    run({
        { "first read, 30 s in", 0, true, 1, Load::found(song("7", W - 30)), playing, 30, 1, 1 },
        { "same stamp: no read, no change", 1, true, 1, std::nullopt, playing, 31, 1, 1 },
        { "pause re-bases the playhead", 1, false, 1, std::nullopt, paused, 32, 1, 2 },
        { "paused: it stays", 5, false, 1, std::nullopt, paused, 32, 1, 2 },
        { "resume", 1, true, 1, std::nullopt, playing, 32, 1, 3 },
        { "stamp moved, same row", 1, true, 2, Load::found(song("7", W - 30)), playing, 33, 2, 3 },
        { "playtime moved by 0.4 s: same play", 1, true, 3, Load::found(song("7", W - 29.6)), playing, 34, 3, 3 },
        { "playtime moved by 0.5 s: a new play of the song", 1, true, 4, Load::found(song("7", W - 29.5)), playing,
            40.5, 4, 4 },
        { "unread keeps the song and reads again", 1, true, 5, Load::unread(), playing, 41.5, 5, 4 },
        { "still unread", 1, true, 5, Load::unread(), playing, 42.5, 6, 4 },
    });
    EXPECT_EQ(log.count("music netease state=playing hasTitle=1 dur=200"), 3);
    EXPECT_EQ(log.count("music netease state=paused hasTitle=1 dur=200"), 1);
    // Artwork and lyrics are asked for the song while they are missing.
    EXPECT_GE(readers->count("fetchRemoteArtwork netease 7 https://p1.music.126.net/7.jpg"), 1);
    EXPECT_GE(readers->count("fetchLyrics 7"), 1);
}

TEST_F(NeteaseTicks, SoundingWithoutASongShowsThePlaceholderAndRetriesEvery3Seconds)
{
    const PlayState playing = PlayState::playing;
    run({
        { "sounding, history empty", 0, true, 1, Load::empty(), playing, std::nullopt, 1, 1 },
        { "1 s later: no retry yet", 1, true, 1, std::nullopt, playing, std::nullopt, 1, 1 },
        { "2 s later: still none", 1, true, 1, std::nullopt, playing, std::nullopt, 1, 1 },
        { "3 s: read again", 1, true, 1, Load::found(song("9", W + 3 - 10)), playing, 10, 2, 2 },
        { "silent and the history emptied", 1, false, 2, Load::empty(), std::nullopt, std::nullopt, 3, 3 },
    });
    EXPECT_EQ(center->readerState().neteaseHold, std::nullopt);
}

TEST_F(NeteaseTicks, ThePlaceholderIsKeyedUnknown)
{
    launch(MusicPlayerID::netease);
    sounding(true);
    reader->readNetease(*center);
    ASSERT_TRUE(record(MusicPlayerID::netease));
    EXPECT_EQ(record(MusicPlayerID::netease)->key, "unknown");
    EXPECT_EQ(record(MusicPlayerID::netease)->source, "local-file");
    EXPECT_TRUE(record(MusicPlayerID::netease)->title.isEmpty());
}

TEST_F(NeteaseTicks, TheHelperDecidesStateAndPlayheadOfTheSameSong)
{
    launch(MusicPlayerID::netease);
    sounding(true);
    nextLoad = Load::found(song("7", W - 30));
    reader->readNetease(*center);
    ASSERT_EQ(record(MusicPlayerID::netease)->state, PlayState::playing);
    const int before = onChangeCalls;

    // Paused by the helper at 50 s.
    sounding(false);
    snapshot({ { "bundle", "com.netease.163music" }, { "title", "Title 7" }, { "playing", false }, { "elapsed", 50.0 } });
    clock += 1;
    reader->readNetease(*center);
    EXPECT_EQ(record(MusicPlayerID::netease)->state, PlayState::paused);
    EXPECT_EQ(record(MusicPlayerID::netease)->position, 50);
    EXPECT_EQ(onChangeCalls, before + 1);

    // Within 1.5 s of the stored position: no change announced.
    snapshot({ { "bundle", "com.netease.163music" }, { "title", "" }, { "playing", false }, { "elapsed", 51.5 } });
    clock += 1;
    reader->readNetease(*center);
    EXPECT_EQ(record(MusicPlayerID::netease)->position, 51.5);
    EXPECT_EQ(onChangeCalls, before + 1);
    snapshot({ { "bundle", "com.netease.163music" }, { "playing", false }, { "elapsed", 53.1 } });
    clock += 1;
    reader->readNetease(*center);
    EXPECT_EQ(onChangeCalls, before + 2);

    // Another title: the helper is not about this song.
    sounding(true);
    snapshot({ { "bundle", "com.netease.163music" }, { "title", "Else" }, { "playing", true }, { "elapsed", 1.0 } });
    clock += 1;
    reader->readNetease(*center);
    EXPECT_EQ(record(MusicPlayerID::netease)->state, PlayState::playing);
}

TEST_F(NeteaseTicks, QuittingClearsTheRecordAndTheReaderState)
{
    launch(MusicPlayerID::netease);
    sounding(true);
    nextLoad = Load::found(song("7", W - 30));
    reader->readNetease(*center);
    center->setArtwork(MusicPlayerID::netease, { "7", QImage() });
    quit(MusicPlayerID::netease);
    log.clear();
    reader->readNetease(*center);
    EXPECT_FALSE(record(MusicPlayerID::netease));
    EXPECT_FALSE(center->artwork().contains(MusicPlayerID::netease));
    EXPECT_EQ(log, QStringList { "music netease stopped, cleared" });
    EXPECT_EQ(center->readerState().neteaseStamp, -1);
    EXPECT_EQ(center->readerState().neteaseAnchor, -1);
    EXPECT_FALSE(center->readerState().neteaseHold);

    // A simulated record is never touched.
    center->simulate(MusicPlayerID::netease, PlayState::playing, "Sim", "", 0, std::nullopt);
    reader->readNetease(*center);
    EXPECT_EQ(record(MusicPlayerID::netease)->source, "simulated");
}

TEST_F(NeteaseTicks, WithoutAHistorySongAFreshHelperSnapshotIsTheRecord)
{
    launch(MusicPlayerID::netease);
    snapshot({ { "bundle", "com.netease.163music" }, { "title", "T" }, { "artist", "A" }, { "playing", true },
        { "elapsed", 30.0 }, { "at", W - 10 }, { "duration", 300.0 } });
    clock += 2;
    reader->readNetease(*center);
    std::optional<NowPlaying> r = record(MusicPlayerID::netease);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->source, "system");
    EXPECT_EQ(r->key, QString("T") + QChar(0x1F) + "A");
    EXPECT_EQ(r->position, 42); // 30 + 10 s before taking in + 2 s since
    EXPECT_EQ(log.count("music netease helper hasTitle=1"), 1);
    EXPECT_EQ(readers->count("fetchMatchedLyrics netease T\x1F" "A T A 300"), 1);

    // Read again: the record moves on quietly, and no second match starts.
    clock += 1;
    reader->readNetease(*center);
    EXPECT_EQ(record(MusicPlayerID::netease)->updated, clock);
    EXPECT_EQ(log.count("music netease helper hasTitle=1"), 1);
    EXPECT_EQ(readers->count("fetchMatchedLyrics netease T\x1F" "A T A 300"), 1);

    // 20 s old by the wall clock: no longer used; silent, so the record goes.
    wall = W + 20 - 10 + 0; // "at" was W - 10
    wall = W + 10;
    reader->readNetease(*center);
    EXPECT_FALSE(record(MusicPlayerID::netease));
}

}
