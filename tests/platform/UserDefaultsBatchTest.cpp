/*
 * Exercises the parts of UserDefaults that go beyond single typed writes: batched setValues, the
 * text form of stored JSON values, a corrupt file met again within one second, and two threads
 * writing at once. Each test works on a d.json in its own temporary folder. Where persistence
 * matters, a second UserDefaults is opened on the same path while the first still lives, so it can
 * see only what has already reached the disk.
 */
#include "platform/UserDefaults.h"
#include "support/TempDir.h"

#include <QDateTime>
#include <QSignalSpy>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <ostream>
#include <thread>

using nlohmann::json;
using testsupport::TempDir;

namespace {

TEST(UserDefaultsBatch, SetValuesWritesAndRemovesTogether)
{
    TempDir dir;
    UserDefaults d(dir.file("d.json"));
    d.setString("gone", "x");
    QSignalSpy spy(&d, &UserDefaults::changed);
    // Two writes and two removals make four signals, so removing a key that was never stored is
    // signalled like any other removal.
    d.setValues({ { "a", true }, { "b", "text" } }, { "gone", "never-there" });
    EXPECT_EQ(spy.count(), 4);
    UserDefaults again(dir.file("d.json"));
    EXPECT_EQ(again.boolean("a"), true);
    EXPECT_EQ(again.string("b"), "text");
    EXPECT_FALSE(again.contains("gone"));
}

struct TextCase {
    const char* name;
    json stored;
    std::optional<std::string> expected;
};

void PrintTo(const TextCase& c, std::ostream* os)
{
    *os << c.name;
}

class UserDefaultsText : public testing::TestWithParam<TextCase> { };

TEST_P(UserDefaultsText, WritesTheStoredValueAsText)
{
    TempDir dir;
    UserDefaults d(dir.file("d.json"));
    // A discarded JSON value marks the case where nothing is stored, and text must then answer
    // nullopt, not an empty string.
    if (!GetParam().stored.is_discarded())
        d.setValue("k", GetParam().stored);
    EXPECT_EQ(d.text("k"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, UserDefaultsText,
    testing::Values(TextCase { "absent", json(json::value_t::discarded), std::nullopt },
        TextCase { "string_as_is", "a|b", "a|b" }, TextCase { "empty_string", "", "" },
        TextCase { "bool_true", true, "true" }, TextCase { "bool_false", false, "false" },
        TextCase { "integer", 42, "42" }, TextCase { "whole_double", 160.0, "160.0" },
        TextCase { "fraction", 12.5, "12.5" }, TextCase { "shortest_round_trip", 0.1, "0.1" },
        TextCase { "list", json::array({ "a", 1 }), R"(["a",1])" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UserDefaultsBatch, SecondCorruptFileInOneSecondKeepsTheFirstAside)
{
    TempDir dir;
    // Stamps for this second and the next, so the test holds across a second boundary.
    QDateTime now = QDateTime::currentDateTime();
    for (const QDateTime& t : { now, now.addSecs(1) })
        dir.write("d.json.unreadable-" + t.toString("yyyyMMdd-HHmmss").toStdString(), "earlier");
    // Both likely names for the copy are now taken, so the broken file has to get a third one: two
    // files still read "earlier" and one holds the broken text.
    dir.write("d.json", "{broken");
    UserDefaults d(dir.file("d.json"));
    int earlier = 0;
    int broken = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        auto content = testsupport::readFile(e.path());
        earlier += content == "earlier";
        broken += content == "{broken";
    }
    EXPECT_EQ(earlier, 2);
    EXPECT_EQ(broken, 1);
    EXPECT_FALSE(d.isReadOnly());
}

TEST(UserDefaultsBatch, ConcurrentWritersLeaveTheLatestStateOnDisk)
{
    TempDir dir;
    UserDefaults d(dir.file("d.json"));
    auto writer = [&](const std::string& prefix) {
        for (int i = 0; i < 150; ++i)
            d.setNumber(prefix + std::to_string(i), i);
    };
    std::thread a(writer, "a");
    std::thread b(writer, "b");
    a.join();
    b.join();
    UserDefaults again(dir.file("d.json"));
    EXPECT_EQ(again.keys(), d.keys());
    // Two writers with 150 keys each, kept apart by the prefixes a and b, make 300 distinct keys,
    // so a lost write shows as a smaller count.
    EXPECT_EQ(again.keys().size(), 300u);
}

}
