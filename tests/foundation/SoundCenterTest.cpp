/*
 * Runs the sound centre against fakes and pins down when a sound plays, what it reports, and what
 * happens when a sound loads late or not at all. SoundCenterFixture owns the settings, screen
 * state, clock and players, and builds the centre on the first call of center(), so stored
 * settings must be written before it. Events go through raise(), which moves the clock first;
 * settle() runs the event loop until decodes have ended. Tables cover event gates, interface
 * refusals, volumes and choices, while single tests follow caching, previews, late checks and
 * dumping.
 */
#include "foundation/SoundCenter.h"

#include "foundation/L10n.h"
#include "foundation/Synth.h"
#include "platform/FakeAudioPlayer.h"
#include "platform/ScreenState.h"
#include "platform/UserDefaults.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <map>
#include <gtest/gtest.h>
#include <ostream>

using testsupport::TempDir;

namespace {

// A sound centre over fakes: a clock and a local hour the test moves, a fake screen state and fake
// players, a theme folder with a few sounds, and a log that collects its lines.
class SoundCenterFixture {
public:
    // `dir` is declared before `defaults` because members are built in declaration order and the
    // settings file's path comes from it.
    SoundCenterFixture()
        : defaults(dir.file("defaults.json"))
    {
        // The names are written out of order to show that the list is sorted, and notes.txt is
        // there to be left out of it. The contents don't matter, since the fake players decide
        // what decodes.
        for (const char* name : { "zeta.oga", "bell.oga", "alpha.oga", "broken.oga", "notes.txt" })
            dir.write(std::string("theme/") + name, "x");
        players.undecodableFiles << themeFile("broken.oga");
    }

    QString themeFolder() const { return QString::fromStdString(dir.file("theme")); }
    QString themeFile(const QString& name) const { return themeFolder() + "/" + name; }

    // Built on first use, because the centre reads its general settings once at creation. A test
    // that wants other stored values writes them before its first call here.
    SoundCenter& center()
    {
        if (!m_center) {
            SoundCenter::Environment env;
            env.defaults = &defaults;
            env.screen = &screen;
            env.players = &players;
            // The clock, hour and promo callbacks read the fixture's fields when called, so a test
            // can change those fields after the centre exists.
            env.uptime = [this] { return now; };
            env.localHour = [this] { return hour; };
            env.promoOn = [this] { return promo; };
            // Delayed work is kept with its delay instead of being run; the test calls it by hand,
            // even after the centre is gone.
            env.after = [this](int ms, QObject* context, std::function<void()> work) {
                scheduled.push_back({ ms, std::move(work) });
            };
            env.systemSoundsFolder = themeFolder();
            m_center = std::make_unique<SoundCenter>(env);
            m_center->setLog([this](const QString& line) { log << line; });
        }
        return *m_center;
    }
    // A later call of center() or settle() would build a new centre, so tests look only at the
    // fixture's own fields after this.
    void dropCenter() { m_center.reset(); }

    // Lets the decodes started so far finish and hand their results to the main thread.
    void settle()
    {
        // qWaitFor keeps the event loop running, which a decode's result needs to reach this
        // thread. A failed ASSERT leaves only this helper; the test itself goes on.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !center().isDecoding(); }, 10000)) << "a decode never ended";
    }

    ~SoundCenterFixture()
    {
        // A held decode would keep the centre's queue from stopping.
        players.releaseDecodes();
        m_center.reset();
    }

    // Raises an event `dt` seconds after the current time.
    bool raise(SoundEvent e, double dt = 0, const QString& note = {})
    {
        // Steps add up: an event raised at 1000 while arranging, followed by one with dt 2, puts
        // the second at 1002.
        now += dt;
        return center().event(e, note);
    }

    FakeAudioPlayer* lastPlayer() const { return players.made.empty() ? nullptr : players.made.back(); }

    TempDir dir;
    UserDefaults defaults;
    ScreenState screen;
    FakeAudioPlayerFactory players;
    // Far enough from zero that the first event passes the gap after another sound, whose last
    // time starts at 0.0.
    double now = 1000;
    int hour = 12;
    bool promo = false;
    std::vector<std::pair<int, std::function<void()>>> scheduled;
    QStringList log;

private:
    // Declared last, so it would be destroyed before the defaults, screen and players that the
    // centre points to.
    std::unique_ptr<SoundCenter> m_center;
};

// One event and what it must give. `plays` is what event() returns, `lastResult` is read straight
// after it, and `logLine` is the whole log once decodes have ended, its lines joined by newlines.
struct GateCase {
    const char* name;
    // Settings and earlier events; the event under test comes `dt` seconds after them.
    std::function<void(SoundCenterFixture&)> arrange;
    double dt;
    SoundEvent event;
    const char* note;
    bool plays;
    const char* lastResult;
    const char* logLine;
};

// GoogleTest finds this by argument lookup and prints the case's name instead of its bytes.
void PrintTo(const GateCase& c, std::ostream* os)
{
    *os << c.name;
}

// Gates run in a fixed order and the first refusal is the one reported: master switch, event
// switch, screen, quiet hours, the event's own gap, then the distance to another sound. Cases that
// trip two gates at once pin that order. Gaps compare the unrounded time: 119.96 s is under 120 s
// and refused, though the text shows 120.0s. Volume is the setting times the event's gain, so the
// cat plays at 0.5 * 0.4 = 0.20.
const GateCase gateCases[] = {
    { "Plays", [](auto&) {}, 0, SoundEvent::done, "", true, "done synth.rise vol=0.50 ok=1",
        "sound done id=synth.rise vol=0.50 dur=0.55s play()=1 isPlaying=1" },
    { "PlaysWithNote", [](auto&) {}, 0, SoundEvent::waiting, "claude", true,
        "waiting [claude] synth.chime vol=0.50 ok=1",
        "sound waiting [claude] id=synth.chime vol=0.50 dur=0.75s play()=1 isPlaying=1" },
    { "MasterOff", [](auto& f) { f.center().setEnabled(false); }, 0, SoundEvent::done, "", false,
        "skip done: master off", "sound done skipped: master off" },
    { "MasterOffWinsOverEverythingElse",
        [](auto& f) {
            f.center().setEnabled(false);
            f.center().setOn(SoundEvent::done, false);
            f.screen.noteLocked(true);
        },
        0, SoundEvent::done, "x", false, "skip done: master off", "sound done [x] skipped: master off" },
    { "EventOff", [](auto& f) { f.center().setOn(SoundEvent::error, false); }, 0, SoundEvent::error, "", false,
        "skip error: event off", "sound error skipped: event off" },
    { "CatIsOffByDefault", [](auto&) {}, 0, SoundEvent::cat, "", false, "skip cat: event off",
        "sound cat skipped: event off" },
    { "EventOffBeforeLocked",
        [](auto& f) {
            f.center().setOn(SoundEvent::quota, false);
            f.screen.noteLocked(true);
        },
        0, SoundEvent::quota, "", false, "skip quota: event off", "sound quota skipped: event off" },
    { "Locked", [](auto& f) { f.screen.noteLocked(true); }, 0, SoundEvent::waiting, "", false,
        "skip waiting: screen locked/asleep", "sound waiting skipped: screen locked/asleep" },
    { "Asleep", [](auto& f) { f.screen.noteAsleep(true); }, 0, SoundEvent::done, "", false,
        "skip done: screen locked/asleep", "sound done skipped: screen locked/asleep" },
    { "PretendedLock", [](auto& f) { f.screen.setSimulatedLock(true); }, 0, SoundEvent::done, "", false,
        "skip done: screen locked/asleep", "sound done skipped: screen locked/asleep" },
    { "LockedBeforeQuietHours",
        [](auto& f) {
            f.screen.noteLocked(true);
            f.center().setQuietHours(true);
            f.hour = 23;
        },
        0, SoundEvent::done, "", false, "skip done: screen locked/asleep", "sound done skipped: screen locked/asleep" },
    { "QuietHoursAt23",
        [](auto& f) {
            // Quiet hours run across midnight: 23, 0, 2 and 7 are tested as quiet, and 8 is the
            // first loud hour in the morning.
            f.center().setQuietHours(true);
            f.hour = 23;
        },
        0, SoundEvent::done, "", false, "skip done: quiet hours", "sound done skipped: quiet hours" },
    { "QuietHoursAt7",
        [](auto& f) {
            f.center().setQuietHours(true);
            f.hour = 7;
        },
        0, SoundEvent::message, "", false, "skip message: quiet hours", "sound message skipped: quiet hours" },
    { "QuietHoursEndAt8",
        [](auto& f) {
            f.center().setQuietHours(true);
            f.hour = 8;
        },
        0, SoundEvent::done, "", true, "done synth.rise vol=0.50 ok=1",
        "sound done id=synth.rise vol=0.50 dur=0.55s play()=1 isPlaying=1" },
    { "NightIsLoudWithoutQuietHours", [](auto& f) { f.hour = 23; }, 0, SoundEvent::done, "", true,
        "done synth.rise vol=0.50 ok=1", "sound done id=synth.rise vol=0.50 dur=0.55s play()=1 isPlaying=1" },
    { "QuietHoursBeforeThrottle",
        [](auto& f) {
            // The event under test comes 1 s after this one, inside its 3 s gap as well, yet quiet
            // hours are named because that gate comes first.
            f.raise(SoundEvent::done);
            f.center().setQuietHours(true);
            f.hour = 2;
        },
        1, SoundEvent::done, "", false, "skip done: quiet hours", "sound done skipped: quiet hours" },
    { "ThrottledTwoSecondsAfterItself", [](auto& f) { f.raise(SoundEvent::done); }, 2, SoundEvent::done, "", false,
        "skip done: throttled (2.0s < 3s)", "sound done skipped: throttled (2.0s < 3s)" },
    { "ThrottleShowsTenths", [](auto& f) { f.raise(SoundEvent::battery); }, 119.96, SoundEvent::battery, "", false,
        "skip battery: throttled (120.0s < 120s)", "sound battery skipped: throttled (120.0s < 120s)" },
    { "GapOverPlaysAgain", [](auto& f) { f.raise(SoundEvent::done); }, 3, SoundEvent::done, "", true,
        "done synth.rise vol=0.50 ok=1", "sound done id=synth.rise vol=0.50 dur=0.55s play()=1 isPlaying=1" },
    { "ThrottleBeforeAnotherSound", [](auto& f) { f.raise(SoundEvent::done); }, 0.5, SoundEvent::done, "", false,
        "skip done: throttled (0.5s < 3s)", "sound done skipped: throttled (0.5s < 3s)" },
    { "AnotherSoundJustPlayed", [](auto& f) { f.raise(SoundEvent::done); }, 0.5, SoundEvent::waiting, "", false,
        "skip waiting: another sound just played", "sound waiting skipped: another sound just played" },
    { "OneSecondAfterAnotherPlays", [](auto& f) { f.raise(SoundEvent::done); }, 1, SoundEvent::waiting, "", true,
        "waiting synth.chime vol=0.50 ok=1", "sound waiting id=synth.chime vol=0.50 dur=0.75s play()=1 isPlaying=1" },
    { "CatKeepsThreeSecondsFromOthers",
        [](auto& f) {
            // Other events need 1 s of distance from a different sound; the cat needs 3 s, so 2 s
            // is too soon for it.
            f.center().setOn(SoundEvent::cat, true);
            f.raise(SoundEvent::done);
        },
        2, SoundEvent::cat, "", false, "skip cat: another sound just played",
        "sound cat skipped: another sound just played" },
    { "OtherTwoSecondsAfterCatPlays",
        [](auto& f) {
            // The longer distance binds the cat alone. Another event 2 s after the cat is past its
            // own 1 s and plays.
            f.center().setOn(SoundEvent::cat, true);
            f.raise(SoundEvent::cat);
        },
        2, SoundEvent::done, "", true, "done synth.rise vol=0.50 ok=1",
        "sound done id=synth.rise vol=0.50 dur=0.55s play()=1 isPlaying=1" },
    { "CatPlaysAtItsGain", [](auto& f) { f.center().setOn(SoundEvent::cat, true); }, 0, SoundEvent::cat, "", true,
        "cat synth.blip vol=0.20 ok=1", "sound cat id=synth.blip vol=0.20 dur=0.10s play()=1 isPlaying=1" },
    { "ZeroVolumeStillStarts", [](auto& f) { f.center().setVolume(0); }, 0, SoundEvent::done, "", true,
        "done synth.rise vol=0.00 ok=1", "sound done id=synth.rise vol=0.00 dur=0.55s play()=1 isPlaying=1" },
    { "ChosenThemeSound",
        [](auto& f) {
            // Set before the choice, because setSound() already starts decoding the file.
            f.players.fileDuration = 1.25;
            f.center().setSound(SoundEvent::done, "system.bell");
        },
        0, SoundEvent::done, "", true, "done system.bell vol=0.50 ok=1",
        "sound done id=system.bell vol=0.50 dur=1.25s play()=1 isPlaying=1" },
    { "RefusedStart", [](auto& f) { f.players.startSucceeds = false; }, 0, SoundEvent::done, "", false,
        "done synth.rise vol=0.50 ok=0", "sound done id=synth.rise vol=0.50 dur=0.55s play()=0 isPlaying=0" },
    // The failed decode of the choice is not kept: the event decodes again, and its line comes when that fails.
    { "UnloadableSoundLogsItsLine", [](auto& f) { f.center().setSound(SoundEvent::error, "system.broken"); }, 0,
        SoundEvent::error, "", false, "error system.broken decoding",
        "sound error id=system.broken still decoding: plays when ready\n"
        "sound error id=system.broken FAILED to load" },
};

} // namespace

class SoundCenterGate : public ::testing::TestWithParam<GateCase> { };

TEST_P(SoundCenterGate, DecidesAndReports)
{
    SoundCenterFixture f;
    GetParam().arrange(f);
    // Decodes started while arranging must end first, or a chosen sound would still be loading
    // when the event comes. Clearing the log then leaves the lines of the tested event alone.
    f.settle();
    f.log.clear();
    EXPECT_EQ(f.raise(GetParam().event, GetParam().dt, GetParam().note), GetParam().plays);
    // Read before the second settle(), while a sound that is still loading reports "decoding".
    EXPECT_EQ(f.center().lastResult(), GetParam().lastResult);
    f.settle();
    EXPECT_EQ(f.log.join(u'\n'), GetParam().logLine);
}

INSTANTIATE_TEST_SUITE_P(SoundCenter, SoundCenterGate, ::testing::ValuesIn(gateCases),
    [](const auto& info) { return std::string(info.param.name); });

// An event whose sound fails to load still sets both times. It is raised at 1000, so the next one
// at 1004 is only 4.0 s into the 5 s gap.
TEST(SoundCenter, PlayedAndFailedEventsBothCountForTheGaps)
{
    SoundCenterFixture f;
    f.center().setSound(SoundEvent::error, "system.broken");
    f.settle();
    EXPECT_FALSE(f.raise(SoundEvent::error));
    f.settle();
    EXPECT_EQ(f.center().lastPlayed(SoundEvent::error), 1000.0);
    EXPECT_EQ(f.center().lastAny(), 1000.0);
    EXPECT_FALSE(f.raise(SoundEvent::error, 4));
    EXPECT_EQ(f.center().lastResult(), "skip error: throttled (4.0s < 5s)");
    // A skipped event leaves the times alone.
    EXPECT_EQ(f.center().lastPlayed(SoundEvent::error), 1000.0);
    EXPECT_EQ(f.center().lastAny(), 1000.0);
    // The undecodable file was asked for again on every use (the choice, then two events), not cached as
    // a failure.
    f.now += 10;
    // The clock is at 1014 here, 14 s after the last counted event, so the gap no longer stops it
    // and the file is tried again.
    EXPECT_FALSE(f.center().event(SoundEvent::error));
    f.settle();
    EXPECT_EQ(f.players.filesAsked().count(f.themeFile("broken.oga")), 3);
}

TEST(SoundCenter, PlayerIsLoadedOnceAndRestartedFromTheTop)
{
    SoundCenterFixture f;
    ASSERT_TRUE(f.center().play("synth.chime", 1.0f, "first"));
    // Kept across both plays: the second must act on this same player, which the calls recorded
    // below show.
    FakeAudioPlayer* player = f.lastPlayer();
    ASSERT_TRUE(player);
    EXPECT_EQ(player->prepares, 1);
    EXPECT_EQ(player->calls, (QStringList { "rewind", "play" }));
    player->calls.clear();
    ASSERT_TRUE(f.center().play("synth.chime", 0.5f, "second"));
    // The player is still running from the first play, hence the stop before the rewind; the first
    // start had none.
    EXPECT_EQ(player->calls, (QStringList { "stop", "rewind", "play" }));
    // The default 0.5 times the requested 0.5 gives 0.25, which a float holds exactly, so a plain
    // comparison works.
    EXPECT_EQ(player->volume(), 0.25f);
    EXPECT_EQ(f.players.dataAsked, 1);
    EXPECT_EQ(f.center().lastResult(), "second synth.chime vol=0.25 ok=1");
}

// The master switch, the event's own switch and the screen lock would each stop a real event here.
// A preview also leaves both gap times alone, so trying a sound in the settings can't silence a
// real event that follows.
TEST(SoundCenter, PreviewPassesEveryGate)
{
    SoundCenterFixture f;
    f.center().setEnabled(false);
    f.center().setOn(SoundEvent::done, false);
    f.screen.noteLocked(true);
    EXPECT_TRUE(f.center().preview(SoundEvent::done));
    EXPECT_EQ(f.center().lastResult(), "preview done synth.rise vol=0.50 ok=1");
    EXPECT_FALSE(f.center().lastPlayed(SoundEvent::done)) << "a preview does not throttle the event";
    EXPECT_EQ(f.center().lastAny(), 0.0);
}

TEST(SoundCenter, UnknownAndUnsafeNamesFailToLoad)
{
    SoundCenterFixture f;
    // These three fail at once, without a decode, and leave the last result empty.
    // "system.missing" below is a well-formed name, so its file is asked for and the failure comes
    // only when the decode ends.
    EXPECT_FALSE(f.center().play("synth.nope", 1, "t"));
    EXPECT_FALSE(f.center().play("system.../../../etc/passwd", 1, "t"));
    EXPECT_FALSE(f.center().play("system.", 1, "t"));
    EXPECT_TRUE(f.center().lastResult().isEmpty());
    EXPECT_FALSE(f.center().play("system.missing", 1, "t"));
    f.settle();
    EXPECT_EQ(f.log,
        (QStringList { "sound t id=synth.nope FAILED to load", "sound t id=system.../../../etc/passwd FAILED to load",
            "sound t id=system. FAILED to load", "sound t id=system.missing still decoding: plays when ready",
            "sound t id=system.missing FAILED to load" }));
    // Names that leave the theme folder never reach the file system.
    EXPECT_EQ(f.players.filesAsked(), QStringList { f.themeFile("missing.oga") });
}

TEST(SoundCenter, VerifyPlaybackChecksLaterWhileTheCentreLives)
{
    SoundCenterFixture f;
    f.center().play("synth.blip", 1, "off");
    // The check is off by default, and each scheduled entry counted below comes from a start that
    // succeeded with it on.
    EXPECT_TRUE(f.scheduled.empty());

    f.center().setVerifyPlayback(true);
    f.players.startSucceeds = false;
    f.center().play("synth.low", 1, "refused");
    EXPECT_TRUE(f.scheduled.empty()) << "only a started sound is checked";

    f.players.startSucceeds = true;
    f.center().play("synth.dip", 1, "dip");
    ASSERT_EQ(f.scheduled.size(), 1u);
    EXPECT_EQ(f.scheduled[0].first, 150);
    // The log shows three decimals, so 0.1234 is printed as 0.123s.
    f.lastPlayer()->setCurrentTime(0.1234);
    f.log.clear();
    f.scheduled[0].second();
    EXPECT_EQ(f.log, QStringList { "sound dip after 150ms: currentTime=0.123s isPlaying=1" });

    f.center().play("synth.rise", 1, "rise");
    ASSERT_EQ(f.scheduled.size(), 2u);
    f.dropCenter();
    f.log.clear();
    // The delayed work outlives the centre and must notice that it is gone; it may neither touch
    // it nor log.
    f.scheduled[1].second();
    EXPECT_TRUE(f.log.isEmpty());
}

TEST(SoundCenter, InterfaceSoundsHaveTheirOwnGates)
{
    SoundCenterFixture f;
    SoundCenter& c = f.center();
    EXPECT_TRUE(c.ui("ui.tick.3", 0.6f, 0.05));
    FakeAudioPlayer* tick = f.lastPlayer();
    // Interface sounds begin with a stop even on a player that has never played, unlike the first
    // start through play().
    EXPECT_EQ(tick->calls, (QStringList { "stop", "rewind", "play" }));
    EXPECT_EQ(tick->volume(), 0.5f * 0.6f);
    EXPECT_EQ(c.lastUI(), 1000.0);

    // At 1000.25 only 0.25 s of the 0.5 s gap has passed and the sound is refused. At 1000.5 the
    // gap is exactly met, which is enough.
    f.now += 0.25;
    EXPECT_FALSE(c.ui("ui.tick.4", 1, 0.5)) << "within the minimum gap";
    f.now += 0.25;
    EXPECT_TRUE(c.ui("ui.tick.4", 1, 0.5));
    f.now += 1;
    // Ticks run from 0 to 11, so this name is unknown even though it looks like one.
    EXPECT_FALSE(c.ui("ui.tick.12", 1, 0));
    EXPECT_EQ(c.lastUI(), 1000.5) << "an unknown name leaves the gap alone";

    // Nothing of it reaches the diagnostics.
    EXPECT_TRUE(f.log.isEmpty());
    EXPECT_TRUE(c.lastResult().isEmpty());
}

struct UiRefusal {
    const char* name;
    std::function<void(SoundCenterFixture&)> arrange;
};

void PrintTo(const UiRefusal& c, std::ostream* os)
{
    *os << c.name;
}

class SoundCenterUiRefusal : public ::testing::TestWithParam<UiRefusal> { };

TEST_P(SoundCenterUiRefusal, PlaysNothing)
{
    SoundCenterFixture f;
    GetParam().arrange(f);
    EXPECT_FALSE(f.center().ui("ui.tab", 1, 0));
    EXPECT_EQ(f.center().lastUI(), 0.0);
    // No player was made, so the gates refuse before anything is loaded.
    EXPECT_TRUE(f.players.made.empty());
}

// Volume 0.02 is rounded to the nearest twentieth, which is 0. An interface sound is then refused,
// while an event at volume 0 still starts its player and reports it.
INSTANTIATE_TEST_SUITE_P(SoundCenter, SoundCenterUiRefusal,
    ::testing::Values(UiRefusal { "Switched off", [](auto& f) { f.center().setUiEnabled(false); } },
        UiRefusal { "PromoFilm", [](auto& f) { f.promo = true; } },
        UiRefusal { "ZeroVolume", [](auto& f) { f.center().setVolume(0.02); } },
        UiRefusal { "Locked", [](auto& f) { f.screen.noteLocked(true); } },
        UiRefusal { "PretendedLock", [](auto& f) { f.screen.setSimulatedLock(true); } },
        UiRefusal { "QuietHours",
            [](auto& f) {
                f.center().setQuietHours(true);
                f.hour = 0;
            } }),
    [](const auto& info) {
        std::string n = info.param.name;
        // GoogleTest allows no spaces in the name of a parameterised test, so "Switched off"
        // becomes "Switchedoff".
        std::erase(n, ' ');
        return n;
    });

struct VolumeCase {
    const char* name;
    double in;
    double stored;
};

void PrintTo(const VolumeCase& c, std::ostream* os)
{
    *os << c.name;
}

class SoundCenterVolume : public ::testing::TestWithParam<VolumeCase> { };

// The value is clamped to 0..1 and then rounded to steps of 0.05: 0.53 * 20 = 10.6 becomes 11,
// which is 0.55, and 0.025 * 20 = 0.5 goes up to 1, which is 0.05. The rounded value is what gets
// stored, not the input.
TEST_P(SoundCenterVolume, ClampsAndRoundsToTwentieths)
{
    SoundCenterFixture f;
    QSignalSpy spy(f.center().notifier(), &SoundCenterNotifier::changed);
    f.center().setVolume(GetParam().in);
    EXPECT_DOUBLE_EQ(f.center().volume(), GetParam().stored);
    EXPECT_DOUBLE_EQ(*f.defaults.number("sound.volume"), GetParam().stored);
    // One signal even when nothing changes: 0.52 rounds to 0.5, which is already the default
    // volume.
    EXPECT_EQ(spy.count(), 1);
}

INSTANTIATE_TEST_SUITE_P(SoundCenter, SoundCenterVolume,
    ::testing::Values(VolumeCase { "RoundsDown", 0.52, 0.5 }, VolumeCase { "RoundsUp", 0.53, 0.55 },
        VolumeCase { "HalfGoesUp", 0.025, 0.05 }, VolumeCase { "AboveOne", 1.7, 1 }, VolumeCase { "Negative", -0.3, 0 },
        VolumeCase { "Exact", 0.85, 0.85 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SoundCenter, StoredSettingsAreReadOnceAtCreation)
{
    SoundCenterFixture f;
    // Written before the first call of center(), the moment when these keys are read. The stored
    // volume of 3 is out of range and comes back clamped to 1.0.
    f.defaults.setBool("sound.enabled", false);
    f.defaults.setNumber("sound.volume", 3);
    f.defaults.setString("sound.quietHours", "yes"); // another type reads as the default
    f.defaults.setBool("sound.ui.enabled", false);
    SoundCenter& c = f.center();
    EXPECT_FALSE(c.enabled());
    EXPECT_EQ(c.volume(), 1.0);
    EXPECT_FALSE(c.quietHours());
    EXPECT_FALSE(c.uiEnabled());
    f.defaults.setBool("sound.enabled", true);
    EXPECT_FALSE(c.enabled()) << "read once, not on every use";
}

TEST(SoundCenter, FreshDefaults)
{
    SoundCenterFixture f;
    SoundCenter& c = f.center();
    EXPECT_TRUE(c.enabled());
    EXPECT_EQ(c.volume(), 0.5);
    EXPECT_FALSE(c.quietHours());
    EXPECT_TRUE(c.uiEnabled());
    EXPECT_EQ(c.revision(), 0);
    EXPECT_FALSE(c.verifyPlayback());
    // With nothing stored, an event's switch follows its own default, which is off for the cat.
    for (SoundEvent e : SoundEvent::allCases())
        EXPECT_EQ(c.isOn(e), e.defaultOn()) << e.id().toStdString();
}

TEST(SoundCenter, SettersWriteTheirKeysAndBumpTheRevision)
{
    SoundCenterFixture f;
    SoundCenter& c = f.center();
    QSignalSpy spy(c.notifier(), &SoundCenterNotifier::changed);
    c.setEnabled(false);
    c.setQuietHours(true);
    c.setUiEnabled(false);
    EXPECT_EQ(f.defaults.boolean("sound.enabled"), false);
    EXPECT_EQ(f.defaults.boolean("sound.quietHours"), true);
    EXPECT_EQ(f.defaults.boolean("sound.ui.enabled"), false);
    // The revision counts changes to single events. The three general switches signal a change but
    // leave it at 0; the two per-event setters below bring it to 2, and the five calls together
    // give five signals.
    EXPECT_EQ(c.revision(), 0);

    c.setOn(SoundEvent::cat, true);
    c.setSound(SoundEvent::message, "system.zeta");
    EXPECT_EQ(f.defaults.boolean("sound.cat.on"), true);
    EXPECT_EQ(f.defaults.string("sound.message.name"), "system.zeta");
    EXPECT_EQ(c.revision(), 2);
    EXPECT_EQ(spy.count(), 5);

    // Per-event keys are read on every use.
    f.defaults.setBool("sound.cat.on", false);
    EXPECT_FALSE(c.isOn(SoundEvent::cat));
}

struct ChoiceCase {
    const char* name;
    // Empty means that the key is never written, which is not the same as an empty string stored
    // under it.
    std::optional<QString> stored;
    const char* expected;
};

void PrintTo(const ChoiceCase& c, std::ostream* os)
{
    *os << c.name;
}

class SoundCenterChosenSound : public ::testing::TestWithParam<ChoiceCase> { };

// A stored name counts only while it is among the sounds on offer. A theme file that has gone, an
// interface sound or a malformed name gives the event's built-in sound instead, so old settings
// can't leave an event silent.
TEST_P(SoundCenterChosenSound, FallsBackToTheBuiltIn)
{
    SoundCenterFixture f;
    if (GetParam().stored)
        f.defaults.setString("sound.done.name", GetParam().stored->toStdString());
    EXPECT_EQ(f.center().sound(SoundEvent::done), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(SoundCenter, SoundCenterChosenSound,
    ::testing::Values(ChoiceCase { "NothingStored", std::nullopt, "synth.rise" },
        ChoiceCase { "OtherSynth", "synth.sparkle", "synth.sparkle" },
        ChoiceCase { "ThemeSound", "system.alpha", "system.alpha" },
        ChoiceCase { "ThemeSoundNoLongerThere", "system.Glass", "synth.rise" },
        ChoiceCase { "InterfaceSoundIsNoChoice", "ui.tab", "synth.rise" },
        ChoiceCase { "Garbage", "../../x", "synth.rise" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SoundCenter, StoredNameOfAnotherTypeMeansTheBuiltIn)
{
    SoundCenterFixture f;
    // A number under a key that should hold text is treated as no choice, so the quota event keeps
    // its built-in sound.
    f.defaults.setNumber("sound.quota.name", 3);
    EXPECT_EQ(f.center().sound(SoundEvent::quota), "synth.sparkle");
}

TEST(SoundCenter, ChoicesListSynthesisedThenThemeSounds)
{
    SoundCenterFixture f;
    const auto choices = f.center().choices();
    QStringList ids;
    for (const auto& c : choices)
        ids << c.id;
    // The synthesised sounds keep their fixed order and the theme sounds follow by name. The
    // undecodable file is listed too: listing does not prove that a sound can be decoded.
    EXPECT_EQ(ids,
        (QStringList { "synth.bubble", "synth.chime", "synth.rise", "synth.low", "synth.sparkle", "synth.dip",
            "synth.blip", "system.alpha", "system.bell", "system.broken", "system.zeta" }));
    EXPECT_EQ(choices[0], (SoundChoice { "synth.bubble", L("气泡") }));
    EXPECT_EQ(choices[6], (SoundChoice { "synth.blip", L("轻点") }));
    EXPECT_EQ(choices[8], (SoundChoice { "system.bell", L("系统") + " · Bell" }));
}

// A theme sound once showed its raw id ("System · audio-channel-side-left"): it shows the DisplayName its
// ".sound" file gives, else its id made readable.
TEST(SoundCenter, ThemeSoundsShowTheirDisplayNameOrAReadableId)
{
    SoundCenterFixture f;
    // No ".sound" file goes with this one, so the title comes from the id: hyphens become spaces
    // and the first letter is capitalised.
    std::ofstream(f.themeFile("audio-channel-side-left.oga").toStdString()) << "x";
    // The line for another language comes first, so a reader that matched just the start of
    // "DisplayName" would wrongly return "Other".
    std::ofstream(f.themeFile("bell.sound").toStdString())
        << "[Sound Data]\nDisplayName[xx]=Other\nDisplayName=Desk bell\n";
    std::map<QString, QString> titles;
    for (const auto& c : f.center().choices())
        titles[c.id] = c.title;
    EXPECT_EQ(titles["system.bell"], L("系统") + " · Desk bell");
    EXPECT_EQ(titles["system.audio-channel-side-left"], L("系统") + " · Audio channel side left");
}

TEST(SoundCenter, MissingThemeFolderOffersOnlySynthesisedSounds)
{
    SoundCenterFixture f;
    // Removed before the centre exists; a missing folder means an empty list, not an error.
    std::filesystem::remove_all(f.dir.file("theme"));
    EXPECT_TRUE(f.center().systemNames().isEmpty());
    EXPECT_EQ(f.center().choices().size(), 7);
}

TEST(SoundCenter, SynthTitles)
{
    EXPECT_EQ(SoundCenter::synthTitle("synth.rise"), L("上行三音"));
    EXPECT_EQ(SoundCenter::synthTitle("synth.low"), L("低音两下"));
    // An id without a synthesised title comes back unchanged.
    EXPECT_EQ(SoundCenter::synthTitle("system.bell"), "system.bell");
    EXPECT_EQ(SoundCenter::synthIDs().size(), 7);
    EXPECT_EQ(SoundCenter::uiIDs().first(), "ui.tick.0");
    EXPECT_EQ(SoundCenter::uiIDs().at(11), "ui.tick.11");
    // Twelve ticks and these five make the 17 interface sounds that checkAll() also reports.
    EXPECT_EQ(SoundCenter::uiIDs().mid(12), (QStringList { "ui.tab", "ui.select", "ui.on", "ui.off", "ui.limit" }));
}

TEST(SoundCenter, CheckAllReportsEveryOfferedAndInterfaceSound)
{
    SoundCenterFixture f;
    std::optional<QStringList> answer;
    // The callback writes to a local variable by reference, so the test must wait for the answer
    // before it returns.
    f.center().checkAll([&](const QStringList& lines) { answer = lines; });
    EXPECT_FALSE(answer) << "the theme files are decoded off the main thread first";
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 10000));
    const QStringList lines = *answer;
    // Seven synthesised and four theme sounds, then the 17 interface sounds, which therefore start
    // at index 11. The broken file gives a FAIL line in its place and the rest is still reported.
    ASSERT_EQ(lines.size(), 11 + 17);
    EXPECT_EQ(lines[0], "synth.bubble=0.28s");
    EXPECT_EQ(lines[1], "synth.chime=0.75s");
    EXPECT_EQ(lines[7], "system.alpha=1.00s");
    EXPECT_EQ(lines[9], "system.broken=FAIL");
    EXPECT_EQ(lines[11], "ui.tick.0=0.05s");
    EXPECT_EQ(lines.last(), "ui.limit=0.16s");
}

// Regression: the first play of a theme sound decoded the file on the main thread, for up to two seconds.
TEST(SoundCenter, ASoundAskedForDuringItsDecodePlaysWhenReady)
{
    SoundCenterFixture f;
    // Held before the choice is made, because choosing the sound already starts its decode.
    f.players.holdDecodes();
    f.center().setSound(SoundEvent::done, "system.bell");
    f.log.clear();
    // Held decodes would block right here if they ran on this thread.
    EXPECT_FALSE(f.raise(SoundEvent::done));
    EXPECT_EQ(f.log, QStringList { "sound done id=system.bell still decoding: plays when ready" });
    EXPECT_EQ(f.center().lastPlayed(SoundEvent::done), 1000.0) << "counts as played for the gaps";
    // Raised at 1001, 1 s into the 3 s gap. Had the first request not counted as played, this
    // would ask for a second play when the file is ready.
    EXPECT_FALSE(f.raise(SoundEvent::done, 1)) << "throttled, not queued twice";
    f.players.releaseDecodes();
    f.settle();
    EXPECT_EQ(f.log.last(), "sound done id=system.bell vol=0.50 dur=1.00s play()=1 isPlaying=1");
    ASSERT_TRUE(f.lastPlayer());
    EXPECT_EQ(f.lastPlayer()->calls, (QStringList { "rewind", "play" }));
    EXPECT_EQ(f.players.filesAsked(), QStringList { f.themeFile("bell.oga") }) << "one decode for both asks";
}

TEST(SoundCenter, ChosenThemeSoundsAreDecodedAhead)
{
    SoundCenterFixture f;
    f.defaults.setString("sound.waiting.name", "system.alpha");
    f.defaults.setString("sound.error.name", "system.zeta");
    f.center().prefetchChosenSounds();
    f.settle();
    // Sorted because the test doesn't depend on the order of the decodes. Events left at their
    // synthesised sounds ask for no file, so just the two chosen ones appear.
    QStringList asked = f.players.filesAsked();
    asked.sort();
    EXPECT_EQ(asked, (QStringList { f.themeFile("alpha.oga"), f.themeFile("zeta.oga") }));
    EXPECT_TRUE(f.raise(SoundEvent::waiting)) << "plays at once";
}

TEST(SoundCenter, ADecodeThatEndsAfterTheCentreIsDroppedQuietly)
{
    SoundCenterFixture f;
    f.center().play("system.bell", 1, "t");
    f.dropCenter();
    // Delivers whatever the decode posted to this thread; with the centre gone, no player may be
    // made from it.
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.players.made.empty());
}

TEST(SoundCenter, DumpWritesTheAlertSounds)
{
    SoundCenterFixture f;
    // Neither level of this path exists yet; dump() has to create both.
    const QString folder = QString::fromStdString(f.dir.file("out/sounds"));
    const QStringList names = f.center().dump(folder);
    ASSERT_EQ(names.size(), 7);
    EXPECT_EQ(names[0], "synth.bubble.wav");
    QFile chime(folder + "/synth.chime.wav");
    ASSERT_TRUE(chime.open(QIODevice::ReadOnly));
    EXPECT_EQ(chime.readAll(), *Synth::wav("synth.chime"));

    // A file where the folder should be: nothing written, no error, the same names.
    f.dir.write("blocked", "");
    // The returned names are therefore no proof that the files were written.
    EXPECT_EQ(f.center().dump(QString::fromStdString(f.dir.file("blocked"))), names);
}

struct EventRow {
    SoundEvent event;
    const char* id;
    // The key passed to L(), so the expected title follows the current language just as the real
    // one does.
    const char* titleKey;
    bool defaultOn;
    float gain;
    const char* sound;
    int gap;
};

TEST(SoundEvent, TableInOrder)
{
    const EventRow rows[] = {
        { SoundEvent::message, "message", "微信新消息", true, 1.0f, "synth.bubble", 4 },
        { SoundEvent::waiting, "waiting", "等你批准", true, 1.0f, "synth.chime", 5 },
        { SoundEvent::done, "done", "会话完成", true, 1.0f, "synth.rise", 3 },
        { SoundEvent::error, "error", "会话出错", true, 1.0f, "synth.low", 5 },
        { SoundEvent::quota, "quota", "额度重置", true, 1.0f, "synth.sparkle", 60 },
        { SoundEvent::battery, "battery", "电量低", true, 1.0f, "synth.dip", 120 },
        { SoundEvent::pomodoro, "pomodoro", "番茄钟结束", true, 1.0f, "synth.chime", 5 },
        { SoundEvent::reminder, "reminder", "便利贴到点", true, 1.0f, "synth.bubble", 8 },
        { SoundEvent::cat, "cat", "小猫换状态", false, 0.4f, "synth.blip", 10 },
    };
    // Stops the test if the sizes differ, since the loop below uses one index for both lists.
    ASSERT_EQ(SoundEvent::allCases().size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const SoundEvent e = SoundEvent::allCases()[i];
        SCOPED_TRACE(rows[i].id);
        EXPECT_EQ(e, rows[i].event);
        EXPECT_EQ(e.id(), rows[i].id);
        EXPECT_EQ(e.title(), L(rows[i].titleKey));
        EXPECT_EQ(e.defaultOn(), rows[i].defaultOn);
        EXPECT_EQ(e.gain(), rows[i].gain);
        EXPECT_EQ(e.builtInSound(), rows[i].sound);
        EXPECT_EQ(e.minimumGap(), rows[i].gap);
        EXPECT_EQ(SoundEvent::fromId(rows[i].id), e);
    }
    EXPECT_EQ(SoundEvent(SoundEvent::cat).detail(), L("小猫切换状态时轻轻响一下（默认关）"));
    // Ids are matched exactly, case included, and an empty id gives no event rather than a default
    // one.
    EXPECT_FALSE(SoundEvent::fromId("Done"));
    EXPECT_FALSE(SoundEvent::fromId(""));
}
