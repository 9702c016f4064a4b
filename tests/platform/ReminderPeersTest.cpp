#include "ReminderTestSupport.h"
#include "support/Tools.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace remindertest;
using testsupport::runTool;
using testsupport::ToolRun;

namespace {

// 2024-03-15 09:30:00 UTC.
constexpr double march15 = 1710495000;

nlohmann::json bySummary(const nlohmann::json& list, const std::string& summary)
{
    for (const auto& item : list) {
        if (item.value("summary", "") == summary)
            return item;
    }
    return nullptr;
}

}

class ReminderPeers : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!testsupport::hasProgram("todoman"))
            GTEST_SKIP() << "todoman is not installed (scripts/setup-deps.sh installs it)";
    }

    ZonePin zone { "Europe/Berlin" };
    double clock = march15;
    VdirFolder vdir { true, VdirReminderStore::Options { [this] { return clock; } } };
};

TEST_F(ReminderPeers, TodomanListsWhatWeWrite)
{
    Todoman todoman(vdir);
    auto list = *vdir.store->defaultCalendarForNewReminders();
    ReminderRef open = vdir.store->newReminder();
    open->setCalendar(list);
    open->setTitle("call the bank");
    open->setPriority(5);
    open->setDueDateComponents(DueDateComponents { 2024, 3, 20, 9, 0, 0 });
    ASSERT_EQ(vdir.store->saveReminder(*open, ReminderCommit::Later), ReminderWriteResult::Written);
    ReminderRef done = vdir.store->newReminder();
    done->setCalendar(list);
    done->setTitle("file taxes");
    done->setPriority(1);
    done->setCompleted(true, march15 - 3600);
    ASSERT_EQ(vdir.store->saveReminder(*done, ReminderCommit::Later), ReminderWriteResult::Written);
    vdir.store->commit();

    nlohmann::json items = todoman.list();
    ASSERT_TRUE(items.is_array()) << items;
    nlohmann::json first = bySummary(items, "call the bank");
    ASSERT_TRUE(first.is_object()) << items;
    EXPECT_EQ(first["priority"], 5);
    EXPECT_EQ(first["due"], 1710921600) << "2024-03-20 09:00 in Berlin";
    EXPECT_EQ(first["completed"], false);
    nlohmann::json second = bySummary(items, "file taxes");
    ASSERT_TRUE(second.is_object()) << items;
    EXPECT_EQ(second["priority"], 1);
    EXPECT_EQ(second["completed"], true);
    EXPECT_EQ(second["completed_at"], march15 - 3600);
}

TEST_F(ReminderPeers, WeReadWhatTodomanWrites)
{
    Todoman todoman(vdir);
    ASSERT_EQ(
        todoman.run({ "new", "--priority", "high", "--due", "2024-03-21 10:30", "-l", "reminders", "from todoman" })
            .exitCode,
        0);
    ASSERT_EQ(todoman.run({ "new", "-l", "reminders", "second one" }).exitCode, 0);

    auto reminders = vdir.fetch();
    ASSERT_TRUE(reminders);
    ASSERT_EQ(reminders->size(), 2u);
    ReminderRef high;
    for (const ReminderRef& reminder : *reminders) {
        if (reminder->title() == "from todoman")
            high = reminder;
    }
    ASSERT_TRUE(high);
    EXPECT_EQ(high->priority(), 4);
    EXPECT_EQ(high->dueDateComponents(), (DueDateComponents { 2024, 3, 21, 10, 30, 0 }));
    EXPECT_FALSE(high->isCompleted());

    nlohmann::json items = todoman.list();
    int highID = bySummary(items, "from todoman").value("id", -1);
    int otherID = bySummary(items, "second one").value("id", -1);
    ASSERT_GT(highID, 0);
    ASSERT_EQ(todoman.run({ "done", std::to_string(highID) }).exitCode, 0);
    ASSERT_EQ(todoman.run({ "delete", "--yes", std::to_string(otherID) }).exitCode, 0);

    reminders = vdir.fetch();
    ASSERT_TRUE(reminders);
    ASSERT_EQ(reminders->size(), 1u);
    EXPECT_EQ((*reminders)[0]->title(), "from todoman");
    EXPECT_TRUE((*reminders)[0]->isCompleted());
    EXPECT_TRUE((*reminders)[0]->completionDate());

    // And our edit of their file reads back in todoman.
    (*reminders)[0]->setTitle("renamed by us");
    ASSERT_EQ(vdir.store->saveReminder(*(*reminders)[0], ReminderCommit::Now), ReminderWriteResult::Written);
    EXPECT_TRUE(bySummary(todoman.list(), "renamed by us").is_object());
}

// Two vdirs synced with one CalDAV calendar: ours and a second one that stands for another device.
class ReminderServerSync : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!testsupport::hasProgram("vdirsyncer") || !testsupport::hasProgram("radicale"))
            GTEST_SKIP() << "vdirsyncer or radicale is not installed (scripts/setup-deps.sh installs them)";
        ASSERT_TRUE(server.started());
        std::string url = server.addTodoCalendar("user", "reminders");
        std::filesystem::create_directories(vdir.home.file("other"));
        std::string config = "[general]\nstatus_path = \"" + vdir.home.file("status") + "/\"\n";
        for (const auto& [pair, folder] :
            { std::pair<std::string, std::string> { "ours", vdir.folder }, { "other", vdir.home.file("other") } }) {
            config += "[pair " + pair + "]\na = \"" + pair + "_local\"\nb = \"" + pair
                + "_remote\"\ncollections = null\n"
                  "[storage "
                + pair + "_local]\ntype = \"filesystem\"\npath = \"" + folder
                + "/\"\nfileext = \".ics\"\n"
                  "[storage "
                + pair + "_remote]\ntype = \"caldav\"\nurl = \"" + url + "\"\nusername = \"user\"\npassword = \"x\"\n";
        }
        vdir.home.write("vdirsyncer.conf", config);
        ASSERT_EQ(vdirsyncer({ "discover" }).exitCode, 0);
    }

    ToolRun vdirsyncer(std::vector<std::string> arguments) const
    {
        arguments.insert(arguments.begin(), "vdirsyncer");
        return runTool(arguments, { { "VDIRSYNCER_CONFIG", vdir.home.file("vdirsyncer.conf") } });
    }

    ZonePin zone { "Europe/Berlin" };
    double clock = march15;
    VdirFolder vdir { true, VdirReminderStore::Options { [this] { return clock; } } };
    testsupport::RadicaleServer server;
};

TEST_F(ReminderServerSync, OurItemReachesTheServerAndTheirEditComesBack)
{
    ReminderRef reminder = vdir.store->newReminder();
    reminder->setCalendar(*vdir.store->defaultCalendarForNewReminders());
    reminder->setTitle("synced");
    ASSERT_EQ(vdir.store->saveReminder(*reminder, ReminderCommit::Now), ReminderWriteResult::Written);
    const std::string uid = reminder->calendarItemIdentifier();

    ASSERT_EQ(vdirsyncer({ "sync", "ours" }).exitCode, 0);
    ASSERT_EQ(vdirsyncer({ "sync", "other" }).exitCode, 0);
    std::string otherFile;
    for (const auto& entry : std::filesystem::directory_iterator(vdir.home.file("other")))
        otherFile = entry.path().string();
    ASSERT_FALSE(otherFile.empty()) << "the item reached the server and the other device";
    std::string bytes = testsupport::readFile(otherFile).value_or("");
    ASSERT_NE(bytes.find("UID:" + uid), std::string::npos);

    // The other device edits it; the edit travels through the server back to us.
    std::size_t at = bytes.find("SUMMARY:synced");
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, 14, "SUMMARY:edited elsewhere");
    {
        testsupport::TempDir scratch;
        scratch.write("item", bytes);
        std::filesystem::rename(scratch.file("item"), otherFile);
    }
    ASSERT_EQ(vdirsyncer({ "sync", "other" }).exitCode, 0);
    ASSERT_EQ(vdirsyncer({ "sync", "ours" }).exitCode, 0);

    ReminderRef back = vdir.fetchOne(uid);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->title(), "edited elsewhere");
}
