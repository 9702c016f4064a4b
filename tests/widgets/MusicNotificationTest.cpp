/*
 * Checks what one notification from a player does to its record, and which reads it sets off. A
 * table of cases seeds a record, sends a dictionary at uptime 130 and compares the result field by
 * field. Further tests cover the log, the permission and artwork requests, and MPRIS properties,
 * which are first translated into the same dictionary and then take the same path. No waiting is
 * needed, since the fakes answer within the call.
 */
#include "MusicFixture.h"

namespace {

using P = MusicPlayerID;
using S = PlayState;

// Only what differs between cases is listed; player, source and update time are the same for all
// and are checked in the test body. positionAt is the uptime at which position was true, so the
// two have to be read together.
struct Expected {
    S state;
    QString title;
    QString artist;
    QString album;
    QString key;
    double duration;
    std::optional<double> position;
    double positionAt;
};

struct StepCase {
    const char* name;
    // Empty when the player had no record before the notification.
    std::optional<NowPlaying> before;
    QVariantMap info;
    std::optional<Expected> after; // nothing: the record is removed
};

// The playhead is at 10 seconds at uptime 100 while playing, so at uptime 130 it has reached 10 +
// (130 - 100) = 40. A duration of 0 stands for a track of unknown length.
NowPlaying playingTrack(double duration = 200)
{
    NowPlaying r;
    r.player = P::spotify;
    r.title = "Teardrop";
    r.artist = "Massive Attack";
    r.album = "Mezzanine";
    r.state = S::playing;
    r.source = "notification";
    r.key = "spotify:track:1";
    r.updated = 100;
    r.duration = duration;
    r.position = 10;
    r.positionAt = 100;
    return r;
}

// The fixture already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class Steps : public MusicFixture, public ::testing::WithParamInterface<StepCase> { };

} // namespace

// The notification arrives at uptime 130.
TEST_P(Steps, NotificationUpdatesTheRecord)
{
    const StepCase& c = GetParam();
    if (c.before)
        center->setRecord(*c.before);
    // The clock moves after the record is seeded and before the notification, which gives the 30
    // seconds the carried positions depend on.
    clock = 130;
    const qint64 revision = center->revision();
    center->playerNotification(P::spotify, c.info);
    EXPECT_EQ(center->revision(), revision + 1) << "one change step per notification";
    // posts isn't reset after the seeding, so this also requires that setRecord posts nothing by
    // itself.
    EXPECT_EQ(posts, 1);

    auto it = center->now().find(P::spotify);
    // Presence has to agree in both directions. A mismatch ends the test here, before the iterator
    // is used.
    ASSERT_EQ(it != center->now().end(), c.after.has_value());
    if (!c.after)
        return;
    const NowPlaying& r = it->second;
    const Expected& e = *c.after;
    EXPECT_EQ(r.player, P::spotify);
    EXPECT_EQ(r.state, e.state);
    EXPECT_EQ(r.title, e.title);
    EXPECT_EQ(r.artist, e.artist);
    EXPECT_EQ(r.album, e.album);
    EXPECT_EQ(r.key, e.key);
    EXPECT_EQ(r.source, "notification");
    EXPECT_EQ(r.updated, 130);
    EXPECT_DOUBLE_EQ(r.duration, e.duration);
    // Compared as optionals: an unknown position is not the same as position 0.
    EXPECT_EQ(r.position, e.position);
    EXPECT_EQ(r.positionAt, e.positionAt);
}

// Playing without a title removes the record, but a pause without one keeps the track. If a title
// is given, the text fields are taken from the notification, so a missing album becomes empty.
// Pausing carries 10 to 40 seconds, except when the length is 0 (10 at 100 stays) or a position is
// sent (25.5 at 130). Times are in milliseconds: 378000 gives 378, and Duration is used when Total
// Time isn't a number. Without a Track ID the key is title and artist around a bar, so no artist
// gives "Angel|".
INSTANTIATE_TEST_SUITE_P(MusicCenter, Steps,
    ::testing::Values(StepCase { "stoppedRemoves", playingTrack(),
                          { { "Player State", "Stopped" }, { "Name", "Teardrop" } }, std::nullopt },
        StepCase { "noInformationRemoves", playingTrack(), {}, std::nullopt },
        StepCase { "playingWithoutTitleRemoves", playingTrack(), { { "Player State", "Playing" } }, std::nullopt },
        StepCase { "titleOfTheWrongTypeIsAbsent", playingTrack(), { { "Player State", "Playing" }, { "Name", 7 } },
            std::nullopt },
        StepCase { "pauseWithoutNameKeepsTrackAndCarriesThePlayhead", playingTrack(), { { "Player State", "Paused" } },
            Expected { S::paused, "Teardrop", "Massive Attack", "Mezzanine", "spotify:track:1", 200, 40, 130 } },
        StepCase { "pauseOfTheSameTrackCarriesThePlayhead", playingTrack(),
            { { "Player State", "Paused" }, { "Name", "Teardrop" }, { "Artist", "Massive Attack" },
                { "Track ID", "spotify:track:1" } },
            Expected { S::paused, "Teardrop", "Massive Attack", "", "spotify:track:1", 200, 40, 130 } },
        StepCase { "withoutLengthNothingIsCarried", playingTrack(0), { { "Player State", "Paused" } },
            Expected { S::paused, "Teardrop", "Massive Attack", "Mezzanine", "spotify:track:1", 0, 10, 100 } },
        StepCase { "playbackPositionOverridesTheCarriedValue", playingTrack(),
            { { "Player State", "Paused" }, { "Playback Position", 25.5 } },
            Expected { S::paused, "Teardrop", "Massive Attack", "Mezzanine", "spotify:track:1", 200, 25.5, 130 } },
        StepCase { "newTrackDropsThePosition", playingTrack(),
            { { "Player State", "Playing" }, { "Name", "Angel" }, { "Track ID", "spotify:track:2" } },
            Expected { S::playing, "Angel", "", "", "spotify:track:2", 200, std::nullopt, 100 } },
        StepCase { "totalTimeInMilliseconds", std::nullopt,
            { { "Player State", "Playing" }, { "Name", "Angel" }, { "Artist", "Massive Attack" },
                { "Total Time", 378000.0 } },
            Expected { S::playing, "Angel", "Massive Attack", "", "Angel|Massive Attack", 378, std::nullopt, 0 } },
        StepCase { "durationWhenTotalTimeIsNotANumber", std::nullopt,
            { { "Player State", "Playing" }, { "Name", "Angel" }, { "Total Time", "long" }, { "Duration", 180000 } },
            Expected { S::playing, "Angel", "", "", "Angel|", 180, std::nullopt, 0 } },
        StepCase { "unknownStateWithTitleIsKept", std::nullopt,
            { { "Player State", "Buffering" }, { "Name", "Angel" } },
            Expected { S::unknown, "Angel", "", "", "Angel|", 0, std::nullopt, 0 } }),
    [](const ::testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

TEST_F(MusicFixture, StoppedThenPlayingRecreatesTheRecord)
{
    center->setRecord(playingTrack());
    center->playerNotification(P::spotify, { { "Player State", "Stopped" } });
    EXPECT_FALSE(center->now().contains(P::spotify));
    // The earlier record is gone, so everything here comes from this notification: 200000
    // milliseconds become 200 seconds, with nothing inherited.
    center->playerNotification(
        P::spotify, { { "Player State", "Playing" }, { "Name", "Angel" }, { "Duration", 200000 } });
    ASSERT_TRUE(center->now().contains(P::spotify));
    EXPECT_EQ(center->now().at(P::spotify).source, "notification");
    EXPECT_EQ(center->now().at(P::spotify).duration, 200);
    EXPECT_EQ(log.last(), "music spotify notification state=Playing hasTitle=1");
    // Removing a record is logged in the same form as an update. The line shows only whether there
    // was a title, not the title itself.
    EXPECT_EQ(log[log.size() - 2], "music spotify notification state=Stopped hasTitle=0");
}

TEST_F(MusicFixture, PermissionAndArtworkFollowANotification)
{
    // The Track ID becomes the record's key, and artwork counts as current only if its key is the
    // same "t1".
    const QVariantMap info { { "Player State", "Playing" }, { "Name", "Angel" }, { "Track ID", "t1" } };
    // No status yet: the permission is checked, and an allowed answer fetches the artwork.
    readers->answer = AutomationStatus::allowed;
    center->playerNotification(P::spotify, info);
    EXPECT_EQ(readers->calls, (QStringList { "checkAutomation spotify", "fetchArtwork spotify t1" }));

    // Allowed and the artwork is not this track's: fetched again.
    readers->calls.clear();
    center->playerNotification(P::spotify, info);
    // No permission check this time: the allowed answer from the first notification was stored.
    EXPECT_EQ(readers->calls, QStringList { "fetchArtwork spotify t1" });

    // The artwork belongs to the track: nothing more.
    readers->calls.clear();
    // The image itself is null; the matching key alone is enough to stop another fetch.
    center->setArtwork(P::spotify, { "t1", QImage() });
    center->playerNotification(P::spotify, info);
    EXPECT_TRUE(readers->calls.isEmpty());

    // Apple Music with permission also asks for its position.
    center->setAutomation(P::appleMusic, AutomationStatus::allowed);
    center->playerNotification(P::appleMusic, info);
    // The order is part of the check: the position is asked for before the artwork.
    EXPECT_EQ(readers->calls, (QStringList { "fetchPosition appleMusic", "fetchArtwork appleMusic t1" }));

    // Denied: the status stays, nothing is read.
    readers->calls.clear();
    center->setAutomation(P::appleMusic, AutomationStatus::denied);
    center->playerNotification(P::appleMusic, info);
    EXPECT_TRUE(readers->calls.isEmpty());
}

TEST_F(MusicFixture, MprisChangesAreThePlayersNotification)
{
    // start() connects the centre to the MPRIS players, so it has to come before the first
    // publish.
    center->start();
    EXPECT_TRUE(mpris->started);
    // The track id is plain text here, and the artists are a list that gets joined with a comma.
    // The length in microseconds is divided by 1000 for the dictionary and by 1000 again for the
    // record: 330,500,000 becomes 330,500 and then 330.5 seconds.
    QVariantMap metadata { { "xesam:title", "Teardrop" }, { "xesam:album", "Mezzanine" },
        { "xesam:artist", QStringList { "Massive Attack", "Elizabeth Fraser" } },
        { "mpris:trackid", "/com/spotify/track/1" }, { "mpris:length", QVariant::fromValue(qlonglong(330'500'000)) } };
    mpris->publish("org.mpris.MediaPlayer2.spotify", { { "PlaybackStatus", "Playing" }, { "Metadata", metadata } });

    ASSERT_TRUE(center->now().contains(P::spotify));
    NowPlaying r = center->now().at(P::spotify);
    EXPECT_EQ(r.state, S::playing);
    EXPECT_EQ(r.title, "Teardrop");
    EXPECT_EQ(r.artist, "Massive Attack, Elizabeth Fraser");
    EXPECT_EQ(r.album, "Mezzanine");
    EXPECT_EQ(r.key, "/com/spotify/track/1");
    EXPECT_DOUBLE_EQ(r.duration, 330.5);

    // The same metadata is sent again with another status, so the existing record is updated and
    // no second one appears.
    mpris->publish("org.mpris.MediaPlayer2.spotify", { { "PlaybackStatus", "Paused" }, { "Metadata", metadata } });
    EXPECT_EQ(center->now().at(P::spotify).state, S::paused);

    // Other players on the bus are nobody in the catalog.
    mpris->publish("org.mpris.MediaPlayer2.vlc", { { "PlaybackStatus", "Playing" }, { "Metadata", metadata } });
    EXPECT_EQ(center->now().size(), 1u);

    // Leaving the bus is not a quit.
    mpris->vanish("org.mpris.MediaPlayer2.spotify");
    EXPECT_TRUE(center->now().contains(P::spotify));
}

// The translation is static and needs no centre. A single artist given as plain text is accepted
// as well as a list, and 1500 microseconds become a Total Time of 1.5 milliseconds, with the
// fraction kept. Properties that weren't sent, here album and track id, get no entry at all
// instead of an empty one.
TEST(MusicCenterInfo, MprisPropertiesAsTheNotificationDictionary)
{
    const QVariantMap info = MusicCenter::notificationInfo({ { "PlaybackStatus", "Paused" },
        { "Metadata",
            QVariantMap { { "xesam:title", "T" }, { "xesam:artist", "Solo" },
                { "mpris:length", QVariant::fromValue(qulonglong(1'500)) } } } });
    EXPECT_EQ(info,
        (QVariantMap { { "Player State", "Paused" }, { "Name", "T" }, { "Artist", "Solo" }, { "Total Time", 1.5 } }));
    // No properties give an empty dictionary, the input that removes a record in the
    // "noInformationRemoves" case.
    EXPECT_TRUE(MusicCenter::notificationInfo({}).isEmpty());
}
