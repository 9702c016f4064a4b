/*
 * Checks the music data that can be tested without launching a player: the position arithmetic of
 * NowPlaying, the colours and raw names of the enums, and the table of players in MusicCenter. The
 * position cases run as a parameterised suite, in which each PlayheadCase fills one record and is
 * compared with both elapsed() and playhead(). The other tests compare against values written out
 * here, so a change to a listed colour, raw name or bundle id has to be made in both places.
 */
#include "widgets/music/MusicCatalog.h"

#include "widgets/music/MusicCenter.h"

#include <gtest/gtest.h>

namespace {

// position is the value stored at the moment positionAt, and now is the moment being asked about.
// Either result can be nullopt, which is kept apart from 0.
struct PlayheadCase {
    const char* name;
    PlayState state;
    std::optional<double> position;
    double positionAt;
    double duration;
    double now;
    std::optional<double> elapsed;
    std::optional<double> playhead;
};

class Playhead : public ::testing::TestWithParam<PlayheadCase> { };

} // namespace

TEST_P(Playhead, ElapsedAndPlayhead)
{
    const PlayheadCase& c = GetParam();
    NowPlaying record;
    record.state = c.state;
    record.position = c.position;
    record.positionAt = c.positionAt;
    record.duration = c.duration;
    // The two results differ in the rows with duration 0, where elapsed() gives nullopt while
    // playhead() still gives a number.
    EXPECT_EQ(record.elapsed(c.now), c.elapsed);
    EXPECT_EQ(record.playhead(c.now), c.playhead);
}

// While playing, the time since positionAt is added: 30 + (150 - 100) = 80. At 300 the sum is 230,
// which is cut to the length 200 but stays 230 when the length is 0. A clock earlier than
// positionAt adds nothing, so the result is 30 and not -20. The lower limit of 0 applies after the
// addition: -20 + 10 = -10 gives 0, whereas limiting first would give 10.
INSTANTIATE_TEST_SUITE_P(NowPlaying, Playhead,
    ::testing::Values(PlayheadCase { "pausedStandsStill", PlayState::paused, 30, 100, 200, 500, 30, 30 },
        PlayheadCase { "playingMoves", PlayState::playing, 30, 100, 200, 150, 80, 80 },
        PlayheadCase { "playingStopsAtTheEnd", PlayState::playing, 30, 100, 200, 300, 200, 200 },
        PlayheadCase { "unknownLengthOnlyPlayheadMoves", PlayState::playing, 30, 100, 0, 300, std::nullopt, 230 },
        PlayheadCase { "clockBeforeTheStoredMoment", PlayState::playing, 30, 100, 200, 50, 30, 30 },
        PlayheadCase { "negativePositionIsZero", PlayState::paused, -5, 100, 200, 150, 0, 0 },
        PlayheadCase { "negativePositionPlayingStillBelowZero", PlayState::playing, -20, 100, 200, 110, 0, 0 },
        PlayheadCase { "negativeBeforeTheStoredMoment", PlayState::playing, -3, 100, 0, 90, std::nullopt, 0 },
        PlayheadCase { "noPosition", PlayState::playing, std::nullopt, 100, 200, 150, std::nullopt, std::nullopt },
        PlayheadCase { "stoppedDoesNotMove", PlayState::stopped, 12, 100, 200, 180, 12, 12 }),
    [](const ::testing::TestParamInfo<PlayheadCase>& info) { return std::string(info.param.name); });

TEST(MusicCatalog, AccentIsTheBrandBlendedTowardsWhite)
{
    struct Row {
        MusicPlayerID id;
        double red, green, blue; // expected, 0…255
    };
    // TIDAL 70 % towards white, the others 22 %.
    const Row rows[] = {
        { MusicPlayerID::appleMusic, 251.1, 91.2, 112.26 },
        { MusicPlayerID::spotify, 79.5, 223.8, 130.98 },
        { MusicPlayerID::tidal, 204.3, 204.3, 206.1 },
        { MusicPlayerID::deezer, 182.46, 99.78, 255 },
    };
    // Each channel moves its share of the way to 255: a channel of 45 becomes 45 + 0.22 × (255 -
    // 45) = 91.2, the green expected for appleMusic.
    for (const Row& row : rows) {
        const QColor accent = MusicPlayerIDs::accent(row.id);
        SCOPED_TRACE(MusicPlayerIDs::rawValue(row.id).toStdString());
        // The tolerance of 0.6 also accepts a channel rounded to a whole number, which is off by
        // at most 0.5.
        EXPECT_NEAR(accent.redF() * 255, row.red, 0.6);
        EXPECT_NEAR(accent.greenF() * 255, row.green, 0.6);
        EXPECT_NEAR(accent.blueF() * 255, row.blue, 0.6);
        EXPECT_EQ(accent.alphaF(), 1.0);
    }
    EXPECT_EQ(MusicPlayerIDs::brand(MusicPlayerID::netease), QColor(221, 0, 27));
    EXPECT_EQ(MusicPlayerIDs::brand(MusicPlayerID::soda), QColor(124, 92, 255));
}

TEST(MusicCatalog, RawValuesParseExactly)
{
    // The round trip goes over the whole list, so a new player whose name is missing from the
    // parser fails here.
    for (MusicPlayerID id : MusicPlayerIDs::allCases)
        EXPECT_EQ(MusicPlayerIDs::fromRawValue(MusicPlayerIDs::rawValue(id)), id);
    EXPECT_EQ(MusicPlayerIDs::fromRawValue("appleMusic"), MusicPlayerID::appleMusic);
    EXPECT_EQ(MusicPlayerIDs::fromRawValue("youtubeMusic"), MusicPlayerID::youtubeMusic);
    // Parsing is case-sensitive and does not trim; a name that does not match gives an empty
    // optional, not a default player.
    EXPECT_FALSE(MusicPlayerIDs::fromRawValue("AppleMusic"));
    EXPECT_FALSE(MusicPlayerIDs::fromRawValue(""));

    EXPECT_EQ(PlayStates::fromRawValue("paused"), PlayState::paused);
    EXPECT_FALSE(PlayStates::fromRawValue("Paused"));
    EXPECT_EQ(MusicCommands::fromRawValue("playPause"), MusicCommand::playPause);
    EXPECT_FALSE(MusicCommands::fromRawValue("playpause"));
    EXPECT_EQ(AutomationStatuses::fromRawValue("notRunning"), AutomationStatus::notRunning);
    EXPECT_FALSE(AutomationStatuses::fromRawValue("denied "));
}

TEST(MusicCatalog, RowsInCatalogOrder)
{
    const auto& rows = MusicCenter::players();
    // Both tables are read with the same index, so a player inserted in one belongs at the same
    // place in the other.
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].id, MusicPlayerIDs::allCases[i]);
    // The lists are compared in order, so swapping the two ids fails as well.
    EXPECT_EQ(MusicCenter::player(MusicPlayerID::kugou).bundleIDs,
        (QStringList { "com.kugou.mac.Music", "com.kugou.mac.kugoumusic" }));
    EXPECT_EQ(
        MusicCenter::player(MusicPlayerID::spotify).read.notificationName, "com.spotify.client.PlaybackStateChanged");
    EXPECT_EQ(MusicCenter::player(MusicPlayerID::netease).read.kind, MusicPlayer::ReadKind::localFile);
    EXPECT_EQ(MusicCenter::player(MusicPlayerID::qqmusic).read.kind, MusicPlayer::ReadKind::helper);
    EXPECT_EQ(MusicCenter::player(MusicPlayerID::youtubeMusic).read.kind, MusicPlayer::ReadKind::browserTitle);
    EXPECT_EQ(MusicCenter::player(MusicPlayerID::appleMusic).control, MusicPlayer::Control::appleScript);
    EXPECT_EQ(MusicCenter::player(MusicPlayerID::deezer).control, MusicPlayer::Control::mediaKeys);
    EXPECT_EQ(MusicCenter::player(MusicPlayerID::tidal).name(), "TIDAL");
    EXPECT_EQ(MusicCenter::player(MusicPlayerID::spotify).name(), "Spotify");
}

TEST(MusicCatalog, RecordsDifferingOnlyInUpdateTimeDiffer)
{
    NowPlaying a;
    a.title = "x";
    NowPlaying b = a;
    EXPECT_EQ(a, b);
    b.updated = 1;
    EXPECT_NE(a, b);
    NowPlaying c = a;
    c.position = 0;
    EXPECT_NE(a, c) << "no position is not position 0";
}
