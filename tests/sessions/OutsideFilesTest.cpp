/*
 * Tests reading bounded pieces of files and judging names and paths. Head, tail and small-file
 * reads run against real files in a temporary folder, while windowText gets its bytes directly,
 * together with where the window starts and what to do with a lone partial line. Name checks and
 * path splitting are plain string tests.
 */
#include "sessions/OutsideFiles.h"

#include "support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

using testsupport::TempDir;

namespace {

struct WindowCase {
    const char* name;
    std::string bytes;
    WindowStart start;
    LonePartialLine lone;
    // No value means the bytes are not valid UTF-8; an empty string means the window was valid but
    // nothing of it remains.
    std::optional<std::string> text;
};

void PrintTo(const WindowCase& c, std::ostream* os)
{
    *os << c.name;
}

class WindowTextTest : public testing::TestWithParam<WindowCase> { };

TEST_P(WindowTextTest, DecodesTheWindow)
{
    EXPECT_EQ(windowText(GetParam().bytes, GetParam().start, GetParam().lone), GetParam().text);
}

constexpr auto fileStart = WindowStart::atFileStart;
constexpr auto atLine = WindowStart::atLine;
constexpr auto insideLine = WindowStart::insideLine;
constexpr auto drop = LonePartialLine::drop;
constexpr auto keep = LonePartialLine::keep;

// A stray continuation byte is forgiven at the start of a window that begins inside a line, but
// not at the start of the file, where nothing can come before it. At the end, e4 b8 are two bytes
// of a three-byte character and are trimmed. The byte ff never occurs in UTF-8 and spoils the
// window even when its line would be dropped.
INSTANTIATE_TEST_SUITE_P(Windows, WindowTextTest,
    testing::Values(WindowCase { "wholeFile", "a\nb", fileStart, drop, "a\nb" },
        WindowCase { "partialFirstLineDropped", "rtial\nnext\n", insideLine, drop, "next\n" },
        WindowCase { "windowAtALineKeepsIt", "line\nnext\n", atLine, drop, "line\nnext\n" },
        WindowCase { "lonePieceDropped", "abc", insideLine, drop, "" },
        WindowCase { "lonePieceKept", "abc", insideLine, keep, "abc" },
        WindowCase { "startInsideACharacter", "\xa9tail\nx", insideLine, keep, "x" },
        WindowCase { "lonePieceKeptWithoutItsBrokenCharacter", "\xa9tail", insideLine, keep, "tail" },
        WindowCase { "lastCharacterStillBeingWritten", "a\nb\xe4\xb8", fileStart, drop, "a\nb" },
        WindowCase { "invalidBytesInside", "a\xff\nb", fileStart, drop, std::nullopt },
        WindowCase { "invalidBytesInTheDroppedLine", "\xff\nok\n", insideLine, drop, std::nullopt },
        WindowCase { "fileThatBeginsBroken", "\xa9x", fileStart, drop, std::nullopt }));

TEST(OutsideFiles, OnlyRegularFilesAreRead)
{
    TempDir dir;
    dir.write("log", "0123456789");
    std::filesystem::create_directories(dir.file("folder"));
    // A plain read-only open of a FIFO waits for a writer, so a reader that did this would hang
    // the test.
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    auto tail = readFileTail(dir.file("log"), 4);
    ASSERT_TRUE(tail);
    EXPECT_EQ(tail->bytes, "6789");
    // Ten bytes less the four that were read: the tail starts at 6.
    EXPECT_EQ(tail->offset, 6u);
    EXPECT_EQ(readFileHead(dir.file("log"), 4), "0123");
    // The limit is inclusive, and a file beyond it is refused whole, not shortened.
    EXPECT_EQ(readSmallFile(dir.file("log"), 10), "0123456789");
    EXPECT_EQ(readSmallFile(dir.file("log"), 9), std::nullopt);
    for (const char* other : { "folder", "fifo", "missing" }) {
        EXPECT_FALSE(readFileTail(dir.file(other), 4)) << other;
        EXPECT_FALSE(readFileHead(dir.file(other), 4)) << other;
        EXPECT_FALSE(readSmallFile(dir.file(other), 4)) << other;
    }
}

TEST(OutsideFiles, ConfinedNames)
{
    for (const char* good : { "abc", "a.b", ".hidden", "s-1_x" })
        EXPECT_TRUE(isConfinedName(good)) << good;
    // The explicit length keeps the zero byte inside the view; built from the literal alone it
    // would end after "a" and be a good name.
    for (std::string_view bad : { std::string_view(""), std::string_view("a/b"), std::string_view(".."),
             std::string_view("x..y"), std::string_view("a\0b", 3) })
        EXPECT_FALSE(isConfinedName(bad)) << bad;
}

struct ComponentCase {
    const char* name;
    const char* path;
    const char* expected;
};

void PrintTo(const ComponentCase& c, std::ostream* os)
{
    *os << c.name;
}

class LastPathComponent : public testing::TestWithParam<ComponentCase> { };

TEST_P(LastPathComponent, Reads)
{
    EXPECT_EQ(lastPathComponent(GetParam().path), GetParam().expected);
}

// A trailing slash is ignored, and paths that name no component of their own, such as "/" or ".",
// give an empty string.
INSTANTIATE_TEST_SUITE_P(Paths, LastPathComponent,
    testing::Values(ComponentCase { "Plain", "/Users/me/proj", "proj" },
        ComponentCase { "TrailingSlash", "/Users/me/proj/", "proj" }, ComponentCase { "Root", "/", "" },
        ComponentCase { "RootTwice", "//", "" }, ComponentCase { "Dot", ".", "" }, ComponentCase { "Empty", "", "" },
        ComponentCase { "Relative", "proj", "proj" }, ComponentCase { "FileName", "/src/app/main.cpp", "main.cpp" },
        ComponentCase { "Chinese", "/home/我/项目", "项目" }));

}
