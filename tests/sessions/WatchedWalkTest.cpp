#include "sessions/WatchedWalk.h"

#include "support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

using testsupport::TempDir;
namespace fs = std::filesystem;

namespace {

WorkLogFiles::WalkRule jsonlRule()
{
    WorkLogFiles::WalkRule rule;
    rule.maxDepth = WorkLogFiles::WalkRule::anyDepth;
    rule.skipSubagents = false;
    rule.wanted = [](std::string_view name) { return name.ends_with(".jsonl"); };
    return rule;
}

// What a listing says of each file, so that a stale size or time shows as a difference.
std::vector<std::string> described(std::vector<WorkLogFiles::LogFile> files)
{
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    std::vector<std::string> out;
    for (const auto& f : files)
        out.push_back(f.path + " " + std::to_string(f.size) + " " + std::to_string(f.updated) + " "
            + std::to_string(f.inode));
    return out;
}

void append(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::app) << text;
}

void setTime(const std::string& path, double seconds)
{
    timeval times[2] = { { static_cast<time_t>(seconds), 0 }, { static_cast<time_t>(seconds), 0 } };
    ASSERT_EQ(::utimes(path.c_str(), times), 0);
}

struct Change {
    const char* name;
    std::function<void(TempDir&)> apply;
    bool walksWhole; // the change cannot be told by the reports alone
};

class WatchedWalkChanges : public testing::TestWithParam<Change> { };

// After each change the kept listing must equal a fresh walk, attribute for attribute.
TEST_P(WatchedWalkChanges, ListingMatchesAFreshWalk)
{
    TempDir dir;
    dir.write("p1/a.jsonl", "{}\n");
    dir.write("p1/b.jsonl", "{}\n{}\n");
    dir.write("p2/deep/c.jsonl", "x");
    dir.write("p2/notes.txt", "x");
    dir.write("p2/subagents/s.jsonl", "x");
    auto rule = jsonlRule();
    WorkLogFiles::WatchedWalk watched;
    ASSERT_EQ(described(watched.files(dir.path(), rule, 0)), described(WorkLogFiles::walk(dir.path(), rule, 0)));
    ASSERT_EQ(watched.wholeWalks(), 1u);

    GetParam().apply(dir);
    EXPECT_EQ(described(watched.files(dir.path(), rule, 0)), described(WorkLogFiles::walk(dir.path(), rule, 0)));
    EXPECT_EQ(watched.wholeWalks(), GetParam().walksWhole ? 2u : 1u);
    // And once more with nothing changed in between.
    EXPECT_EQ(described(watched.files(dir.path(), rule, 0)), described(WorkLogFiles::walk(dir.path(), rule, 0)));
    EXPECT_EQ(watched.wholeWalks(), GetParam().walksWhole ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Changes, WatchedWalkChanges,
    testing::Values(Change { "nothing", [](TempDir&) {}, false },
        Change { "append", [](TempDir& d) { append(d.file("p1/a.jsonl"), "{\"more\":1}\n"); }, false },
        Change { "appendDeep", [](TempDir& d) { append(d.file("p2/deep/c.jsonl"), "yy"); }, false },
        Change { "appendInSubagents", [](TempDir& d) { append(d.file("p2/subagents/s.jsonl"), "yy"); }, false },
        Change { "truncate", [](TempDir& d) { fs::resize_file(d.file("p1/b.jsonl"), 0); }, false },
        Change { "touch", [](TempDir& d) { setTime(d.file("p1/a.jsonl"), 1'000'000); }, false },
        Change { "newFile", [](TempDir& d) { d.write("p1/new.jsonl", "{}"); }, false },
        Change { "unwantedFile", [](TempDir& d) { d.write("p1/new.json", "{}"); }, false },
        Change { "hiddenFile", [](TempDir& d) { d.write("p1/.hidden.jsonl", "{}"); }, false },
        Change { "removeFile", [](TempDir& d) { fs::remove(d.file("p1/a.jsonl")); }, false },
        Change { "renameFile", [](TempDir& d) { fs::rename(d.file("p1/a.jsonl"), d.file("p1/z.jsonl")); }, false },
        Change { "renameAway", [](TempDir& d) { fs::rename(d.file("p1/a.jsonl"), d.file("p1/a.old")); }, false },
        Change { "replaceByRename",
            [](TempDir& d) {
                d.write("p1/tmp", "replaced\n");
                fs::rename(d.file("p1/tmp"), d.file("p1/b.jsonl"));
            },
            false },
        Change { "replaceByLink",
            [](TempDir& d) {
                fs::remove(d.file("p1/a.jsonl"));
                fs::create_symlink(d.file("p1/b.jsonl"), d.file("p1/a.jsonl"));
            },
            false },
        Change { "replaceByFifo",
            [](TempDir& d) {
                fs::remove(d.file("p1/a.jsonl"));
                ASSERT_EQ(::mkfifo(d.file("p1/a.jsonl").c_str(), 0600), 0);
            },
            false },
        Change { "newFolder", [](TempDir& d) { d.write("p3/x/y.jsonl", "{}"); }, true },
        Change { "newHiddenFolder", [](TempDir& d) { d.write(".cache/y.jsonl", "{}"); }, false },
        Change { "removeFolder", [](TempDir& d) { fs::remove_all(d.file("p2/deep")); }, true },
        Change { "renameFolder", [](TempDir& d) { fs::rename(d.file("p2"), d.file("p9")); }, true },
        Change { "folderMovedInWithFiles",
            [](TempDir& d) {
                TempDir outside;
                outside.write("q/r.jsonl", "{}");
                fs::rename(outside.file("q"), d.file("q"));
            },
            true },
        Change { "rootReplaced",
            [](TempDir& d) {
                fs::rename(d.path(), d.path() + ".old");
                d.write("p1/only.jsonl", "{}");
                fs::remove_all(d.path() + ".old");
            },
            true }),
    [](const testing::TestParamInfo<Change>& info) { return std::string(info.param.name); });

TEST(WatchedWalk, TheCutOffIsAppliedOnEveryCall)
{
    TempDir dir;
    dir.write("old.jsonl", "x");
    dir.write("new.jsonl", "x");
    setTime(dir.file("old.jsonl"), 1'000);
    setTime(dir.file("new.jsonl"), 5'000);
    auto rule = jsonlRule();
    WorkLogFiles::WatchedWalk watched;
    EXPECT_EQ(watched.files(dir.path(), rule, 0).size(), 2u);
    // The window moves on without any file changing: the old file drops out, and comes back.
    EXPECT_EQ(watched.files(dir.path(), rule, 2'000).size(), 1u);
    EXPECT_EQ(watched.files(dir.path(), rule, 0).size(), 2u);
    EXPECT_EQ(watched.wholeWalks(), 1u);
}

TEST(WatchedWalk, AMissingRootListsNothingUntilItIsMade)
{
    TempDir dir;
    auto rule = jsonlRule();
    WorkLogFiles::WatchedWalk watched;
    EXPECT_TRUE(watched.files(dir.file("later"), rule, 0).empty());
    dir.write("later/a.jsonl", "x");
    EXPECT_EQ(watched.files(dir.file("later"), rule, 0).size(), 1u);
}

TEST(WatchedWalk, AnotherRootIsWalkedAfresh)
{
    TempDir one;
    TempDir two;
    one.write("a.jsonl", "x");
    two.write("b.jsonl", "x");
    two.write("c.jsonl", "x");
    auto rule = jsonlRule();
    WorkLogFiles::WatchedWalk watched;
    EXPECT_EQ(watched.files(one.path(), rule, 0).size(), 1u);
    EXPECT_EQ(watched.files(two.path(), rule, 0).size(), 2u);
}

}
