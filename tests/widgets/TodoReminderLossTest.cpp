// The to-do list over a real reminders folder, when the folder's files go missing or cannot be read:
// a to-do goes only when its reminder is truly gone, and comes back with it.

#include "TodoFixture.h"
#include "platform/ReminderTestSupport.h"
#include "platform/reminders/VdirScanner.h"

#include <QDateTime>
#include <QTimeZone>
#include <filesystem>
#include <sys/stat.h>

namespace {

using namespace remindertest;

const QString couldNotRead = QStringLiteral("这次没读到提醒事项，本地待办没动，稍后再同步。");
const QString synced = QStringLiteral("已同步 · 11:00");

double berlin(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone("Europe/Berlin")).toMSecsSinceEpoch() / 1000.0;
}

// A reminder file as another program writes it, last changed the day before the test's clock.
std::string reminderFile(const std::string& uid, const std::string& title)
{
    return todoFile("UID:" + uid + "\nSUMMARY:" + title
        + "\nCREATED:20260309T080000Z\nLAST-MODIFIED:20260309T090000Z\nSTATUS:NEEDS-ACTION");
}

class TodoReminderLoss : public TodoFixture {
protected:
    // Sync switched on over the folder, the first merge done.
    TodoStore& connect()
    {
        // From no to-do file at all.
        store.reset();
        std::filesystem::remove_all(folder);
        WidgetStore::resetGuards();
        TodoStore::Environment env = environment();
        env.makeEventStore = [this]() -> std::shared_ptr<ReminderStore> {
            return std::make_shared<VdirReminderStore>(
                vdir.defaults, VdirReminderStore::Options { [this] { return now; } });
        };
        store = std::make_unique<TodoStore>(env);
        store->setSync(true);
        EXPECT_TRUE(spinUntil([&] { return !store->syncing(); }));
        return *store;
    }

    void syncNow()
    {
        store->sync();
        EXPECT_TRUE(spinUntil([&] { return !store->syncing(); }));
    }

    // Runs the sync waiting for the time given, as the running program's timer would.
    void waitAndSync(double seconds)
    {
        advance(seconds);
        EXPECT_TRUE(spinUntil([&] { return !store->syncing(); }));
    }

    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const auto& entry : std::filesystem::directory_iterator(vdir.folder))
            out.push_back(entry.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    void moveAllAway()
    {
        std::filesystem::create_directories(aside);
        for (const std::string& name : names())
            std::filesystem::rename(vdir.path(name), aside + "/" + name);
    }

    void moveAllBack()
    {
        for (const auto& entry : std::filesystem::directory_iterator(aside))
            std::filesystem::rename(entry.path(), vdir.path(entry.path().filename().string()));
    }

    std::vector<QString> known() const
    {
        std::vector<QString> ids = store->file().knownReminderIDs;
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    VdirFolder vdir { true, VdirReminderStore::Options { [this] { return now; } } };
    // Where the files go while they are away.
    std::string aside = vdir.home.file("aside");
};

TEST_F(TodoReminderLoss, FolderEmptiedForAFetchKeepsEveryToDo)
{
    struct Case {
        const char* name;
        std::function<void()> away;
        std::function<void()> back;
    };
    const Case cases[] = {
        { "all files moved away and back", [this] { moveAllAway(); }, [this] { moveAllBack(); } },
        { "folder replaced by an empty one (a mount point without its mount)",
            [this] {
                std::filesystem::rename(vdir.folder, aside);
                std::filesystem::create_directory(vdir.folder);
            },
            [this] {
                std::filesystem::remove(vdir.folder);
                std::filesystem::rename(aside, vdir.folder);
            } },
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(vdir.folder);
        std::filesystem::remove_all(aside);
        std::filesystem::create_directories(vdir.folder);
        for (const char* uid : { "one", "two", "three" })
            vdir.write(std::string(uid) + ".ics", reminderFile(uid, uid));
        TodoStore& s = connect();
        ASSERT_EQ(s.file().items.size(), 3u) << c.name;
        const TodoFile before = s.file();
        const nlohmann::json saved = readFile();

        c.away();
        syncNow();
        EXPECT_EQ(s.file(), before) << c.name;
        EXPECT_EQ(readFile(), saved) << c.name;
        EXPECT_EQ(s.syncStatus(), couldNotRead) << c.name;
        EXPECT_TRUE(names().empty()) << c.name << ": nothing was pushed into the empty folder";

        c.back();
        syncNow();
        EXPECT_EQ(s.file(), before) << c.name;
        EXPECT_EQ(s.syncStatus(), synced) << c.name;
        EXPECT_EQ(names(), (std::vector<std::string> { "one.ics", "three.ics", "two.ics" })) << c.name;
    }
}

TEST_F(TodoReminderLoss, ToDosWhoseFilesStayAwayGoAndComeBackWithThem)
{
    vdir.write("one.ics", reminderFile("one", "first"));
    vdir.write("two.ics", reminderFile("two", "second"));
    TodoStore& s = connect();
    ASSERT_EQ(s.file().items.size(), 2u);

    moveAllAway();
    syncNow();
    ASSERT_EQ(s.file().items.size(), 2u);
    // The fetch that confirms the loss comes by itself.
    waitAndSync(TodoStore::confirmDelay);
    EXPECT_TRUE(s.file().items.empty());
    EXPECT_TRUE(s.file().knownReminderIDs.empty()) << "no longer linked, so they can come back";

    moveAllBack();
    syncNow();
    ASSERT_EQ(s.file().items.size(), 2u);
    EXPECT_TRUE(byTitle(QStringLiteral("first")) && byTitle(QStringLiteral("second")));
    EXPECT_EQ(byTitle(QStringLiteral("first"))->reminderID, QStringLiteral("one"));
    EXPECT_EQ(known(), (std::vector<QString> { "one", "two" }));
    EXPECT_EQ(names().size(), 2u);
}

TEST_F(TodoReminderLoss, TheOnlyReminderDeletedGoesAfterTheConfirmingFetch)
{
    vdir.write("only.ics", reminderFile("only", "only one"));
    TodoStore& s = connect();
    ASSERT_EQ(s.file().items.size(), 1u);

    // As todoman deletes: the file removed.
    std::filesystem::remove(vdir.path("only.ics"));
    syncNow();
    ASSERT_EQ(s.file().items.size(), 1u) << "one fetch is not proof";
    EXPECT_EQ(s.syncStatus(), couldNotRead);
    waitAndSync(TodoStore::confirmDelay);
    EXPECT_TRUE(s.file().items.empty());
    EXPECT_TRUE(s.file().knownReminderIDs.empty());
    EXPECT_EQ(s.syncStatus(), synced);

    // One of several deleted goes at the first fetch: the others show the folder is there.
    vdir.write("a.ics", reminderFile("a", "a"));
    vdir.write("b.ics", reminderFile("b", "b"));
    syncNow();
    ASSERT_EQ(s.file().items.size(), 2u);
    std::filesystem::remove(vdir.path("a.ics"));
    syncNow();
    ASSERT_EQ(s.file().items.size(), 1u);
    EXPECT_EQ(s.file().items[0].title, QStringLiteral("b"));
    EXPECT_EQ(known(), std::vector<QString> { "b" });
}

TEST_F(TodoReminderLoss, UnreadableFileKeepsItsToDoUntilItReadsAgain)
{
    const std::string whole = reminderFile("kept-uid", "kept");
    struct Case {
        const char* name;
        std::function<void(const VdirFolder& vdir, const std::string& name)> breakIt;
    };
    const Case cases[] = {
        { "empty", [](const VdirFolder& v, const std::string& name) { v.write(name, ""); } },
        { "cut short in the title",
            [&](const VdirFolder& v, const std::string& name) {
                v.write(name, whole.substr(0, whole.find("SUMMARY:") + 10));
            } },
        { "cut short before its end",
            [&](const VdirFolder& v, const std::string& name) {
                v.write(name, whole.substr(0, whole.find("END:VTODO")));
            } },
        { "garbage",
            [](const VdirFolder& v, const std::string& name) {
                v.write(name, std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
            } },
        { "over the cap",
            [](const VdirFolder& v, const std::string& name) {
                v.write(name,
                    todoFile("UID:kept-uid\nSUMMARY:kept\nDESCRIPTION:" + std::string(VdirScanner::maxItemBytes, 'x')));
            } },
        { "a FIFO",
            [](const VdirFolder& v, const std::string& name) {
                std::filesystem::remove(v.path(name));
                ASSERT_EQ(::mkfifo(v.path(name).c_str(), 0600), 0);
            } },
        { "a folder",
            [](const VdirFolder& v, const std::string& name) {
                std::filesystem::remove(v.path(name));
                std::filesystem::create_directory(v.path(name));
            } },
    };
    for (bool alone : { true, false }) {
        for (const Case& c : cases) {
            const std::string label = std::string(c.name) + (alone ? ", alone" : ", beside another");
            std::filesystem::remove_all(vdir.folder);
            std::filesystem::create_directories(vdir.folder);
            vdir.write("kept-uid.ics", whole);
            if (!alone)
                vdir.write("other.ics", reminderFile("other", "other"));
            TodoStore& s = connect();
            ASSERT_EQ(s.file().items.size(), alone ? 1u : 2u) << label;
            const TodoFile before = s.file();

            c.breakIt(vdir, "kept-uid.ics");
            syncNow();
            EXPECT_EQ(s.file(), before) << label;
            EXPECT_EQ(s.syncStatus(), couldNotRead) << label;
            // The next fetch tries again, and still keeps it.
            syncNow();
            EXPECT_EQ(s.file(), before) << label;

            std::filesystem::remove_all(vdir.path("kept-uid.ics"));
            vdir.write("kept-uid.ics", whole);
            syncNow();
            EXPECT_EQ(s.file(), before) << label << ": the same one to-do, unchanged";
            EXPECT_EQ(s.syncStatus(), synced) << label;
            EXPECT_EQ(names().size(), alone ? 1u : 2u) << label << ": no second reminder made for it";
        }
    }
}

TEST_F(TodoReminderLoss, EveryTruncationKeepsTheToDoAsItWas)
{
    // A file named otherwise than its UID, as some clients write: known by what it held when last read.
    const std::string whole = reminderFile("their-uid", "call the bank");
    vdir.write("Bank call.ics", whole);
    vdir.write("other.ics", reminderFile("other", "other"));
    TodoStore& s = connect();
    ASSERT_EQ(s.file().items.size(), 2u);
    const TodoFile before = s.file();
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        vdir.write("Bank call.ics", whole.substr(0, cut));
        syncNow();
        ASSERT_EQ(s.file(), before) << "cut at " << cut << " of " << whole.size();
    }
    vdir.write("Bank call.ics", whole);
    syncNow();
    EXPECT_EQ(s.file(), before);
    EXPECT_EQ(s.syncStatus(), synced);
}

TEST_F(TodoReminderLoss, PushKeepsTheDueZoneAndRaisesTheSequence)
{
    // 09:00 in New York on 2026-03-12 (summer time there since the 8th) is 14:00 in Berlin.
    vdir.write("call.ics",
        todoFile("UID:call\nSUMMARY:call\nDUE;TZID=America/New_York:20260312T090000\nSEQUENCE:2\n"
                 "CREATED:20260309T080000Z\nLAST-MODIFIED:20260309T090000Z"));
    TodoStore& s = connect();
    ASSERT_EQ(s.file().items.size(), 1u);
    EXPECT_EQ(s.file().items[0].due, berlin(2026, 3, 12, 14, 0));
    const QString id = s.file().items[0].id;

    advance(10);
    s.edit(id, [](TodoItem& item) { item.title = QStringLiteral("call back"); });
    waitAndSync(TodoStore::syncDelay);
    std::string bytes = vdir.read("call.ics").value_or("");
    EXPECT_NE(bytes.find("DUE;TZID=America/New_York:20260312T090000\r\n"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("SEQUENCE:3\r\n"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("SUMMARY:call back\r\n"), std::string::npos) << bytes;
    syncNow();
    ASSERT_EQ(s.file().items.size(), 1u);
    EXPECT_EQ(s.file().items[0].title, QStringLiteral("call back"));
    EXPECT_EQ(s.file().items[0].due, berlin(2026, 3, 12, 14, 0));

    // A new due: 10:00 in Berlin on the 13th is 05:00 in New York.
    advance(10);
    s.edit(id, [](TodoItem& item) { item.due = berlin(2026, 3, 13, 10, 0); });
    waitAndSync(TodoStore::syncDelay);
    bytes = vdir.read("call.ics").value_or("");
    EXPECT_NE(bytes.find("DUE;TZID=America/New_York:20260313T050000\r\n"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("SEQUENCE:4\r\n"), std::string::npos) << bytes;
    syncNow();
    ASSERT_EQ(s.file().items.size(), 1u);
    EXPECT_EQ(s.file().items[0].due, berlin(2026, 3, 13, 10, 0));
    EXPECT_EQ(s.file().items[0].title, QStringLiteral("call back"));
}

}
