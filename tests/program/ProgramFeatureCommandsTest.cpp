// The program in developer mode takes the feature words of its self-test command file: the island's
// cat, battery and music, the chat apps' badges, the stores behind the widgets, the sounds and the
// widget gallery change or report as the words say.

#include "cat/CatRig.h"
#include "cat/CatState.h"
#include "foundation/SoundCenter.h"
#include "island/IslandChromeDriver.h"
#include "island/FrameRequests.h"
#include "island/IslandBattery.h"
#include "island/IslandCat.h"
#include "island/IslandController.h"
#include "island/PerfProbe.h"
#include "platform/ScreenState.h"
#include "program/ProgramFixture.h"
#include "support/TempDir.h"
#include "widgets/chat/WeChatWatcher.h"
#include "widgets/music/MusicCenter.h"
#include "widgets/notes/NotesStore.h"
#include "widgets/pomodoro/Pomodoro.h"
#include "widgets/todo/TodoStore.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QImage>
#include <QRegularExpression>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

// Plays the part of a script that talks to a running program through its command file, then checks
// the shared stores, the island and the log. A test builds a ProgramFixture, send() puts one batch
// in place and turns the program until the file is gone, and the checks then read the changed
// state, or logLine() for words that report. The test class sets the debug variable in its
// constructor, so it is there before the test body starts the program. Work that outlasts the
// reading of a batch, such as the gallery or the sounds, needs a further turnUntil().
std::string selftest()
{
    return ProgramFixture::home() + "/home/bright-moor/selftest";
}

// As a script sends a batch: written beside the file, then renamed into place; back once it is read.
bool send(const std::string& text)
{
    // Kept in the folder of cmd.txt so that the rename stays on one file system and swaps the name
    // in one step; the program cannot read half a batch.
    const std::string temp = selftest() + "/.cmd.tmp";
    // The stream is a temporary: it is flushed and closed at the end of this statement, before the
    // rename.
    std::ofstream(temp, std::ios::binary) << text;
    std::rename(temp.c_str(), (selftest() + "/cmd.txt").c_str());
    return ProgramFixture::turnUntil([] { return !std::filesystem::exists(selftest() + "/cmd.txt"); });
}

// Gives the first line that begins with the text, or an empty string if there is none. A later
// line with the same start stays hidden, so a test that needs the latest has to collect them
// itself.
std::string logLine(const std::string& start)
{
    for (const std::string& line : ProgramFixture::logLines()) {
        // With position 0, rfind can match at the start of the line and nowhere else.
        if (line.rfind(start, 0) == 0)
            return line;
    }
    return {};
}

class ProgramFeatureCommands : public ::testing::Test {
public:
    // The last argument replaces a value the environment already holds.
    ProgramFeatureCommands() { setenv("BRIGHTMOOR_DEBUG", "1", 1); }
};

}

TEST_F(ProgramFeatureCommands, TheCatBatteryAndMusicOfTheIslandFollowTheWords)
{
    ProgramFixture program;
    IslandController& island = program.island();
    // Bars divide the song's fields, so the spaces in "Song Two" stay part of the title.
    ASSERT_TRUE(send("cat happy 5\nbattery-sim 0.15 1\nmusic-sim spotify playing Song Two|Artist|200|12.5\n"));
    EXPECT_EQ(island.cat().forcedCatState(), CatState::happy);
    // The end was set from the clock a few turns before now() is read here, so it lies slightly
    // under now + 5; the tolerance of one second covers that.
    EXPECT_NEAR(island.cat().forcedUntil(), island.now() + 5, 1);
    ASSERT_TRUE(island.inspect().battery().simulated());
    EXPECT_DOUBLE_EQ(island.inspect().battery().simulated()->fraction, 0.15);
    EXPECT_TRUE(island.inspect().battery().simulated()->charging);
    std::optional<MusicChoice> current = MusicCenter::shared().current();
    ASSERT_TRUE(current && current->info);
    EXPECT_EQ(current->player, MusicPlayerID::spotify);
    EXPECT_EQ(current->info->title, QStringLiteral("Song Two"));
    EXPECT_EQ(current->info->artist, QStringLiteral("Artist"));

    // An unknown player, like no words, takes every simulated reading away; so does "cat" for the cat.
    ASSERT_TRUE(send("music-sim winamp playing Song\ncat\nbattery-sim off\n"));
    current = MusicCenter::shared().current();
    // Another player may still be current, so this asks just that the simulated title is gone.
    EXPECT_FALSE(current && current->info && current->info->title == QStringLiteral("Song Two"));
    EXPECT_FALSE(island.cat().forcedCatState());
    EXPECT_FALSE(island.inspect().battery().simulated());
    const std::string events = testsupport::readFile(selftest() + "/events.log").value_or("");
    // The three echoes are searched as one text, which also proves their order and that nothing
    // was logged between them.
    EXPECT_NE(events.find("cmd music-sim winamp playing Song\ncmd cat\ncmd battery-sim off\n"), std::string::npos)
        << events;
}

// A forced mood goes through the cat that owns it: after the word the island's frames step the cat again,
// the notch cat shows the mood at its next full step, and the mood the signals pick shows again once the
// time is up.
TEST_F(ProgramFeatureCommands, TheCatWordAsksTheCatFramesAndItsMoodEndsOnTime)
{
    ProgramFixture program;
    IslandController& island = program.island();
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return island.cat().primed(); }));
    // The cat's need has to be gone before the word is sent, or the need seen afterwards would
    // prove nothing.
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return !island.lastNeeds().has(Need::cat); }))
        << "a still cat asks for nothing";
    ASSERT_EQ(island.cat().catState(), CatState::fishing);

    ASSERT_TRUE(send("cat happy 6\n"));
    // Read while the mood is still forced, to be compared once it has ended.
    const double until = island.cat().forcedUntil();
    EXPECT_TRUE(ProgramFixture::turnUntil([&] { return island.lastNeeds().has(Need::cat); }))
        << "the cat stage is asked again";
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return island.cat().catState() == CatState::happy; }));
    const CatRig* rig = island.inspect().chrome().catRig();
    ASSERT_TRUE(rig);
    EXPECT_EQ(rig->state(), CatState::happy);

    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return island.cat().catState() == CatState::fishing; }));
    // The picked mood may not come back before the forced time is over.
    EXPECT_GE(island.now(), until);
    EXPECT_FALSE(island.cat().forcedCatState());
    EXPECT_EQ(rig->state(), CatState::fishing);
}

TEST_F(ProgramFeatureCommands, ChatBadgesAreSimulatedPerAppAndClearedTogether)
{
    ProgramFixture program;
    WeChatWatcher& chats = WeChatWatcher::shared();
    // The unknown app sits last in the batch and must leave the two badges before it alone.
    ASSERT_TRUE(send("chat-sim telegram 3\nwechat-sim 5\nchat-sim nosuchapp 4\n"));
    EXPECT_TRUE(chats.isSimulated(ChatApp::telegram));
    EXPECT_TRUE(chats.isSimulated(ChatApp::wechat));
    EXPECT_FALSE(chats.isSimulated(ChatApp::whatsapp));
    // An app without a number loses its own simulation; the other app keeps its badge.
    ASSERT_TRUE(send("chat-sim telegram\n"));
    EXPECT_FALSE(chats.isSimulated(ChatApp::telegram));
    EXPECT_TRUE(chats.isSimulated(ChatApp::wechat));
    ASSERT_TRUE(send("chat-sim off\nbadge-probe abc\n"));
    EXPECT_FALSE(chats.anySimulated());
    // A probe whose argument is not a number logs no line, which logLine() gives as an empty
    // string.
    EXPECT_EQ(logLine("badge-probe"), "");
}

TEST_F(ProgramFeatureCommands, WidgetWordsChangeWhatTheStoresKeep)
{
    ProgramFixture program;
    // The command carries a backslash and an n, since a real line break would end the word; the
    // store must hold the real break. "due:1" means tomorrow, while "due:x" is no number and stays
    // in the title.
    ASSERT_TRUE(send("widget notes-set a\\nb\nwidget todo-add due:1 buy milk\nwidget todo-add due:x buy\n"
                     "widget pomodoro skip\nwidget frobnicate\nwidget todo-toggle 99\n"));
    const NotesStore& notes = NotesStore::shared();
    EXPECT_EQ(notes.currentNote().text, QStringLiteral("a\nb"));

    const TodoStore& todos = TodoStore::shared();
    // Both point into the store's own list, so they are used up before the next batch can change
    // it.
    const TodoItem* milk = nullptr;
    const TodoItem* plain = nullptr;
    for (const TodoItem& item : todos.file().items) {
        if (item.title == QStringLiteral("buy milk"))
            milk = &item;
        if (item.title == QStringLiteral("due:x buy"))
            plain = &item;
    }
    ASSERT_TRUE(milk);
    ASSERT_TRUE(milk->due);
    // A due day is kept as the first second of that day in local time.
    EXPECT_EQ(*milk->due, double(QDate::currentDate().addDays(1).startOfDay().toSecsSinceEpoch()));
    EXPECT_FALSE(milk->done) << "an index out of range toggles nothing";
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->due);

    EXPECT_EQ(logLine("pomodoro phase="), "pomodoro phase=idle running=0 left=1500 today=0");
    EXPECT_TRUE(ProgramFixture::logHas("widget debug unknown frobnicate"));

    // A shown index flips that item.
    const std::vector<TodoItem>& shown = todos.shown();
    // The word counts positions in the shown list, which need not match the order in the file.
    const auto at = std::find_if(
        shown.begin(), shown.end(), [](const TodoItem& item) { return item.title == QStringLiteral("buy milk"); });
    ASSERT_NE(at, shown.end());
    // Copied, because the toggle may reorder or rebuild the list behind the iterator.
    const QString id = at->id;
    ASSERT_TRUE(send("widget todo-toggle " + std::to_string(at - shown.begin()) + "\n"));
    const auto toggled = std::find_if(
        todos.file().items.begin(), todos.file().items.end(), [&](const TodoItem& item) { return item.id == id; });
    ASSERT_NE(toggled, todos.file().items.end());
    EXPECT_TRUE(toggled->done);

    // The stores wrote what they keep: the next run reads it back.
    const std::string stored
        = testsupport::readFile(std::string(std::getenv("XDG_DATA_HOME")) + "/Brightmoor/widgets/notes.json")
              .value_or("");
    // JSON writes the line break as a backslash and an n, so the search is for those two
    // characters.
    EXPECT_NE(stored.find("a\\nb"), std::string::npos) << stored;
}

TEST_F(ProgramFeatureCommands, TheGalleryIsWrittenAfterItsWait)
{
    ProgramFixture program;
    const std::string sheet = selftest() + "/sheet.png";
    // The names include an unknown widget and a repeated one; neither may stop the sheet from
    // being written.
    ASSERT_TRUE(send("gallery " + sheet + " music nosuch music terminals\n"));
    EXPECT_FALSE(std::filesystem::exists(sheet)) << "the widgets get their time to load first";
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return std::filesystem::exists(sheet); }, 30000));
    const QImage image(QString::fromStdString(sheet));
    // The height works out as 2 * (612 + 20) = 1264, the same as the width.
    EXPECT_EQ(image.size(), QSize(1264, 2 * (3 * 204 + 20)));
}

TEST_F(ProgramFeatureCommands, TheSoundsAreCheckedAndDumpedAsTheSynthesiserMakesThem)
{
    ProgramFixture program;
    ASSERT_TRUE(send("sound-check\nsound-dump\n"));
    // Also makes sure that checks() has an entry, as back() on an empty list is undefined.
    ASSERT_TRUE(ProgramFixture::turnUntil([] { return !logLine("sound-check ").empty(); }, 30000));
    // A theme file the decoder could not finish within its time-out (a busy machine) reads "=FAIL" and is
    // tried again on its next use: the check is asked again, a few times at most, until it has them all.
    auto checks = [] {
        std::vector<std::string> lines;
        for (const std::string& line : ProgramFixture::logLines())
            if (line.rfind("sound-check ", 0) == 0)
                lines.push_back(line);
        return lines;
    };
    for (int again = 0; again < 4 && checks().back().find("=FAIL") != std::string::npos; ++again) {
        // Counted before sending, because the new report may already be logged when send()
        // returns.
        const std::size_t before = checks().size();
        ASSERT_TRUE(send("sound-check\n"));
        ASSERT_TRUE(ProgramFixture::turnUntil([&] { return checks().size() > before; }, 30000));
    }
    // The first piece is the word "sound-check" itself; the rest are the entries.
    const QStringList entries = QString::fromStdString(checks().back()).split(QLatin1Char(' ')).mid(1);
    EXPECT_GE(entries.size(), SoundCenter::synthIDs().size() + SoundCenter::uiIDs().size());
    // Takes a form such as "name=0.42s". A "=FAIL" left after the last repeat does not match and
    // is reported here.
    const QRegularExpression entry(QStringLiteral("^[^=\\s]+=\\d+\\.\\d\\ds$"));
    for (const QString& e : entries)
        EXPECT_TRUE(entry.match(e).hasMatch()) << e.toStdString();
    for (const QString& id : SoundCenter::synthIDs()) {
        // The equals sign keeps an ID from being found as the mere beginning of a longer one.
        const bool listed = std::any_of(
            entries.begin(), entries.end(), [&](const QString& e) { return e.startsWith(id + QLatin1Char('=')); });
        EXPECT_TRUE(listed) << id.toStdString();
    }

    const std::string dump = logLine("sound-dump ");
    EXPECT_NE(dump.find("synth.chime.wav"), std::string::npos) << dump;
    const std::string wav = testsupport::readFile(selftest() + "/sound/wav/synth.chime.wav").value_or("");
    // The hash covers the whole file, header and samples, so any change in the synthesiser's
    // output needs a new value here.
    EXPECT_EQ(QCryptographicHash::hash(QByteArray::fromStdString(wav), QCryptographicHash::Sha256).toHex(),
        QByteArray("1597e4012c4b7962955130cb9e01ce01a0ef3f12179be1b0376a6de73b241537"));
}

TEST_F(ProgramFeatureCommands, LockPomodoroAndProbeLabelFollowTheWords)
{
    ProgramFixture program;
    ASSERT_TRUE(send("screen-sim locked\npomo-end 60\nperf-label run-7\n"));
    EXPECT_TRUE(ScreenState::shared().simulatedLock());
    EXPECT_EQ(Pomodoro::shared().phase(), PomodoroPhase::focus) << "an idle timer starts first";
    // The timer is running, so up to two seconds may have passed.
    EXPECT_NEAR(Pomodoro::shared().remaining(), 60, 2);
    EXPECT_EQ(PerfProbe::shared().label, QStringLiteral("run-7"));
    // The first two words, sent bare, take their settings back; the reset returns the timer to
    // idle.
    ASSERT_TRUE(send("screen-sim\nperf-label\nwidget pomodoro reset\n"));
    EXPECT_FALSE(ScreenState::shared().simulatedLock());
    EXPECT_EQ(PerfProbe::shared().label, QString());
    // logLine() finds the first such line, so this relies on pomo-end having logged none with the
    // same start.
    EXPECT_EQ(logLine("pomodoro phase="), "pomodoro phase=idle running=0 left=1500 today=0");
}

TEST_F(ProgramFeatureCommands, TheKeyboardAndCameraReportsCarryTheirFields)
{
    ProgramFixture program;
    ASSERT_TRUE(send("widget keystate\nwidget mirror-status\nwidget editor-end submit\n"));
    // Key and active may be either digit, as the window's focus depends on the desktop; no editor
    // is open, so its fields must be 0 and the text empty.
    const QRegularExpression keystate(
        QStringLiteral("^keystate key=[01] active=[01] firstResponder=\\S+ editor=0 marked=0 text=$"));
    EXPECT_TRUE(keystate.match(QString::fromStdString(logLine("keystate "))).hasMatch()) << logLine("keystate ");
    // The status may differ between machines, but asking for it must not leave the camera enabled
    // or running.
    const QRegularExpression mirror(QStringLiteral("^mirror status=[023] enabled=0 running=0$"));
    EXPECT_TRUE(mirror.match(QString::fromStdString(logLine("mirror status="))).hasMatch())
        << logLine("mirror status=");
}
