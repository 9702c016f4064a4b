/*
 * Pins down how log text is cut out of a file and how a folder is walked for logs. The tail and
 * head tests write a few known bytes and ask for windows of chosen sizes, so that cuts land inside
 * lines and inside UTF-8 characters. The walk tests build a tree in a temporary folder and mostly
 * go through found(), which runs the same walk twice with different thread counts before handing
 * back sorted relative paths. An optional without a value means unreadable; an empty string means
 * readable, with no whole line in the window.
 */
#include "sessions/WorkLogFiles.h"

#include "support/TempDir.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::TempDir;

namespace {

// Cuts the root and its slash off the front of each path, so root must be a prefix of them and
// come without a trailing slash. Sorting frees the expectations from the order in which the file
// system lists entries.
std::vector<std::string> names(const std::vector<WorkLogFiles::LogFile>& files, const std::string& root)
{
    std::vector<std::string> out;
    for (const auto& f : files)
        out.push_back(f.path.substr(root.size() + 1));
    std::sort(out.begin(), out.end());
    return out;
}

// Three lines of Chinese text, 3 bytes per character: a window of any size cuts somewhere in a
// character or a line.
const std::string chinese = "{\"a\":\"第一行\"}\n{\"b\":\"第二行中文\"}\n{\"c\":\"第三行\"}\n";

TEST(WorkLogFilesTail, WholeLinesWhereverTheCutLands)
{
    TempDir dir;
    dir.write("log", chinese);
    // The text is 60 bytes, in lines of 18, 24 and 18, so the sizes run from 1 to 62 and include
    // windows larger than the file.
    for (std::size_t bytes = 1; bytes <= chinese.size() + 2; ++bytes) {
        auto text = WorkLogFiles::tailText(dir.file("log"), bytes);
        ASSERT_TRUE(text.has_value()) << bytes;
        // Whatever comes back is a whole suffix of lines of the file.
        EXPECT_TRUE(chinese.ends_with(*text)) << bytes;
        // A shorter result must begin right after a newline: with 18 bytes returned, byte 41 has
        // to be the one ending the second line.
        EXPECT_TRUE(
            text->empty() || text->size() == chinese.size() || chinese[chinese.size() - text->size() - 1] == '\n')
            << bytes;
        // The last line is there as soon as the window holds all of it.
        std::string last = "{\"c\":\"第三行\"}\n";
        if (bytes >= last.size())
            EXPECT_TRUE(text->ends_with(last)) << bytes;
    }
}

TEST(WorkLogFilesTail, AWindowStartingAtALineKeepsThatLine)
{
    TempDir dir;
    dir.write("log", "first\nsecond\n");
    // The file has 13 bytes, so a window of 7 begins exactly at "second" and nothing may be
    // dropped. With 6 it begins at "econd", and no whole line remains.
    EXPECT_EQ(WorkLogFiles::tailText(dir.file("log"), 7), "second\n");
    EXPECT_EQ(WorkLogFiles::tailText(dir.file("log"), 6), "");
}

TEST(WorkLogFilesTail, IncompleteCharacterAtTheEndIsDropped)
{
    TempDir dir;
    // E4 B8 are the first two of the three bytes of 中. The unfinished last line stays; just the
    // partial character goes.
    dir.write("log", "{\"a\":1}\n中文" + std::string("\xE4\xB8", 2));
    EXPECT_EQ(WorkLogFiles::tailText(dir.file("log"), 100), "{\"a\":1}\n中文");
}

TEST(WorkLogFilesTail, InvalidBytesInsideMakeItUnreadable)
{
    TempDir dir;
    // FF and FE occur nowhere in valid UTF-8, and with text behind them they cannot pass for a
    // character cut off at the end.
    dir.write("log", "{\"a\":1}\n\xFF\xFE{\"b\":2}\n");
    EXPECT_FALSE(WorkLogFiles::tailText(dir.file("log"), 100).has_value());
}

TEST(WorkLogFilesTail, MissingFilesFoldersAndFifosAreUnreadable)
{
    TempDir dir;
    std::filesystem::create_directories(dir.file("folder"));
    // A plain open of a FIFO for reading blocks until a writer comes, so a reader without a guard
    // would hang here instead of failing.
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    EXPECT_FALSE(WorkLogFiles::tailText(dir.file("missing"), 10).has_value());
    EXPECT_FALSE(WorkLogFiles::tailText(dir.file("folder"), 10).has_value());
    EXPECT_FALSE(WorkLogFiles::tailText(dir.file("fifo"), 10).has_value());
    EXPECT_FALSE(WorkLogFiles::headText(dir.file("fifo"), 10).has_value());
}

TEST(WorkLogFilesHead, ACutInsideACharacterLosesOnlyThatCharacter)
{
    TempDir dir;
    dir.write("log", "ab中文");
    for (std::size_t bytes = 2; bytes <= 8; ++bytes) {
        auto text = WorkLogFiles::headText(dir.file("log"), bytes);
        ASSERT_TRUE(text.has_value()) << bytes;
        // 中 fills bytes 2 to 4 and 文 bytes 5 to 7, so limits of 2 to 4 give 2 bytes, 5 to 7 give
        // 5, and 8 gives the whole text.
        EXPECT_EQ(*text, std::string("ab中文").substr(0, bytes < 5 ? 2 : bytes < 8 ? 5 : 8)) << bytes;
    }
}

class WorkLogFilesWalk : public testing::Test {
protected:
    void write(const std::string& relative) { dir.write(relative, "x"); }

    std::vector<std::string> found(int depth, bool skipSubagents = true, double cutOff = 0)
    {
        WorkLogFiles::WalkRule rule;
        rule.maxDepth = depth;
        rule.skipSubagents = skipSubagents;
        rule.wanted = [](std::string_view name) { return name.ends_with(".jsonl"); };
        auto files = WorkLogFiles::walk(dir.path(), rule, cutOff);
        // Threads reading the attributes change nothing, not even the order.
        rule.statThreads = 4;
        auto threaded = WorkLogFiles::walk(dir.path(), rule, cutOff);
        // Compared before sorting, since the order is part of the promise. ASSERT_EQ would not
        // compile here, because it returns without a value.
        EXPECT_EQ(paths(threaded), paths(files));
        return names(files, dir.path());
    }

    static std::vector<std::string> paths(const std::vector<WorkLogFiles::LogFile>& files)
    {
        std::vector<std::string> out;
        for (const auto& f : files)
            out.push_back(f.path);
        return out;
    }

    TempDir dir;
};

TEST_F(WorkLogFilesWalk, DepthHiddenItemsAndSubagents)
{
    write("a.jsonl");
    write("p/b.jsonl");
    write("p/s/c.jsonl");
    write("p/s/t/d.jsonl");
    write(".hidden/e.jsonl");
    write("p/.f.jsonl");
    write("p/subagents/g.jsonl");
    write("p/other.txt");
    EXPECT_EQ(found(1), (std::vector<std::string> { "a.jsonl" }));
    EXPECT_EQ(found(2), (std::vector<std::string> { "a.jsonl", "p/b.jsonl" }));
    EXPECT_EQ(found(3), (std::vector<std::string> { "a.jsonl", "p/b.jsonl", "p/s/c.jsonl" }));
    EXPECT_EQ(found(100, false),
        (std::vector<std::string> { "a.jsonl", "p/b.jsonl", "p/s/c.jsonl", "p/s/t/d.jsonl", "p/subagents/g.jsonl" }));
}

TEST_F(WorkLogFilesWalk, AnyDepthWithSizeAndIdentity)
{
    std::string deep = "a/b/c/d/e/f/g/h/i/j/k/l/deep.jsonl";
    dir.write(deep, "12345");
    for (int i = 0; i < 300; ++i)
        write("many/" + std::to_string(i) + ".jsonl");
    // The 300 files in one folder plus the one twelve folders down make 301.
    EXPECT_EQ(found(WorkLogFiles::WalkRule::anyDepth).size(), 301u);
    WorkLogFiles::WalkRule rule;
    rule.maxDepth = WorkLogFiles::WalkRule::anyDepth;
    rule.statThreads = 8;
    rule.wanted = [](std::string_view name) { return name == "deep.jsonl"; };
    auto files = WorkLogFiles::walk(dir.path(), rule, 0);
    ASSERT_EQ(files.size(), 1u);
    struct stat st { };
    ASSERT_EQ(::stat(dir.file(deep).c_str(), &st), 0);
    EXPECT_EQ(files[0].size, 5u);
    EXPECT_EQ(files[0].inode, static_cast<std::uint64_t>(st.st_ino));
    EXPECT_EQ(files[0].device, static_cast<std::uint64_t>(st.st_dev));
}

TEST_F(WorkLogFilesWalk, OldFilesAndLinksAreLeftOut)
{
    write("new.jsonl");
    write("old.jsonl");
    write("real/x.jsonl");
    // Both times become second 1000 of the epoch, which lies before the cut-off of 2000 used
    // below.
    struct timespec old[2] = { { 1000, 0 }, { 1000, 0 } };
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.file("old.jsonl").c_str(), old, 0), 0);
    ASSERT_EQ(::symlink(dir.file("new.jsonl").c_str(), dir.file("link.jsonl").c_str()), 0);
    ASSERT_EQ(::symlink(dir.file("real").c_str(), dir.file("linked").c_str()), 0);
    // Depth 2 would reach linked/x.jsonl, so its absence shows that the linked folder is not
    // entered.
    EXPECT_EQ(found(2, true, 2000), (std::vector<std::string> { "new.jsonl", "real/x.jsonl" }));
}

TEST_F(WorkLogFilesWalk, UnreadableOrMissingFoldersGiveNothing)
{
    write("p/a.jsonl");
    write("q/b.jsonl");
    ASSERT_EQ(::chmod(dir.file("p").c_str(), 0), 0);
    bool root = ::geteuid() == 0; // root reads every folder anyway
    EXPECT_EQ(found(2),
        root ? (std::vector<std::string> { "p/a.jsonl", "q/b.jsonl" }) : (std::vector<std::string> { "q/b.jsonl" }));
    WorkLogFiles::WalkRule rule;
    // Accepts any name, so an empty result comes from the root and not from the filter.
    rule.wanted = [](std::string_view) { return true; };
    EXPECT_TRUE(WorkLogFiles::walk(dir.file("missing"), rule, 0).empty());
    EXPECT_TRUE(WorkLogFiles::walk(dir.file("q/b.jsonl"), rule, 0).empty());
}

}
