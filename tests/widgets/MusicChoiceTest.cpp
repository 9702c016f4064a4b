/*
 * Checks how MusicCenter picks the one player to show from the running apps, the stored records
 * and the stored preference, and when that pick is worked out again. The Choice suite is a table:
 * each row launches players, ticks, stores records, writes a preference and then compares
 * current() with the expected player. The remaining tests use the fixture directly, moving its
 * clock by hand to cover the short-lived cached choice, isPlaying() and the notices sent when the
 * preference changes.
 */
#include "MusicFixture.h"

namespace {

using P = MusicPlayerID;
using S = PlayState;

// The defaults describe an ordinary record, so a row names a title or source only where it
// matters, as with "window-title" and "simulated".
struct Rec {
    P player;
    S state;
    double updated;
    const char* title = "Song";
    const char* source = "notification";
};

struct ChoiceCase {
    const char* name;
    std::vector<P> running;
    bool browser;
    std::vector<Rec> records;
    const char* preferred; // raw stored value, "" for none
    // nullopt means that nothing is shown. withRecord then has to be false, and it is false as
    // well for a player that is shown merely because it is running.
    std::optional<P> shown;
    bool withRecord;
};

class Choice : public MusicFixture, public ::testing::WithParamInterface<ChoiceCase> { };

} // namespace

TEST_P(Choice, PlayerToShow)
{
    const ChoiceCase& c = GetParam();
    for (P id : c.running)
        launch(id);
    if (c.browser)
        running->launch("org.mozilla.firefox", 900);
    center->tick();
    for (const Rec& r : c.records)
        center->setRecord(record(r.player, r.state, r.updated, r.title, r.source));
    // The raw string goes straight into the settings instead of through setPreferred(), which
    // takes a MusicPlayerID and so could not store an unknown name such as "AppleMusic".
    if (*c.preferred)
        defaults.setString("music.preferred", c.preferred);

    const std::optional<MusicChoice> shown = center->current();
    // This has to be fatal: if just one side were empty, the lines below would dereference an
    // empty optional.
    ASSERT_EQ(shown.has_value(), c.shown.has_value());
    if (!shown)
        return;
    // Comparing the raw names makes a failure print readable players.
    EXPECT_EQ(MusicPlayerIDs::rawValue(shown->player), MusicPlayerIDs::rawValue(*c.shown));
    EXPECT_EQ(shown->info.has_value(), c.withRecord);
    // The record handed out must belong to the player shown, not to another one that also has a
    // record.
    if (shown->info) {
        EXPECT_EQ(shown->info->player, shown->player);
    }
}

// The rows fix an order of precedence. A playing record beats a paused one, even that of the
// preferred player; the preference decides between several playing players, or when none plays.
// Next comes the larger updated value, with ties going to catalog order, and last the first
// running player in the catalog. A player that is not running drops out first, so a playing
// Spotify record with updated 9 loses to a paused Apple Music record with 1. Simulated records are
// exempt from that.
INSTANTIATE_TEST_SUITE_P(MusicCenter, Choice,
    ::testing::Values(ChoiceCase { "playingBeatsPaused", { P::appleMusic, P::spotify }, false,
                          { { P::spotify, S::playing, 1 }, { P::appleMusic, S::paused, 2 } }, "", P::spotify, true },
        ChoiceCase { "pausedPreferredLosesToPlaying", { P::appleMusic, P::spotify }, false,
            { { P::spotify, S::playing, 1 }, { P::appleMusic, S::paused, 2 } }, "appleMusic", P::spotify, true },
        ChoiceCase { "playingPreferredWins", { P::appleMusic, P::spotify }, false,
            { { P::spotify, S::playing, 5 }, { P::appleMusic, S::playing, 2 } }, "appleMusic", P::appleMusic, true },
        ChoiceCase { "preferredWhenNothingPlays", { P::appleMusic, P::spotify }, false,
            { { P::spotify, S::paused, 5 }, { P::appleMusic, S::paused, 2 } }, "appleMusic", P::appleMusic, true },
        ChoiceCase { "preferredNotRunningIgnored", { P::appleMusic, P::spotify }, false,
            { { P::spotify, S::paused, 1 }, { P::appleMusic, S::paused, 2 } }, "netease", P::appleMusic, true },
        ChoiceCase { "preferredRunningWithoutRecord", { P::deezer, P::spotify }, false,
            { { P::spotify, S::paused, 1 } }, "deezer", P::deezer, false },
        ChoiceCase { "unknownPreferredIgnored", { P::spotify }, false, { { P::spotify, S::paused, 1 } }, "AppleMusic",
            P::spotify, true },
        ChoiceCase { "newestPausedWins", { P::appleMusic, P::spotify }, false,
            { { P::appleMusic, S::paused, 1 }, { P::spotify, S::paused, 2 } }, "", P::spotify, true },
        ChoiceCase { "equalTimesGoByCatalog", { P::appleMusic, P::spotify, P::netease }, false,
            { { P::netease, S::paused, 3 }, { P::spotify, S::paused, 3 }, { P::appleMusic, S::paused, 3 } }, "",
            P::appleMusic, true },
        ChoiceCase { "youtubeTabShownWhileABrowserRuns", { P::spotify }, true,
            { { P::youtubeMusic, S::unknown, 1, "Tab song", "window-title" } }, "", P::youtubeMusic, true },
        ChoiceCase { "youtubeTabIgnoredWithoutBrowser", { P::spotify }, false,
            { { P::youtubeMusic, S::unknown, 1, "Tab song", "window-title" } }, "", P::spotify, false },
        ChoiceCase { "firstRunningInCatalogOrder", { P::deezer, P::spotify }, false, {}, "", P::spotify, false },
        ChoiceCase { "recordOfAPlayerNoLongerRunningIgnored", { P::appleMusic }, false,
            { { P::spotify, S::playing, 9 }, { P::appleMusic, S::paused, 1 } }, "", P::appleMusic, true },
        ChoiceCase { "simulatedCountsWithoutItsPlayer", {}, false, { { P::deezer, S::stopped, 1, "", "simulated" } },
            "", P::deezer, true },
        ChoiceCase { "nothingAtAll", {}, false, {}, "", std::nullopt, false }),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

TEST_F(MusicFixture, ChoiceIsKeptForATenthOfASecond)
{
    launch(P::spotify);
    center->tick();
    center->setRecord(record(P::spotify, S::paused, 1));
    ASSERT_EQ(center->current()->player, P::spotify);

    // The player quits without anybody noticing: the answer holds for 0.1 s, then it is gone.
    quit(P::spotify);
    // The test calls neither tick() nor a writer after quitting, so only the time passed can make
    // the answer disappear.
    clock = 1000.05;
    ASSERT_TRUE(center->current());
    EXPECT_EQ(center->current()->player, P::spotify);
    clock = 1000.1;
    EXPECT_FALSE(center->current());
}

TEST_F(MusicFixture, EveryWriterDropsTheCachedChoice)
{
    struct Writer {
        const char* name;
        // Each entry changes the center in one way. shown and withRecord state what current() must
        // give straight afterwards, starting from a paused Apple Music record with Spotify running
        // beside it.
        std::function<void(MusicCenter&)> write;
        P shown;
        bool withRecord;
    };
    const std::vector<Writer> writers = {
        { "setRecord",
            [](MusicCenter& c) {
                NowPlaying r;
                r.player = P::spotify;
                r.title = "New";
                r.state = S::playing;
                c.setRecord(r);
            },
            P::spotify, true },
        { "removeRecord", [](MusicCenter& c) { c.removeRecord(P::appleMusic); }, P::appleMusic, false },
        { "notification",
            [](MusicCenter& c) {
                c.playerNotification(P::spotify, { { "Player State", "Playing" }, { "Name", "Hello" } });
            },
            P::spotify, true },
        { "simulate", [](MusicCenter& c) { c.simulate(P::deezer, S::playing, "Sim", "", 0, std::nullopt); }, P::deezer,
            true },
        { "preferred", [](MusicCenter& c) { c.setPreferred(P::spotify); }, P::spotify, false },
    };
    for (const Writer& writer : writers) {
        SCOPED_TRACE(writer.name);
        // GoogleTest has already run SetUp once for the test; calling it again for each row starts
        // that row from the fixture's setup and not from what the previous writer left.
        SetUp();
        launch(P::appleMusic);
        launch(P::spotify);
        center->tick();
        center->setRecord(record(P::appleMusic, S::paused, 1));
        // This call is part of the setup too: it fills the cache that the writer then has to drop.
        // Without it the later call would compute a new answer anyway.
        ASSERT_EQ(center->current()->player, P::appleMusic);
        writer.write(*center);
        const std::optional<MusicChoice> shown = center->current(); // same uptime
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->player, writer.shown);
        EXPECT_EQ(shown->info.has_value(), writer.withRecord);
    }
}

TEST_F(MusicFixture, PlayingCountsOnlyForAvailablePlayers)
{
    EXPECT_FALSE(center->isPlaying());
    center->setRecord(record(P::spotify, S::playing, 1));
    EXPECT_FALSE(center->isPlaying()) << "Spotify is not running";
    launch(P::spotify);
    // The two checks before this may have left an answer cached for 0.1 s. Moving on by 0.2 s lets
    // the newly launched player be seen without a tick.
    clock += 0.2;
    EXPECT_TRUE(center->isPlaying());
    center->setRecord(record(P::spotify, S::paused, 2));
    EXPECT_FALSE(center->isPlaying());
    // kuwo is never launched here, yet its simulated record counts as playing.
    center->simulate(P::kuwo, S::playing, "Sim", "", 0, std::nullopt);
    EXPECT_TRUE(center->isPlaying());
}

TEST_F(MusicFixture, PreferenceIsStoredAndRemoved)
{
    launch(P::spotify);
    launch(P::deezer);
    center->tick();
    const qint64 revision = center->revision();
    // Launching and ticking may already have sent notices, so the counters start from zero here
    // and the revision is compared with the value read just before.
    posts = onChangeCalls = 0;
    center->setPreferred(P::deezer);
    EXPECT_EQ(defaults.string("music.preferred"), "deezer");
    EXPECT_EQ(center->current()->player, P::deezer);
    center->setPreferred(std::nullopt);
    // Clearing the preference removes the key and does not store an empty string.
    EXPECT_FALSE(defaults.contains("music.preferred"));
    // With no records left to compare, the choice falls back to catalog order, where Spotify comes
    // before Deezer.
    EXPECT_EQ(center->current()->player, P::spotify);
    EXPECT_EQ(center->revision(), revision + 2);
    EXPECT_EQ(posts, 2);
    EXPECT_EQ(onChangeCalls, 2);
}
