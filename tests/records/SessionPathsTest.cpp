/*
 * Checks where session and approval files live, how an id becomes a file name, and when the alive
 * file counts as fresh. The folder tests pin the environment variables first and then compare
 * whole paths. The name tests run ids through a table that covers separators, joined characters
 * and broken UTF-8. The freshness tests point the data root at a temporary folder and set the
 * file's modification time by hand.
 */
#include "records/SessionPaths.h"

#include "records/WallClock.h"
#include "support/TempDir.h"

#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

using testsupport::EnvGuard;
using testsupport::TempDir;

TEST(SessionPaths, RootFollowsDataRootVariable)
{
    // HOME and XDG_DATA_HOME are pinned so that the environment of whoever runs the tests cannot
    // change the expected paths.
    EnvGuard home("HOME", "/home/u");
    EnvGuard xdg("XDG_DATA_HOME", std::nullopt);
    {
        // An empty variable counts as not set, so the root falls back to the folder below HOME.
        EnvGuard root("TARNLIGHT_DATA_ROOT", "");
        EXPECT_EQ(SessionPaths::root(), "/home/u/.local/share/Brightmoor");
    }
    {
        EnvGuard root("TARNLIGHT_DATA_ROOT", "/tmp/x");
        EXPECT_EQ(SessionPaths::sessions(), "/tmp/x/sessions");
        EXPECT_EQ(SessionPaths::pending(), "/tmp/x/approvals/pending");
        EXPECT_EQ(SessionPaths::decisions(), "/tmp/x/approvals/decisions");
        EXPECT_EQ(SessionPaths::alive(), "/tmp/x/alive");
        EXPECT_EQ(SessionPaths::config(), "/tmp/x/approval.json");
    }
    {
        // "~" is taken literally.
        EnvGuard root("TARNLIGHT_DATA_ROOT", "~/data");
        EXPECT_EQ(SessionPaths::root(), "~/data");
    }
}

TEST(SessionPaths, ApplicationSupportFollowsXdgDataHome)
{
    EnvGuard home("HOME", "/home/u");
    EnvGuard root("TARNLIGHT_DATA_ROOT", std::nullopt);
    {
        EnvGuard xdg("XDG_DATA_HOME", "/data");
        EXPECT_EQ(SessionPaths::root(), "/data/Brightmoor");
    }
    {
        // A relative value is passed over as if it were not set; otherwise the root would depend
        // on the working directory.
        EnvGuard xdg("XDG_DATA_HOME", "relative/path");
        EXPECT_EQ(SessionPaths::root(), "/home/u/.local/share/Brightmoor");
    }
    {
        // The status-line file ignores the data-root variable.
        EnvGuard xdg("XDG_DATA_HOME", std::nullopt);
        EnvGuard r("TARNLIGHT_DATA_ROOT", "/elsewhere");
        EXPECT_EQ(SessionPaths::defaultRoot(), "/home/u/.local/share/Brightmoor");
    }
}

// An id and the complete file name expected for it, with the ".json" ending.
struct FileNameCase {
    const char* name;
    std::string id;
    std::string file;
};

void PrintTo(const FileNameCase& c, std::ostream* os)
{
    *os << c.name;
}

class FileNameTest : public testing::TestWithParam<FileNameCase> { };

TEST_P(FileNameTest, MapsIdToFileName)
{
    EXPECT_EQ(SessionPaths::fileName(GetParam().id), GetParam().file);
    EXPECT_EQ(SessionPaths::file("/f", GetParam().id), "/f/" + GetParam().file);
}

// Each visible character is judged as one unit: letters, numbers, "-" and "_" stay, anything else
// becomes a single "_". In "abc/../x" the two slashes and two dots give four underscores. The
// mapping cannot be reversed, as "a.b", "a:b" and "a b" share one name. Strings holding a NUL
// carry an explicit length, because a plain literal would end there; U+0D4E takes three bytes,
// which with the NUL and "x" makes five.
INSTANTIATE_TEST_SUITE_P(Ids, FileNameTest,
    testing::Values(FileNameCase { "traversal", "abc/../x", "abc____x.json" },
        FileNameCase { "chineseLettersAndDigit", "会话1", "会话1.json" }, FileNameCase { "space", "a b", "a_b.json" },
        FileNameCase { "empty", "", ".json" }, FileNameCase { "uuidKeepsDashes", "3f2a-77_b", "3f2a-77_b.json" },
        FileNameCase { "dotAndColonCollide", "a.b", "a_b.json" }, FileNameCase { "colon", "a:b", "a_b.json" },
        FileNameCase { "emojiIsOneCharacter", "x😀y", "x_y.json" },
        FileNameCase { "zwjFamilyIsOneCharacter", "a👩‍👩‍👧b", "a_b.json" },
        FileNameCase { "flagIsOneCharacter", "🇩🇪", "_.json" },
        FileNameCase { "combiningMarkStaysWithLetter", "e\u0301t", "e\u0301t.json" },
        FileNameCase { "combiningMarkOnPunctuationReplacedWhole", ".\u0301", "_.json" },
        FileNameCase { "arabicIndicDigits", "٣٤", "٣٤.json" }, FileNameCase { "devanagariDigits", "१२", "१२.json" },
        FileNameCase { "romanNumeralIsNumeric", "Ⅻ", "Ⅻ.json" },
        FileNameCase { "vulgarFractionIsNumeric", "½", "½.json" },
        FileNameCase { "nulByte", std::string("a\0b", 3), "a_b.json" },
        // A Prepend letter forms one cluster with what follows it; judged by its first letter alone the
        // cluster kept its "/" and the hook made folders below sessions/.
        FileNameCase { "prependLetterBeforeSlash", "\u0D4E/x", "_x.json" },
        FileNameCase { "prependLetterBeforeBackslash", "\u0D4E\\x", "_x.json" },
        FileNameCase { "prependLetterBeforeNul", std::string("\u0D4E\0x", 5), "\u0D4E_x.json" },
        FileNameCase { "prependLetterBeforeLetter", "\u0D4Ea", "\u0D4Ea.json" },
        FileNameCase { "invalidUtf8", "a\xff", "a_.json" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SessionPaths, PlainIdsAreThoseTheFileNameKeeps)
{
    EXPECT_TRUE(SessionPaths::isPlainId("abc-123_x"));
    EXPECT_TRUE(SessionPaths::isPlainId("会话1"));
    // The empty id is refused although fileName would turn it into ".json".
    EXPECT_FALSE(SessionPaths::isPlainId(""));
    EXPECT_FALSE(SessionPaths::isPlainId(".."));
    EXPECT_FALSE(SessionPaths::isPlainId("a/b"));
    EXPECT_FALSE(SessionPaths::isPlainId(std::string("a\0b", 3)));
    EXPECT_FALSE(SessionPaths::isPlainId("\u0D4E/x"));
    EXPECT_FALSE(SessionPaths::isPlainId("\u0D4E/"));
}

class NotchAliveTest : public testing::Test {
protected:
    void touch(double modified)
    {
        // The temporary stream closes at the end of this statement. The time must be set
        // afterwards, or the write would replace it with the current time.
        std::ofstream(m_dir.file("alive")) << "alive";
        timespec times[2];
        // The time is split into whole seconds and nanoseconds: 1799999995.1 gives 1799999995 and
        // roughly 100,000,000.
        times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(modified);
        times[0].tv_nsec = times[1].tv_nsec
            = static_cast<long>((modified - static_cast<double>(times[0].tv_sec)) * 1e9);
        ASSERT_EQ(utimensat(AT_FDCWD, m_dir.file("alive").c_str(), times, 0), 0);
    }

    // Declared before m_root, whose initialiser needs the folder's path.
    TempDir m_dir;
    EnvGuard m_root { "TARNLIGHT_DATA_ROOT", m_dir.path() };
    // A fixed present, so the ages below do not depend on how fast the test runs.
    double m_now = 1'800'000'000.0;
};

TEST_F(NotchAliveTest, MissingFileIsStale)
{
    EXPECT_FALSE(SessionPaths::notchAlive(m_now));
}

TEST_F(NotchAliveTest, AgeDecidesFreshness)
{
    // Five seconds is already stale, while 4.9 is fresh. For times in the future, 60 seconds is
    // accepted and 120 is not; the exact limit between them is left open here.
    struct Case {
        double age;
        bool fresh;
    } cases[] = {
        { 0.0, true }, { 4.9, true }, { 5.0, false }, { 30.0, false },
        { -30.0, true }, // slightly ahead: a clock adjusted by a few seconds
        { -60.0, true }, { -120.0, false }, // far ahead: a clock stepped back; a dead application must not look alive
    };
    for (const auto& c : cases) {
        touch(m_now - c.age);
        EXPECT_EQ(SessionPaths::notchAlive(m_now), c.fresh) << "age " << c.age;
    }
}

TEST_F(NotchAliveTest, UsesTheWallClock)
{
    // Without an argument the check takes the current time itself, which must come from the same
    // clock as the file's timestamp.
    touch(wallNow());
    EXPECT_TRUE(SessionPaths::notchAlive());
}
