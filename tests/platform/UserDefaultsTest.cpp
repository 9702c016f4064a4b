/*
 * Pins down how UserDefaults reads, writes and protects its JSON file: typed reads, change
 * signals, revisions, corrupt input, reads from another thread and files reached through symbolic
 * links. The tests use real files in a temporary folder, either written beforehand to set the
 * starting state or read afterwards to see the result. Persistence is checked by opening another
 * store on the same path. The link tests are table driven, with each row describing the links to
 * make before the store is opened.
 */
#include "platform/UserDefaults.h"

#include "support/TempDir.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <thread>
#include <unistd.h>

using testsupport::TempDir;

TEST(UserDefaults, TypedReadsKeepTypes)
{
    TempDir dir;
    dir.write("d.json", R"({"b": true, "n": 2, "f": 0.5, "s": "x", "l": ["a", 3, "b"], "sb": "true"})");
    UserDefaults d(dir.file("d.json"));
    EXPECT_EQ(d.boolean("b"), true);
    EXPECT_EQ(d.number("n"), 2.0);
    EXPECT_EQ(d.number("f"), 0.5);
    EXPECT_EQ(d.string("s"), "x");
    // The 3 in the middle is dropped, and the strings around it keep their order; one foreign
    // element does not make the whole list read as absent.
    EXPECT_EQ(d.strings("l"), (std::vector<std::string> { "a", "b" }));
    // Another type reads as absent, so the caller's default applies.
    EXPECT_FALSE(d.boolean("sb"));
    EXPECT_FALSE(d.number("s"));
    EXPECT_FALSE(d.strings("s"));
    EXPECT_FALSE(d.boolean("missing"));
}

TEST(UserDefaults, WritesPersistAndSignalOncePerWrite)
{
    TempDir dir;
    {
        UserDefaults d(dir.file("cfg/d.json"));
        QSignalSpy spy(&d, &UserDefaults::changed);
        d.setBool("a.b", true);
        d.setString("s", "中文");
        d.remove("s");
        ASSERT_EQ(spy.count(), 3);
        EXPECT_EQ(spy.at(0).at(0).toString(), "a.b");
    }
    UserDefaults again(dir.file("cfg/d.json"));
    EXPECT_EQ(again.boolean("a.b"), true);
    EXPECT_FALSE(again.contains("s"));
}

// What is kept from a store is keyed on its revision: every kind of write moves it before returning, and
// a store made later at the same address never gives an earlier store's number.
TEST(UserDefaults, RevisionMovesWithEveryWriteAndIsNeverShared)
{
    TempDir dir;
    const std::function<void(UserDefaults&)> writes[] = {
        [](UserDefaults& d) { d.setBool("b", true); },
        [](UserDefaults& d) { d.setNumber("n", 2); },
        [](UserDefaults& d) { d.remove("n"); },
        [](UserDefaults& d) { d.setValues({ { "s", "x" } }, { "b" }); },
        [](UserDefaults& d) {
            // The write happens on another thread, and join makes sure it has returned before the
            // revision is read.
            std::thread writer([&d] { d.setString("s", "y"); });
            writer.join();
        },
    };
    std::set<std::uint64_t> seen;
    // The optional lets reset and emplace build the second store in the same storage, which gives
    // it the first one's address.
    std::optional<UserDefaults> d(std::in_place, dir.file("d.json"));
    seen.insert(d->revision());
    for (const auto& write : writes) {
        write(*d);
        // insert reports false for a number already in the set, so this fails both when a write
        // leaves the revision alone and when it returns to an older one.
        EXPECT_TRUE(seen.insert(d->revision()).second);
    }
    const std::uint64_t last = d->revision();
    d.reset();
    d.emplace(dir.file("d.json"));
    EXPECT_TRUE(seen.insert(d->revision()).second) << "a new store at the old one's place";
    EXPECT_NE(d->revision(), last);
}

TEST(UserDefaults, CorruptFileIsKeptAsideNotOverwritten)
{
    TempDir dir;
    dir.write("d.json", "{not json");
    UserDefaults d(dir.file("d.json"));
    EXPECT_FALSE(d.contains("anything"));
    // A write after the failed load must leave the copy set aside as it was, with its original
    // bytes.
    d.setBool("x", true);
    int aside = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        if (e.path().filename().string().rfind("d.json.unreadable-", 0) == 0) {
            ++aside;
            EXPECT_EQ(testsupport::readFile(e.path()), "{not json");
        }
    }
    EXPECT_EQ(aside, 1);
}

TEST(UserDefaults, ArrayAtTopLevelIsCorrupt)
{
    TempDir dir;
    dir.write("d.json", "[1,2]");
    UserDefaults d(dir.file("d.json"));
    EXPECT_TRUE(d.keys().empty());
    // Opening the store is enough to move the file away, and nothing has been written since, so no
    // d.json may be there.
    EXPECT_FALSE(std::filesystem::exists(dir.file("d.json")));
}

TEST(UserDefaults, WorkerReadsWhileMainThreadWrites)
{
    TempDir dir;
    UserDefaults d(dir.file("d.json"));
    // Stored before the reader starts, because the reader counts an absent value as bad.
    d.setNumber("n", 0);
    std::atomic<bool> stop = false;
    std::atomic<int> bad = 0;
    std::thread reader([&] {
        while (!stop) {
            auto v = d.number("n");
            if (!v || *v < 0)
                ++bad;
        }
    });
    // The values run from 0 to 199, so an absent or negative read on the other thread can only
    // mean that it saw a write half done.
    for (int i = 0; i < 200; ++i)
        d.setNumber("n", i);
    stop = true;
    reader.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(d.number("n"), 199.0);
}

// Settings kept in a dotfiles folder and linked into place: the first save renamed a plain file over the
// link, so the dotfiles copy silently stopped changing.
struct LinkedDefaults {
    const char* name;
    // Link name → what it says, made in order; a target starting with "/" is taken inside the test's folder.
    std::vector<std::pair<std::string, std::string>> links;
};

class UserDefaultsLinked : public testing::TestWithParam<LinkedDefaults> { };

TEST_P(UserDefaultsLinked, SavesWriteThroughTheLink)
{
    TempDir dir;
    dir.write("dotfiles/defaults.json", R"({"kept": 1})");
    std::filesystem::create_directories(dir.file("cfg"));
    for (const auto& [name, target] : GetParam().links) {
        // "/dotfiles/defaults.json" becomes an absolute path inside the temporary folder, while
        // "../dotfiles/defaults.json" goes into the link unchanged and is resolved from cfg, where
        // the link lies.
        const std::string says = target.starts_with('/') ? dir.file(target.substr(1)) : target;
        ASSERT_EQ(::symlink(says.c_str(), dir.file(name).c_str()), 0) << name;
    }

    UserDefaults d(dir.file("cfg/d.json"));
    EXPECT_EQ(d.number("kept"), 1.0);
    d.setBool("saved", true);

    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("cfg/d.json")));
    // If the file cannot be read, the text "null" is parsed instead, so the comparison below fails
    // cleanly where parsing empty text would throw.
    auto stored = nlohmann::json::parse(testsupport::readFile(dir.file("dotfiles/defaults.json")).value_or("null"));
    // The key that was there before has to survive next to the new one, in the file at the end of
    // the links.
    EXPECT_EQ(stored, nlohmann::json::parse(R"({"kept": 1, "saved": true})"));
    UserDefaults again(dir.file("cfg/d.json"));
    EXPECT_EQ(again.boolean("saved"), true);
}

INSTANTIATE_TEST_SUITE_P(Links, UserDefaultsLinked,
    testing::Values(LinkedDefaults { "Relative", { { "cfg/d.json", "../dotfiles/defaults.json" } } },
        LinkedDefaults { "Absolute", { { "cfg/d.json", "/dotfiles/defaults.json" } } },
        LinkedDefaults { "ThroughTwoLinks",
            { { "cfg/middle.json", "../dotfiles/defaults.json" }, { "cfg/d.json", "middle.json" } } }),
    [](const testing::TestParamInfo<LinkedDefaults>& info) { return std::string(info.param.name); });
