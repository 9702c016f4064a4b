/*
 * Runs the input log against a temporary home folder with a fixed clock, so whole file contents
 * can be compared byte for byte. An InputLogPlace settles where the file is and whether logging is
 * on at all; InputLog objects built on the same place share that decision and append to the same
 * file. The tests cover time stamps, permissions, escaping, emptying by size, and several writers
 * at once. The log folder is not there at first, so tests that expect output call makeFolder()
 * before the first line is logged.
 */
#include "foundation/InputLog.h"

#include "support/TempDir.h"

#include <ctime>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <thread>

using testsupport::EnvGuard;
using testsupport::TempDir;

namespace {

using Clock = std::chrono::system_clock;

// 14:03:27.512 UTC on a fixed day.
Clock::time_point fixedTime()
{
    return Clock::time_point(std::chrono::milliseconds(1765893807512LL));
}

class InputLogTest : public testing::Test {
protected:
    // Members are initialised before this body runs, so TZ is already set to UTC when tzset()
    // reads it.
    InputLogTest() { tzset(); }
    ~InputLogTest() override
    {
        // The guard has to end before tzset(), or the C library would keep the test's time zone
        // for the tests that follow.
        m_timeZone.reset();
        tzset();
    }

    std::string folder() const { return home.file("bright-moor/selftest"); }
    std::string logFile() const { return folder() + "/input.log"; }
    // mkdir() applies the umask to the mode, so chmod() sets the exact bits afterwards. A test can
    // thus start from a folder that is really 0755.
    void makeFolder(mode_t mode = 0700) const
    {
        ::mkdir(home.file("bright-moor").c_str(), 0700);
        ::mkdir(folder().c_str(), mode);
        ::chmod(folder().c_str(), mode);
    }
    std::string contents() const { return testsupport::readFile(logFile()).value_or("<none>"); }
    std::vector<std::string> lines() const
    {
        std::vector<std::string> out;
        std::istringstream in(contents());
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }

    std::optional<EnvGuard> m_timeZone { std::in_place, "TZ", "UTC" };
    // Must stay declared before place, which is built from its path.
    TempDir home;
    InputLogPlace place { home.path() };
};

TEST_F(InputLogTest, StampIsHoursMinutesSecondsMillis)
{
    EXPECT_EQ(InputLog::stamp(fixedTime()), "14:03:27.512");
    EXPECT_EQ(InputLog::stamp(Clock::time_point(std::chrono::milliseconds(7))), "00:00:00.007");
}

TEST_F(InputLogTest, StampFollowsTheLocalTimeZone)
{
    m_timeZone.emplace("TZ", "Asia/Tokyo");
    tzset();
    EXPECT_EQ(InputLog::stamp(fixedTime()), "23:03:27.512");
}

TEST_F(InputLogTest, MissingFolderAtFirstUseKeepsTheLogOffForGood)
{
    InputLog log(place, fixedTime);
    log.log("first");
    makeFolder();
    log.log("second");
    // The decision belongs to the place, not to the logger: a new InputLog on the same place stays
    // silent although the folder exists by now.
    InputLog other(place, fixedTime);
    other.log("third");
    EXPECT_FALSE(testsupport::readFile(logFile()));
    EXPECT_FALSE(place.file());
}

TEST_F(InputLogTest, FirstLineCreatesAPrivateFile)
{
    // Starts with a folder that others can read, to show that the first line tightens it to 0700
    // as well as creating the file as 0600.
    makeFolder(0755);
    InputLog log(place, fixedTime);
    log.log("url refused: title is required");
    EXPECT_EQ(contents(), "14:03:27.512 url refused: title is required\n");
    struct stat st { };
    ASSERT_EQ(::stat(logFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(folder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(InputLogTest, AppendsToAnExistingFileAndTightensIt)
{
    makeFolder();
    home.write("bright-moor/selftest/input.log", "old line\n");
    ::chmod(logFile().c_str(), 0644);
    InputLog log(place, fixedTime);
    log.log("new");
    EXPECT_EQ(contents(), "old line\n14:03:27.512 new\n");
    struct stat st { };
    ::stat(logFile().c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(InputLogTest, LineBreaksInTheTextCannotForgeLines)
{
    makeFolder();
    InputLog log(place, fixedTime);
    log.log("url refused: bad URL: unknown action \"x\n14:00:00.000 forged\r\"");
    EXPECT_EQ(lines().size(), 1u);
    // The line feed and carriage return are written as a backslash and a letter, so one call to
    // log() stays one line in the file.
    EXPECT_EQ(contents(), "14:03:27.512 url refused: bad URL: unknown action \"x\\n14:00:00.000 forged\\r\"\n");
}

TEST_F(InputLogTest, LinksInsteadOfAFolderOrFileAreNotFollowed)
{
    makeFolder();
    TempDir elsewhere;
    elsewhere.write("target", "keep");
    // The log file's name is a link to a file elsewhere; that target must keep its text after a
    // line is logged.
    ASSERT_EQ(::symlink(elsewhere.file("target").c_str(), logFile().c_str()), 0);
    InputLog log(place, fixedTime);
    log.log("line");
    EXPECT_EQ(elsewhere.read("target"), "keep");
}

// Every line is "HH:mm:ss.SSS " and the text: 12 + 1 + text + line feed.
constexpr std::size_t lineBytes(std::size_t text)
{
    return 14 + text;
}

struct SizeCase {
    const char* name;
    std::size_t prefill;
    // Whether the file is over 524288 bytes once the hundredth line has been written.
    bool emptiedAtHundredth;
};

void PrintTo(const SizeCase& c, std::ostream* os)
{
    *os << c.name;
}

class InputLogSizeTest : public InputLogTest, public testing::WithParamInterface<SizeCase> { };

TEST_P(InputLogSizeTest, EmptiesOnlyAtEveryHundredthLinePastTheLimit)
{
    const SizeCase& c = GetParam();
    makeFolder();
    home.write("bright-moor/selftest/input.log", std::string(c.prefill, 'x'));
    InputLog log(place, fixedTime);
    for (int i = 1; i < 100; ++i)
        log.log("line");
    // Past the limit already, but not yet at a checked line.
    EXPECT_EQ(contents().size(), c.prefill + 99 * lineBytes(4));
    log.log("line");
    std::size_t afterHundredth = c.prefill + 100 * lineBytes(4);
    // The size is checked after the hundredth line is written, so emptying removes that line too
    // and leaves 0 bytes.
    EXPECT_EQ(contents().size(), c.emptiedAtHundredth ? 0 : afterHundredth);
    log.log("next");
    if (c.emptiedAtHundredth)
        EXPECT_EQ(contents(), "14:03:27.512 next\n");
    else
        EXPECT_EQ(contents().size(), afterHundredth + lineBytes(4));
}

// The two middle cases sit on either side of the limit: 100 lines add 1800 bytes, so they end at
// exactly 524288, which is kept, and at 524289, which is emptied. Without a name function the
// tests are numbered, and PrintTo supplies the readable name.
INSTANTIATE_TEST_SUITE_P(Sizes, InputLogSizeTest,
    testing::Values(SizeCase { "PrefilledPastTheLimit", 524289, true },
        SizeCase { "ExactlyAtTheLimitAfterTheHundredth", 524288 - 100 * lineBytes(4), false },
        SizeCase { "OneByteOverAfterTheHundredth", 524289 - 100 * lineBytes(4), true },
        SizeCase { "Small", 10, false }));

TEST_F(InputLogTest, TheCheckCountsThisWritersLinesOnly)
{
    makeFolder();
    // Already past the limit, so a counter shared by both writers would empty the file at the
    // hundredth line in all.
    home.write("bright-moor/selftest/input.log", std::string(524289, 'x'));
    InputLog first(place, fixedTime);
    InputLog second(place, fixedTime);
    for (int i = 0; i < 60; ++i) {
        first.log("a");
        second.log("b");
    }
    // 120 lines in all, but neither writer has reached its own 100th line.
    EXPECT_EQ(contents().size(), 524289 + 120 * lineBytes(1));
}

TEST_F(InputLogTest, TwoWritersAlternatingKeepWholeLinesInOrder)
{
    makeFolder();
    InputLog first(place, fixedTime);
    InputLog second(place, fixedTime);
    first.log("one");
    second.log("two");
    first.log("three");
    EXPECT_EQ(contents(), "14:03:27.512 one\n14:03:27.512 two\n14:03:27.512 three\n");
}

TEST_F(InputLogTest, TwoWritersAtOnceNeverMixWithinALine)
{
    makeFolder();
    ASSERT_TRUE(place.file()); // decided before the threads start, as the first island decides it
    // 6000 lines come to about 405,000 bytes, which stays below the size limit. A much larger
    // number would let a hundredth-line check empty the file and break the counts at the end.
    constexpr int perWriter = 3000;
    auto write = [this](char mark) {
        InputLog log(place, fixedTime);
        // Run lengths go from 1 to 97 and the index is written behind them, so a reader can work
        // out how long each line should be.
        for (int i = 0; i < perWriter; ++i)
            log.log(std::string(1 + i % 97, mark) + "|" + std::to_string(i));
    };
    std::thread a(write, 'a');
    std::thread b(write, 'b');
    a.join();
    b.join();

    // Each line must hold a run of one letter only; a line cut or mixed by the other writer fails
    // to match.
    std::regex whole(R"(14:03:27\.512 (a+|b+)\|(\d+))");
    int counts[2] = { 0, 0 };
    for (const std::string& line : lines()) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, whole)) << line;
        int i = std::stoi(m[2]);
        // The length is worked out again from the index, which catches a line that lost characters
        // but still matches the pattern.
        EXPECT_EQ(m[1].length(), static_cast<long>(1 + i % 97)) << line;
        ++counts[m[1].str()[0] == 'a' ? 0 : 1];
    }
    EXPECT_EQ(counts[0], perWriter);
    EXPECT_EQ(counts[1], perWriter);
}

}
