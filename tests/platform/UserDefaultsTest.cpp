#include "platform/UserDefaults.h"

#include "support/TempDir.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <thread>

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

TEST(UserDefaults, CorruptFileIsKeptAsideNotOverwritten)
{
    TempDir dir;
    dir.write("d.json", "{not json");
    UserDefaults d(dir.file("d.json"));
    EXPECT_FALSE(d.contains("anything"));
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
    EXPECT_FALSE(std::filesystem::exists(dir.file("d.json")));
}

TEST(UserDefaults, WorkerReadsWhileMainThreadWrites)
{
    TempDir dir;
    UserDefaults d(dir.file("d.json"));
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
    for (int i = 0; i < 200; ++i)
        d.setNumber("n", i);
    stop = true;
    reader.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(d.number("n"), 199.0);
}
