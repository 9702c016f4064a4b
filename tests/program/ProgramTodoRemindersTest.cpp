// The running program's to-do list kept in step with a reminders folder: a folder that is empty for a
// moment (a sync tool restoring it, a mount point between mounts) costs no to-do.

#include "foundation/L10n.h"
#include "program/ProgramFixture.h"
#include "widgets/todo/TodoStore.h"

#include <QString>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

void writeFile(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

// A to-do as todoman writes it.
std::string reminderFile(const std::string& uid, const std::string& title)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//todoman//EN\r\nBEGIN:VTODO\r\nUID:" + uid
        + "\r\nSUMMARY:" + title
        + "\r\nCREATED:20260101T080000Z\r\nLAST-MODIFIED:20260101T090000Z\r\nSTATUS:NEEDS-ACTION\r\n"
          "END:VTODO\r\nEND:VCALENDAR\r\n";
}

// The program with the to-do list in the island's body, synced with a reminders folder of three to-dos
// named in the user defaults, as an earlier run would have left it.
class ProgramTodoReminders : public ::testing::Test {
protected:
    void SetUp() override
    {
        writeFile(ProgramFixture::home() + "/share/Brightmoor/layout.json",
            R"({"version":2,"left":[],"right":[],"body":["todo","clock"],"sizes":{"todo":"large","clock":"large"},)"
            R"("cells":{"todo":[0,0],"clock":[4,0]}})");
        writeFile(ProgramFixture::configFolder() + "/defaults.json",
            R"({"layoutAddedWeChat":true,"layoutAddedMusic":true,"layoutAddedStickies":true,)"
            R"("tarnlight.reminders.folder":")"
                + folder + R"("})");
        writeFile(todoPath, R"({"items":[],"syncReminders":true,"knownReminderIDs":[]})");
        for (const char* uid : { "milk", "rent", "post" })
            writeFile(folder + "/" + uid + ".ics", reminderFile(uid, std::string("buy ") + uid));
        program = std::make_unique<ProgramFixture>();
        ASSERT_TRUE(program->openIsland());
    }

    static bool settledWith(std::size_t count)
    {
        const TodoStore& store = TodoStore::shared();
        return !store.syncing() && store.file().items.size() == count && store.syncStatus() != started();
    }

    static QString started() { return L(QStringLiteral("正在同步…")); }
    static QString couldNotRead() { return L(QStringLiteral("这次没读到提醒事项，本地待办没动，稍后再同步。")); }

    std::string folder = ProgramFixture::home() + "/reminders";
    std::string aside = ProgramFixture::home() + "/reminders-aside";
    std::string todoPath = ProgramFixture::home() + "/share/Brightmoor/widgets/todo.json";
    std::unique_ptr<ProgramFixture> program;
};

TEST_F(ProgramTodoReminders, FolderEmptiedForOneFetchAndRestoredKeepsEveryToDo)
{
    ASSERT_TRUE(ProgramFixture::turnUntil([] { return settledWith(3); })) << "the to-dos of the folder were imported";
    const TodoFile before = TodoStore::shared().file();
    for (const TodoItem& item : before.items)
        ASSERT_TRUE(item.reminderID) << item.title.toStdString();

    // Emptied as a sync tool does before it writes the files back.
    std::filesystem::create_directories(aside);
    for (const char* uid : { "milk", "rent", "post" })
        std::filesystem::rename(folder + "/" + uid + ".ics", aside + "/" + uid + ".ics");
    ASSERT_TRUE(ProgramFixture::turnUntil([] { return TodoStore::shared().syncStatus() == couldNotRead(); }))
        << "the change in the folder brought a fetch that found nothing";
    EXPECT_EQ(TodoStore::shared().file(), before);
    for (const char* uid : { "milk", "rent", "post" })
        EXPECT_NE(readFile(todoPath).find(uid), std::string::npos) << uid;

    for (const char* uid : { "milk", "rent", "post" })
        std::filesystem::rename(aside + "/" + uid + ".ics", folder + "/" + uid + ".ics");
    ASSERT_TRUE(ProgramFixture::turnUntil([] {
        return settledWith(3) && TodoStore::shared().syncStatus() != couldNotRead();
    })) << "the restored folder was read";
    EXPECT_EQ(TodoStore::shared().file(), before) << "the same three to-dos, still linked";
    // Well past the wait for a confirming fetch: nothing goes later either.
    ProgramFixture::turn(static_cast<int>(TodoStore::confirmDelay * 1000) + 1500);
    EXPECT_EQ(TodoStore::shared().file(), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 3)
        << "no reminder made twice";
}

}
