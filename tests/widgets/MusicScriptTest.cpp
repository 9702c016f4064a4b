/*
 * Runs a music centre against a fake Spotify on a private message bus and checks what its script
 * calls leave behind: the record, the automation status, the log and the calls the player saw. The
 * fixture opens two connections to one bus, one for the transport that asks and one that hosts the
 * player. A test sets the fake's properties or reply, registers the bus name if the player is to
 * be reachable, and starts a read or a command. Answers arrive through the Qt event loop, so most
 * checks first wait on the log, the change count or the call count.
 */
#include "platform/FakeAppIcons.h"
#include "platform/FakeInstalledApps.h"
#include "platform/FakeMprisPlayers.h"
#include "platform/FakeRunningApps.h"
#include "platform/FakeWindowServer.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "support/FakeMprisPlayer.h"
#include "support/PrivateBus.h"
#include "support/TempDir.h"
#include "widgets/WidgetHost.h"
#include "widgets/music/MusicCenter.h"
#include "widgets/music/ScriptControl.h"
#include "widgets/music/ScriptTransport.h"
#include "widgets/music/SystemMusicReaders.h"

#include <QDBusObjectPath>
#include <QTest>
#include <gtest/gtest.h>

using testsupport::FakeMprisPlayer;
using testsupport::PrivateBus;

namespace {

const QString spotifyName = QStringLiteral("org.mpris.MediaPlayer2.spotify");

// The machine's readers with the artwork read recorded instead of made.
class RecordingReaders final : public SystemMusicReaders {
public:
    using SystemMusicReaders::SystemMusicReaders;
    QStringList artwork;
    void fetchArtwork(MusicCenter&, MusicPlayerID player, const QString& key) override
    {
        // Nothing is fetched; an entry such as "spotify /com/spotify/track/7" shows which key was
        // asked for.
        artwork << MusicPlayerIDs::rawValue(player) + u' ' + key;
    }
};

// Builds the property map the fake player hands back. An invalid status or a length of 0 leaves
// that entry out altogether, which gives the tests an answer with a missing field. The position is
// fixed at 5,000,000 microseconds and shows up as 5 seconds in a record.
QVariantMap playerProperties(const QVariant& status, const QString& title, qulonglong lengthMicroseconds = 0)
{
    QVariantMap metadata { { "xesam:title", title }, { "xesam:artist", QStringList { "Portishead" } },
        { "xesam:album", "Dummy" },
        { "mpris:trackid", QVariant::fromValue(QDBusObjectPath("/com/spotify/track/7")) } };
    if (lengthMicroseconds)
        metadata.insert("mpris:length", QVariant::fromValue(lengthMicroseconds));
    QVariantMap properties { { "Metadata", metadata }, { "Position", QVariant::fromValue(qlonglong(5'000'000)) } };
    if (status.isValid())
        properties.insert("PlaybackStatus", status);
    return properties;
}

// A centre whose scripts reach a fake Spotify on a private bus; the clock and the running table are
// the test's.
class MusicScripts : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_bus = std::make_unique<PrivateBus>();
        // The skip returns from here and the test body does not run, but gtest still calls
        // TearDown, which therefore has to cope with pointers that are still empty.
        if (!m_bus->running())
            GTEST_SKIP() << "no dbus-daemon";
        m_readerBus = std::make_unique<QDBusConnection>(m_bus->connect("reader"));
        m_playerBus = std::make_unique<QDBusConnection>(m_bus->connect("player"));
        ASSERT_TRUE(m_playerBus->registerVirtualObject("/org/mpris/MediaPlayer2", &player));

        SystemMusicReaders::Services parts;
        parts.transport = std::make_shared<MprisScriptTransport>(*m_readerBus);
        parts.windows = std::make_shared<FakeWindowServer>();
        readers = std::make_shared<RecordingReaders>(parts);

        MusicCenter::Services services;
        services.mpris = std::make_shared<FakeMprisPlayers>();
        services.runningApps = running;
        services.installedApps = std::make_shared<FakeInstalledApps>();
        services.icons = std::make_shared<FakeAppIcons>();
        services.readers = readers;
        services.defaults = &defaults;
        services.notifications = &notifications;
        services.uptime = [this] { return clock; };
        services.launch = [](const QString&, const QStringList&) {};
        center = std::make_unique<MusicCenter>(services);
        center->setLog([this](const QString& line) { log << line; });
        center->setOnChange([this] { ++changes; });
        // The player is in the running table from the start, because a command to a player that is
        // not there is logged as ignored and goes no further. The bus name is left to publish().
        running->launch("com.spotify.client", 42);
    }

    void TearDown() override
    {
        // Users go before what they use: the centre before the readers, the readers before the
        // connection their transport talks over, and the bus last.
        center.reset();
        readers.reset();
        m_readerBus.reset();
        m_playerBus.reset();
        m_bus.reset();
        // The host's state is static, and one test gives it a callback that captures its own
        // locals, so it is reset after each test.
        WidgetHost::reset();
    }

    void publish() { ASSERT_TRUE(m_playerBus->registerService(spotifyName)); }

    // Spins the event loop, without which no reply would be delivered, and returns as soon as the
    // lines are there. The 30 seconds are a ceiling that has to stay above the transport's own
    // timeout, or the test of a silent player would not see its log line.
    bool waitForLog(qsizetype lines) { return QTest::qWaitFor([&] { return log.size() >= lines; }, 30000); }

    // Places a record without going through the readers. Its key, title and source differ from
    // what a read produces, so an update is visible. Setting it does not raise the change count.
    void seed(PlayState state = PlayState::playing, double duration = 0)
    {
        NowPlaying record;
        record.player = MusicPlayerID::spotify;
        record.title = "Old";
        record.key = "old";
        record.state = state;
        record.source = "notification";
        record.duration = duration;
        center->setRecord(record);
    }

    // The bus connection holds a plain pointer to this object, so it is declared ahead of the
    // connections and destroyed after them.
    FakeMprisPlayer player;
    std::unique_ptr<PrivateBus> m_bus;
    std::unique_ptr<QDBusConnection> m_readerBus;
    std::unique_ptr<QDBusConnection> m_playerBus;
    testsupport::TempDir dir;
    // Takes its path from dir during construction, so dir has to be declared first.
    UserDefaults defaults { dir.file("defaults.json") };
    NotificationCenter notifications;
    std::shared_ptr<FakeRunningApps> running = std::make_shared<FakeRunningApps>();
    std::shared_ptr<RecordingReaders> readers;
    std::unique_ptr<MusicCenter> center;
    double clock = 1000;
    QStringList log;
    int changes = 0;
};

// One answer from the player and what is expected of it. The log line holds the player's own state
// word in lower case, even a word that no PlayState matches.
struct CurrentRow {
    const char* name;
    QVariant status;
    QString title;
    std::optional<PlayState> state; // nothing: the record is removed
    QString line;
};

class MusicScriptCurrent : public MusicScripts, public ::testing::WithParamInterface<CurrentRow> { };

TEST_P(MusicScriptCurrent, TurnsTheAnswerIntoTheRecord)
{
    const CurrentRow& row = GetParam();
    player.properties = playerProperties(row.status, row.title);
    publish();
    // There has to be a record beforehand, or a row that expects a removal would pass without one
    // taking place.
    seed();
    readers->fetchCurrent(*center, MusicPlayerID::spotify);
    ASSERT_TRUE(waitForLog(1));
    EXPECT_EQ(log.last(), row.line);
    if (row.state) {
        ASSERT_TRUE(center->now().contains(MusicPlayerID::spotify));
        const NowPlaying& record = center->now().at(MusicPlayerID::spotify);
        EXPECT_EQ(record.state, *row.state);
        EXPECT_EQ(record.title, row.title);
        EXPECT_EQ(record.artist, "Portishead");
        EXPECT_EQ(record.album, "Dummy");
        EXPECT_EQ(record.source, "applescript");
        EXPECT_EQ(record.key, "/com/spotify/track/7");
        EXPECT_EQ(record.updated, 1000);
        // The answer has no length, and the track read leaves the position empty although the same
        // properties contain one. The playhead comes with the second read below.
        EXPECT_EQ(record.duration, 0);
        EXPECT_FALSE(record.position);
        EXPECT_EQ(readers->artwork, QStringList { "spotify /com/spotify/track/7" });
    } else {
        EXPECT_FALSE(center->now().contains(MusicPlayerID::spotify));
        EXPECT_TRUE(readers->artwork.isEmpty());
    }
    // Spotify's playhead is read after its current track, as Apple Music's is; nothing after a removal.
    if (row.state) {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return center->now().contains(MusicPlayerID::spotify) && center->now().at(MusicPlayerID::spotify).position; },
            30000));
        EXPECT_EQ(player.count("GetAll"), 2);
    } else {
        // A call that must not happen gives nothing to wait for, so the loop runs for a short
        // while to let a stray one arrive.
        QTest::qWait(50);
        EXPECT_EQ(player.count("GetAll"), 1);
    }
}

// An empty title removes the record even though the log line still says playing. "Buffering" is
// logged as it came but handled like stopped, which removes the record too. The row names become
// test names, so they can hold no spaces.
INSTANTIATE_TEST_SUITE_P(Rows, MusicScriptCurrent,
    ::testing::Values(
        CurrentRow { "Playing", "Playing", "Roads", PlayState::playing,
            "music spotify current via AppleScript state=playing" },
        CurrentRow { "Paused", "Paused", "Roads", PlayState::paused, "music spotify current via AppleScript state=paused" },
        CurrentRow { "StoppedRemoves", "Stopped", "Roads", std::nullopt,
            "music spotify current via AppleScript state=stopped" },
        CurrentRow { "EmptyTitleRemoves", "Playing", "", std::nullopt,
            "music spotify current via AppleScript state=playing" },
        CurrentRow { "UnknownStateIsStopped", "Buffering", "Roads", std::nullopt,
            "music spotify current via AppleScript state=buffering" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MusicScripts, AShortOrMistypedAnswerOnlyLogs)
{
    publish();
    seed();
    const NowPlaying before = center->now().at(MusicPlayerID::spotify);

    // No state: the answer is short of five items.
    player.properties = playerProperties(QVariant(), "Roads");
    readers->fetchCurrent(*center, MusicPlayerID::spotify);
    ASSERT_TRUE(waitForLog(1));
    EXPECT_EQ(log.last(), "music spotify current track via AppleScript failed (0)");

    player.reply = FakeMprisPlayer::Reply::wrongSignature;
    // Both reads are sent before either answer is in; the checks below expect the two lines in the
    // order of the calls.
    readers->fetchCurrent(*center, MusicPlayerID::spotify);
    readers->fetchPosition(*center, MusicPlayerID::spotify);
    ASSERT_TRUE(waitForLog(3));
    EXPECT_EQ(log[1], "music spotify current track via AppleScript failed (-1)");
    EXPECT_EQ(log[2], "music spotify position via AppleScript failed (-1)");
    EXPECT_EQ(center->now().at(MusicPlayerID::spotify), before);
    EXPECT_EQ(changes, 0);
}

// A playhead read fills the position, its time and, if given, the length. It leaves updated alone,
// which stays 0 here while positionAt becomes 1010.
TEST_F(MusicScripts, PositionKeepsTheOldLengthWhenTheAnswerHasNone)
{
    publish();
    seed(PlayState::playing, 200);
    player.properties = playerProperties("Playing", "Roads");
    clock = 1010;
    readers->fetchPosition(*center, MusicPlayerID::spotify);
    // A successful position read logs nothing, so the change count is the signal to wait for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes == 1; }, 30000));
    NowPlaying record = center->now().at(MusicPlayerID::spotify);
    EXPECT_EQ(record.duration, 200);
    EXPECT_EQ(record.position, 5);
    EXPECT_EQ(record.positionAt, 1010);
    EXPECT_EQ(record.updated, 0);

    player.properties = playerProperties("Playing", "Roads", 180'000'000);
    readers->fetchPosition(*center, MusicPlayerID::spotify);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes == 2; }, 30000));
    EXPECT_EQ(center->now().at(MusicPlayerID::spotify).duration, 180);

    // No record to fill: nothing is made.
    center->removeRecord(MusicPlayerID::spotify);
    readers->fetchPosition(*center, MusicPlayerID::spotify);
    // The read is still sent without a record, as the third after the two above. The count shows
    // that the player was asked, not that the answer is back, so the loop runs a little longer
    // before the check.
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.count("GetAll") == 3; }, 30000));
    QTest::qWait(50);
    EXPECT_FALSE(center->now().contains(MusicPlayerID::spotify));
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(MusicScripts, CommandsReachThePlayerAndEachSuccessRefreshes)
{
    publish();
    player.properties = playerProperties("Playing", "Roads");
    center->command(MusicCommand::next, MusicPlayerID::spotify);
    center->command(MusicCommand::playPause, MusicPlayerID::spotify);
    ASSERT_TRUE(waitForLog(2));
    EXPECT_EQ(player.calls.mid(0, 2), (QStringList { "Next", "PlayPause" }));
    EXPECT_EQ(log[0], "music command next spotify via AppleScript -> ok");
    EXPECT_EQ(log[1], "music command playPause spotify via AppleScript -> ok");
    EXPECT_EQ(center->automation().at(MusicPlayerID::spotify), AutomationStatus::allowed);
    EXPECT_EQ(changes, 1); // allowed once, not again
    // Two presses inside 0.6 s: two refreshes, each a track read and the playhead read after it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.count("GetAll") == 4; }, 30000));
    // Waits past the fourth read so that a fifth would be counted.
    QTest::qWait(100);
    EXPECT_EQ(player.count("GetAll"), 4);

    center->command(MusicCommand::previous, MusicPlayerID::spotify);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.count("Previous") == 1; }, 30000));
}

TEST_F(MusicScripts, AFailedCommandIsNeverASuccess)
{
    publish();
    player.reply = FakeMprisPlayer::Reply::denied;
    center->command(MusicCommand::next, MusicPlayerID::spotify);
    ASSERT_TRUE(waitForLog(1));
    EXPECT_EQ(log[0], "music command next spotify via AppleScript -> error -1743");
    EXPECT_EQ(center->automation().at(MusicPlayerID::spotify), AutomationStatus::denied);
    EXPECT_EQ(changes, 1);

    // Any other failure: logged with its number, nothing set, no refresh.
    player.reply = FakeMprisPlayer::Reply::wrongSignature;
    // With the name gone the command ends in -600, the number a ServiceUnknown error maps to.
    m_playerBus->unregisterService(spotifyName);
    center->command(MusicCommand::next, MusicPlayerID::spotify);
    ASSERT_TRUE(waitForLog(2));
    EXPECT_EQ(log[1], "music command next spotify via AppleScript -> error -600");
    // Waits out the refresh delay and 200 ms more, so that a refresh started by either failure
    // would have made its read.
    QTest::qWait(ScriptControl::refreshMilliseconds + 200);
    EXPECT_EQ(player.count("GetAll"), 0);
    // statusFor would turn -600 into notRunning, but this failed command does not store it: the
    // denied from the first command stands.
    EXPECT_EQ(center->automation().at(MusicPlayerID::spotify), AutomationStatus::denied);
    EXPECT_EQ(changes, 1);
}

// Takes the two halves of being reachable apart: first the player is in the running table but not
// on the bus, then on the bus but not in the running table.
TEST_F(MusicScripts, APlayerThatVanishedOrNeverRunsGetsNoCall)
{
    // Running by the process table, but not on the bus.
    center->checkAutomation(MusicPlayerID::spotify, false);
    readers->fetchCurrent(*center, MusicPlayerID::spotify);
    readers->fetchPosition(*center, MusicPlayerID::spotify);
    ASSERT_TRUE(waitForLog(3));
    EXPECT_EQ(log[0], "music spotify automation=notRunning (OSStatus -600, ask=0)");
    EXPECT_EQ(log[1], "music spotify current track via AppleScript failed (-600)");
    EXPECT_EQ(log[2], "music spotify position via AppleScript failed (-600)");

    running->quit("com.spotify.client");
    publish();
    log.clear();
    readers->fetchCurrent(*center, MusicPlayerID::spotify);
    center->command(MusicCommand::next, MusicPlayerID::spotify);
    std::optional<AutomationStatus> status;
    center->checkAutomation(MusicPlayerID::spotify, true, [&](AutomationStatus s) { status = s; });
    // Compared without waiting: for a player absent from the running table, the log lines and the
    // probe's answer are there when the calls return.
    EXPECT_EQ(log, (QStringList { "music spotify current track via AppleScript failed (-600)",
                       "music command next spotify: not running, ignored" }));
    EXPECT_EQ(status, AutomationStatus::notRunning);
    QTest::qWait(50);
    EXPECT_TRUE(player.calls.isEmpty());
}

// A silent player makes the transport give up with -1712. That number maps to unknown, and the
// command stores no status, so the map has no entry at all.
TEST_F(MusicScripts, APlayerThatNeverAnswersTimesOut)
{
    publish();
    player.reply = FakeMprisPlayer::Reply::silent;
    center->command(MusicCommand::next, MusicPlayerID::spotify);
    ASSERT_TRUE(waitForLog(1));
    EXPECT_EQ(log[0], "music command next spotify via AppleScript -> error -1712");
    EXPECT_FALSE(center->automation().contains(MusicPlayerID::spotify));
}

// Each of the three Spotify probes logs and answers its caller, but the change count rises only
// when the status differs: two denials count once, and the later allowed makes it 2.
TEST_F(MusicScripts, PermissionProbeLogsAndAnnouncesOnlyAChange)
{
    publish();
    player.reply = FakeMprisPlayer::Reply::denied;
    std::vector<AutomationStatus> answers;
    auto record = [&](AutomationStatus status) { answers.push_back(status); };
    center->checkAutomation(MusicPlayerID::spotify, false, record);
    center->checkAutomation(MusicPlayerID::spotify, false, record);
    ASSERT_TRUE(waitForLog(2));
    EXPECT_EQ(log[0], "music spotify automation=denied (OSStatus -1743, ask=0)");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(answers, (std::vector { AutomationStatus::denied, AutomationStatus::denied }));

    player.reply = FakeMprisPlayer::Reply::normal;
    center->checkAutomation(MusicPlayerID::spotify, true, record);
    ASSERT_TRUE(waitForLog(3));
    EXPECT_EQ(log[2], "music spotify automation=allowed (OSStatus 0, ask=1)");
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(player.count("Get CanControl"), 3);

    // A player without scripting (Deezer has no Linux client): no probe, no answer.
    running->launch("com.deezer.deezer-desktop", 7);
    // The player runs, so the missing probe comes from its lack of scripting. The callback is not
    // called at all, so a caller cannot wait on it for an answer.
    bool called = false;
    center->checkAutomation(MusicPlayerID::deezer, false, [&](AutomationStatus) { called = true; });
    QTest::qWait(50);
    EXPECT_FALSE(called);
    EXPECT_FALSE(center->automation().contains(MusicPlayerID::deezer));
}

// An error name becomes a number and the number a status. AccessDenied gives -1743, which gives
// denied; NoReply gives -1712, which gives unknown; NotSupported ends as -1, also unknown.
TEST(MusicScriptStatus, ErrorNumbersMapToStatuses)
{
    const std::pair<int, AutomationStatus> rows[] = {
        { 0, AutomationStatus::allowed },
        { -1744, AutomationStatus::notAsked },
        { -1743, AutomationStatus::denied },
        { -600, AutomationStatus::notRunning },
        { -1712, AutomationStatus::unknown },
        { -1, AutomationStatus::unknown },
    };
    for (const auto& [error, status] : rows)
        EXPECT_EQ(ScriptControl::statusFor(error), status) << error;

    EXPECT_EQ(MprisScriptTransport::errorNumber("org.freedesktop.DBus.Error.AccessDenied"), -1743);
    EXPECT_EQ(MprisScriptTransport::errorNumber("org.freedesktop.DBus.Error.NoReply"), -1712);
    EXPECT_EQ(MprisScriptTransport::errorNumber("org.freedesktop.DBus.Error.ServiceUnknown"), -600);
    EXPECT_EQ(MprisScriptTransport::errorNumber("org.mpris.MediaPlayer2.Player.Error.NotSupported"), -1);
}

TEST_F(MusicScripts, PlayersWithoutScriptingNoticeAtMostEvery8Seconds)
{
    QStringList notices;
    WidgetHost::setNotify([&](const QString& title, const QString& detail, const QString& symbol) {
        notices << title + u'|' + symbol;
    });
    // YouTube Music runs only as a browser tab: the browser lets the press through.
    running->launch("com.google.Chrome", 300);
    center->tick();
    ASSERT_TRUE(center->browserRunning());

    center->command(MusicCommand::next, MusicPlayerID::youtubeMusic);
    clock += 5;
    center->command(MusicCommand::previous, MusicPlayerID::youtubeMusic);
    clock += 3.5;
    center->command(MusicCommand::playPause, MusicPlayerID::youtubeMusic);
    EXPECT_EQ(log.count("music command youtubeMusic: no public control"), 3);
    ASSERT_EQ(notices.size(), 2);
    EXPECT_TRUE(notices[0].endsWith("|music.note"));

    // A player without scripting that does not run is ignored before that.
    center->command(MusicCommand::next, MusicPlayerID::kugou);
    EXPECT_EQ(log.last(), "music command next kugou: not running, ignored");
}


}
