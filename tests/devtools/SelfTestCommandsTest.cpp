/*
 * Feeds command text to the parser, to the dispatcher and to the polled command file, then checks
 * what reaches the island, the event log and the geometry report. The fixture gives one DevTools
 * object to an island and keeps it too, so a test can run a single parsed line directly or write
 * cmd.txt and poll three times. A recording session area stands at the far end of the pointer path
 * and notes presses and releases with the point they arrived at. Both ways of running a command
 * append to the same events.log.
 */
#include "devtools/CommandFile.h"
#include "devtools/DevTools.h"
#include "devtools/GeometryReport.h"
#include "island/IslandFixture.h"
#include "island/IslandInput.h"
#include "island/IslandPreferences.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using CommandFile::Command;

TEST(CommandFileParse, LinesAndWords)
{
    struct Case {
        const char* name;
        QString text;
        std::vector<QStringList> words;
    };
    // Only spaces and line feeds separate. A file with CRLF line ends therefore yields a last word
    // such as "6\r", which CommandFile::number then refuses.
    const Case cases[] = {
        { "blank lines and lines of spaces are dropped", QStringLiteral("point 1 2\n\n   \ndown 3 4\n"),
            { { "point", "1", "2" }, { "down", "3", "4" } } },
        { "several spaces split once", QStringLiteral("up   5    6"), { { "up", "5", "6" } } },
        { "a carriage return stays in its word", QStringLiteral("up 5 6\r\n"), { { "up", "5", "6\r" } } },
        { "a tab stays in its word", QStringLiteral("point\t1 2"), { { "point\t1", "2" } } },
        { "no line feed at the end", QStringLiteral("geo"), { { "geo" } } },
    };
    for (const Case& c : cases) {
        std::vector<Command> commands = CommandFile::parse(c.text);
        // Stops the test on a mismatch, because the loop below uses the parsed command's index on
        // the expected words and a surplus command would read past their end.
        ASSERT_EQ(commands.size(), c.words.size()) << c.name;
        for (std::size_t i = 0; i < commands.size(); ++i)
            EXPECT_EQ(commands[i].words, c.words[i]) << c.name;
    }
    // The stored line keeps the carriage return as well; only the line feed is taken off.
    EXPECT_EQ(CommandFile::parse(QStringLiteral("up 5 6\r\n")).front().line, QStringLiteral("up 5 6\r"));
}

TEST(CommandFileParse, NumbersAndRowIDs)
{
    struct NumberCase {
        const char* word;
        std::optional<double> value;
    };
    // An empty optional means the word is refused. Infinity, not-a-number and hexadecimal are
    // refused although the C library's strtod accepts them. One leading plus is allowed, two are
    // not.
    const NumberCase numbers[] = { { "12", 12 }, { "-3.5", -3.5 }, { "+7", 7 }, { "1e3", 1000 }, { "inf", {} },
        { "nan", {} }, { "0x10", {} }, { "1,5", {} }, { "", {} }, { "+", {} }, { "++1", {} }, { "6\r", {} },
        { "abc", {} } };
    for (const NumberCase& c : numbers)
        EXPECT_EQ(CommandFile::number(QString::fromLatin1(c.word)), c.value) << c.word;

    struct RowCase {
        const char* word;
        std::optional<std::uint32_t> value;
    };
    // The range is that of an unsigned 32-bit integer: 4294967295 is the largest accepted, and
    // 4294967296 is refused rather than wrapped to 0. A fraction is refused even when it is zero,
    // as in "1.0".
    const RowCase rows[] = { { "5", 5u }, { "+5", 5u }, { "-1", {} }, { "4294967295", 4294967295u },
        { "4294967296", {} }, { "1.0", {} }, { "", {} }, { "x", {} } };
    for (const RowCase& c : rows)
        EXPECT_EQ(CommandFile::rowID(QString::fromLatin1(c.word)), c.value) << c.word;
}

// The island's presses as the commands hand them to the real input, seen where they reach the open
// island's session area: the press asks for the button under it and holds it, the release lets it go
// where it is.
class RecordingButtons final : public testsupport::NoSessionArea {
public:
    std::vector<std::pair<std::string, PointF>> calls;
    // True from holdButton to the next releaseButton. It decides whether a lookup counts as a
    // press.
    bool held = false;

    // Records a "down" only while nothing is held, so lookups during a hold add no entry. It finds
    // a button at every point, so a press anywhere has something to hold.
    std::optional<IslandButton> buttonAt(IslandController&, PointF p) override
    {
        if (!held)
            calls.push_back({ "down", p });
        return IslandButton { .kind = IslandButton::Kind::detailBack };
    }
    void holdButton(IslandController&, const IslandButton&) override { held = true; }
    bool buttonHeld() const override { return held; }
    bool releaseButton(IslandController&, std::optional<PointF> at) override
    {
        // Reads the old state and clears it in one step: a second release without a new press
        // returns false and records nothing.
        if (!std::exchange(held, false))
            return false;
        calls.push_back({ "up", at.value_or(PointF {}) });
        return true;
    }
};

// The IslandFixture base is built before these members, so they can take their paths from its dir.
// The island is declared last and so destroyed first, while the tools and the input it was given
// still exist.
class CommandIsland : public ::testing::Test, public IslandFixture {
public:
    std::string devHome = dir.file("dev-home");
    // Has to be the folder DevTools uses under its home. An ofstream makes no folders, so this one
    // must exist before writeCommands runs.
    std::string folder = devHome + "/bright-moor/selftest";
    std::shared_ptr<RecordingButtons> input = std::make_shared<RecordingButtons>();
    std::shared_ptr<DevTools> tools;
    std::unique_ptr<IslandController> c;

    CommandIsland()
    {
        environment["BRIGHTMOOR_DEBUG"] = "1";
        IslandController::Environment parts = env();
        parts.sessions = input;
        // From here on this local hides the fixture's env() function, so the island's parts have
        // to be taken before it.
        DevTools::Environment env;
        env.home = devHome;
        env.developerMode = true;
        tools = std::make_shared<DevTools>(env);
        parts.devtools = tools;
        c = island(parts);
        // Open, so a press reaches the session area's buttons.
        c->open().snapTo(1);
        c->open().requestOpen(c->open().openIntent(), c->now());
    }

    void writeCommands(const std::string& text)
    {
        // Binary mode keeps line ends as given. The temporary stream closes at the end of the
        // statement, so the text is in the file before a poll looks for it.
        std::ofstream(folder + "/cmd.txt", std::ios::binary) << text;
    }
    // Three polls: the file is looked at on the third.
    void pollOnce()
    {
        // Counts on the earlier polls being a multiple of three; after one stray poll the file
        // would be looked at partway through this loop.
        for (int i = 0; i < 3; ++i)
            tools->pollCommands(*c);
    }
    std::vector<std::string> events()
    {
        std::vector<std::string> out;
        std::string text = testsupport::readFile(folder + "/events.log").value_or("");
        std::size_t start = 0;
        // Only text ended by a line feed becomes an entry, so a half-written last line is left
        // out. A log that cannot be read gives an empty list.
        for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
            out.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return out;
    }
    // The line must hold at least one word: parse drops blank lines, and front() needs an entry.
    void run(const QString& line) { tools->commands().run(*c, CommandFile::parse(line).front()); }
    bool reportWritten() { return fs::exists(folder + "/geometry.txt"); }
};

TEST_F(CommandIsland, AMissingFileDoesNothing)
{
    pollOnce();
    EXPECT_FALSE(reportWritten());
    EXPECT_TRUE(events().empty());
}

// A file with no commands still counts as a request: it is consumed and answered with a report,
// whereas no file at all gets none.
TEST_F(CommandIsland, AnEmptyFileIsDeletedAndTheReportWritten)
{
    writeCommands("");
    pollOnce();
    EXPECT_FALSE(fs::exists(folder + "/cmd.txt"));
    EXPECT_TRUE(reportWritten());
}

TEST_F(CommandIsland, TheFileIsReadOnEveryThirdTickAndEveryLineRunsInOne)
{
    writeCommands("point 700 12\n\n\ndown 700 12\nup 700 12\n");
    tools->pollCommands(*c);
    tools->pollCommands(*c);
    EXPECT_TRUE(fs::exists(folder + "/cmd.txt"));
    tools->pollCommands(*c);
    EXPECT_FALSE(fs::exists(folder + "/cmd.txt"));
    EXPECT_EQ(events(), (std::vector<std::string> { "cmd point 700 12", "cmd down 700 12", "cmd up 700 12" }));
    ASSERT_EQ(input->calls.size(), 2u);
    // The expected point goes through the controller's own conversion, so the test needs no screen
    // size written into it.
    const PointF p = IslandInput::fromTopLeft(*c, 700, 12);
    EXPECT_EQ(input->calls[0], (std::pair<std::string, PointF> { "down", p }));
    EXPECT_EQ(input->calls[1], (std::pair<std::string, PointF> { "up", p }));
    EXPECT_EQ(c->inspect().standInPointer().point(), p);
    EXPECT_TRUE(reportWritten());
}

TEST_F(CommandIsland, UnsafeFilesAreNotRead)
{
    struct Case {
        const char* name;
        std::function<void(CommandIsland&)> make;
    };
    // Each case sets up the folder through the fixture. The last one writes 2 << 20 spaces, which
    // is 2 MiB, ahead of an ordinary command, so it has to be turned away for its size.
    const Case cases[] = {
        { "a folder others can write", [](CommandIsland& t) {
             t.writeCommands("runtime-open\n");
             ::chmod(t.folder.c_str(), 0777);
         } },
        { "a link in the file's place", [](CommandIsland& t) {
             // A line that ran would leave a "cmd" entry, so the empty log checked below shows
             // that the link was not followed.
             std::ofstream(t.devHome + "/elsewhere") << "runtime-open\n";
             fs::create_symlink(t.devHome + "/elsewhere", t.folder + "/cmd.txt");
         } },
        { "a file over 1 MiB", [](CommandIsland& t) { t.writeCommands(std::string(2 << 20, ' ') + "\ngeo\n"); } },
    };
    for (const Case& c : cases) {
        // Starts each case from a new folder with owner-only rights, because the first case leaves
        // it writable by everybody. The case's own set-up comes after the chmod, or its 0777 would
        // be undone.
        fs::remove_all(folder);
        fs::create_directories(folder);
        ::chmod(folder.c_str(), 0700);
        c.make(*this);
        pollOnce();
        // symlink_status looks at the link itself; a plain exists() on the path would answer for
        // the link's target.
        EXPECT_TRUE(fs::exists(fs::symlink_status(folder + "/cmd.txt"))) << c.name << ": left where it is";
        EXPECT_FALSE(reportWritten()) << c.name;
        EXPECT_TRUE(events().empty()) << c.name;
    }
}

TEST_F(CommandIsland, PointerCommands)
{
    run(QStringLiteral("point 700 12"));
    EXPECT_EQ(c->inspect().standInPointer().point(), IslandInput::fromTopLeft(*c, 700, 12));
    // Only the exact word "off" clears the pointer. Here "of" is taken as an x that is no number
    // and y is absent, so both become 0.
    run(QStringLiteral("point of"));
    EXPECT_EQ(c->inspect().standInPointer().point(), IslandInput::fromTopLeft(*c, 0, 0));
    run(QStringLiteral("point off"));
    EXPECT_EQ(c->inspect().standInPointer().point(), std::nullopt);
    // The last word ends in a carriage return: not a number, so y is 0.
    run(QStringLiteral("down 700 12\r"));
    ASSERT_EQ(input->calls.size(), 1u);
    EXPECT_EQ(input->calls[0].second, IslandInput::fromTopLeft(*c, 700, 0));
}

TEST_F(CommandIsland, MaximumWidth)
{
    run(QStringLiteral("maxw 480"));
    EXPECT_EQ(c->inspect().preferences().debugMaxWidth(), 480);
    // A word that is not a number gives a cap of 0, which is not the same as no cap: a bare "maxw"
    // and "maxw off" leave the preference empty.
    run(QStringLiteral("maxw abc"));
    EXPECT_EQ(c->inspect().preferences().debugMaxWidth(), 0);
    run(QStringLiteral("maxw"));
    EXPECT_EQ(c->inspect().preferences().debugMaxWidth(), std::nullopt);
    // Set again first, so that the empty value after "off" cannot be left over from the bare
    // "maxw".
    run(QStringLiteral("maxw 480"));
    run(QStringLiteral("maxw off"));
    EXPECT_EQ(c->inspect().preferences().debugMaxWidth(), std::nullopt);
}

TEST_F(CommandIsland, IslandCommandsReportWhatTheyDid)
{
    run(QStringLiteral("hit 700 12"));
    // The command toggles: the first line hides the island and logs true, the second shows it and
    // logs false, so the stored value ends as not hidden. A result line precedes its "cmd" line,
    // because a command is logged after it has run.
    writeCommands("island-hide\nisland-hide\n");
    pollOnce();
    EXPECT_FALSE(defaults.boolean("tarnlight.island.hidden").value_or(false));
    EXPECT_EQ(events(),
        (std::vector<std::string> { "hit -", "cmd hit 700 12", "island-hide true", "cmd island-hide",
            "island-hide false", "cmd island-hide" }));
}

TEST_F(CommandIsland, AStaleNotchKeepsASafeTopOfSixteen)
{
    // Both pairs fit max(16, before − 14): 40 − 14 is 26, while 24 − 14 would be 10 and is raised
    // to 16.
    for (auto [before, after] : { std::pair { 24.0, 16.0 }, std::pair { 40.0, 26.0 } }) {
        NotchScreen n = screen();
        n.safeTop = before;
        IslandController::Environment e = env();
        e.sessions = input;
        e.devtools = tools;
        auto a = std::make_unique<IslandController>(n, nullptr, e);
        // Read before the command runs, since the command moves the hole 180 points to the left.
        const double left = a->notch().holeScreen.minX();
        tools->commands().run(*a, CommandFile::parse(QStringLiteral("notch stale")).front());
        EXPECT_EQ(a->notch().safeTop, after) << before;
        EXPECT_EQ(a->notch().holeScreen.minX(), left - 180) << before;
    }
}

TEST_F(CommandIsland, UnknownWordsAreOnlyLogged)
{
    run(QStringLiteral("fly 1 2"));
    run(QStringLiteral("size clock huge"));
    run(QStringLiteral("term-open -1"));
    EXPECT_EQ(events(), (std::vector<std::string> { "cmd fly 1 2", "cmd size clock huge", "cmd term-open -1" }));
    EXPECT_TRUE(input->calls.empty());
}

}
