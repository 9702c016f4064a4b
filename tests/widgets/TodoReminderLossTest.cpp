// The to-do list over a real reminders folder, when the folder's files go missing or cannot be read:
// a to-do goes only when its reminder is truly gone, and comes back with it.

#include "TodoFixture.h"
#include "platform/ReminderTestSupport.h"
#include "platform/reminders/VdirScanner.h"
#include "records/WallClock.h"

#include <QDateTime>
#include <QTimeZone>
#include <cmath>
#include <filesystem>
#include <sys/stat.h>

namespace {

using namespace remindertest;

const QString couldNotRead = QStringLiteral("这次没读到提醒事项，本地待办没动，稍后再同步。");
const QString synced = QStringLiteral("已同步 · 11:00");

bool isSynced(const QString& status)
{
    return status.startsWith(QStringLiteral("已同步 · "));
}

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

TEST_F(TodoReminderLoss, FolderAwayForTenSecondsAndBackKeepsEveryToDoWithItsId)
{
    if (!testsupport::hasProgram("todoman"))
        GTEST_SKIP() << "todoman is not installed (scripts/setup-deps.sh installs it)";
    // Real time, a little back: todoman stamps what it writes with the system clock.
    now = std::floor(wallNow()) - 3;
    struct Case {
        const char* name;
        std::function<void()> away;
        std::function<void()> back;
        // How many to-dos are left while it is away: all, or those whose files stayed.
        std::size_t whileAway;
    };
    const std::string moved = vdir.home.file("moved");
    const Case cases[] = {
        { "files moved out, the folder left empty", [this] { moveAllAway(); }, [this] { moveAllBack(); }, 3 },
        { "folder moved away, an empty one in its place (a mount point without its mount)",
            [&] {
                std::filesystem::rename(vdir.folder, moved);
                std::filesystem::create_directory(vdir.folder);
            },
            [&] {
                std::filesystem::remove(vdir.folder);
                std::filesystem::rename(moved, vdir.folder);
            },
            3 },
        { "folder moved away, nothing in its place", [&] { std::filesystem::rename(vdir.folder, moved); },
            [&] { std::filesystem::rename(moved, vdir.folder); }, 3 },
        // The folder still shows one, so the other two are gone for real after two fetches; they come
        // back as the same to-dos, the finished one finished.
        { "two of three files moved out",
            [this] {
                std::filesystem::create_directories(aside);
                for (const std::string& name : names()) {
                    if (name.rfind("milk", 0) != 0)
                        std::filesystem::rename(vdir.path(name), aside + "/" + name);
                }
            },
            [this] { moveAllBack(); }, 1 },
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(vdir.folder);
        std::filesystem::remove_all(aside);
        std::filesystem::remove_all(moved);
        std::filesystem::remove_all(vdir.home.file("cache"));
        std::filesystem::create_directories(vdir.folder);
        Todoman todoman(vdir);
        // As todoman writes them, some time ago: what todoman does next is stamped later.
        for (const char* title : { "milk", "rent", "post" }) {
            const std::string uid = std::string(title) + "-4c1f0e@host";
            vdir.write(uid + ".ics",
                "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:io.barrera.todoman\r\nBEGIN:VTODO\r\n"
                "CREATED;VALUE=DATE-TIME:20250101T080000Z\r\nDTSTAMP;VALUE=DATE-TIME:20250101T080000Z\r\n"
                "LAST-MODIFIED;VALUE=DATE-TIME:20250101T080000Z\r\nSEQUENCE:1\r\nSTATUS:NEEDS-ACTION\r\n"
                "SUMMARY:"
                    + std::string(title) + "\r\nUID:" + uid + "\r\nEND:VTODO\r\nEND:VCALENDAR\r\n");
        }
        TodoStore& s = connect();
        ASSERT_EQ(s.file().items.size(), 3u) << c.name;
        // Finished in todoman after it was linked here.
        int rent = -1;
        for (const auto& item : todoman.list())
            if (item.value("summary", "") == "rent")
                rent = item.value("id", -1);
        ASSERT_EQ(todoman.run({ "done", std::to_string(rent) }).exitCode, 0) << c.name;
        syncNow();
        ASSERT_TRUE(byTitle(QStringLiteral("rent")) && byTitle(QStringLiteral("rent"))->done) << c.name;
        ASSERT_TRUE(byTitle(QStringLiteral("rent"))->doneAt) << c.name;
        const TodoFile before = s.file();

        const int asked = scheduled;
        c.away();
        ASSERT_TRUE(spinUntil([&] { return scheduled > asked; })) << c.name << ": the folder's change asks for a sync";
        // Ten seconds away, with the fetches the folder's change and the waits between retries bring.
        const double back = now + 10;
        while (now < back) {
            advance(0.25);
            spinUntil([&] { return !s.syncing(); });
        }
        EXPECT_EQ(s.file().items.size(), c.whileAway) << c.name;
        if (c.whileAway == before.items.size())
            EXPECT_EQ(s.file(), before) << c.name;

        c.back();
        EXPECT_TRUE(spinUntil(
            [&] {
                advance(0.25);
                return !s.syncing() && s.file().items.size() == before.items.size()
                    && s.syncStatus() != couldNotRead && s.syncStatus() != L(QStringLiteral("正在同步…"));
            },
            30000))
            << c.name << ": the folder's return was noticed and read";
        for (const TodoItem& was : before.items) {
            const TodoItem* is = byTitle(was.title);
            ASSERT_TRUE(is) << c.name << ": " << was.title.toStdString();
            EXPECT_EQ(is->id, was.id) << c.name << ": " << was.title.toStdString();
            EXPECT_EQ(is->done, was.done) << c.name << ": " << was.title.toStdString();
            EXPECT_EQ(is->doneAt, was.doneAt) << c.name << ": " << was.title.toStdString();
            EXPECT_EQ(is->reminderID, was.reminderID) << c.name << ": " << was.title.toStdString();
            EXPECT_EQ(is->priority, was.priority) << c.name << ": " << was.title.toStdString();
        }
        EXPECT_EQ(known(), [&] {
            std::vector<QString> ids = before.knownReminderIDs;
            std::sort(ids.begin(), ids.end());
            return ids;
        }()) << c.name;
        EXPECT_EQ(names().size(), 3u) << c.name << ": no reminder made twice";
        nlohmann::json listed = todoman.list();
        ASSERT_EQ(listed.size(), 3u) << c.name;
        for (const auto& item : listed)
            EXPECT_EQ(item.value("completed", false), item.value("summary", "") == "rent") << c.name;
    }
}

TEST_F(TodoReminderLoss, ReminderMissingGoesOnlyWhileTheFolderShowsOthers)
{
    vdir.write("only.ics", reminderFile("only", "only one"));
    TodoStore& s = connect();
    ASSERT_EQ(s.file().items.size(), 1u);
    const TodoFile before = s.file();

    // As todoman deletes: the file removed. With no other reminder left the folder proves nothing, for
    // as long as it stays that way; the fetches go on, less often as time goes by.
    const int asked = scheduled;
    std::filesystem::remove(vdir.path("only.ics"));
    ASSERT_TRUE(spinUntil([&] { return scheduled > asked; })) << "the folder's change asks for a sync";
    waitAndSync(pendingAt - now);
    std::vector<double> waits;
    for (int fetch = 0; fetch < 8; ++fetch) {
        EXPECT_EQ(s.file(), before) << "fetch " << fetch;
        EXPECT_EQ(s.syncStatus(), couldNotRead) << "fetch " << fetch;
        ASSERT_TRUE(pending) << "fetch " << fetch << ": another fetch is on its way";
        waits.push_back(pendingAt - now);
        waitAndSync(pendingAt - now);
    }
    EXPECT_EQ(waits, (std::vector<double> { 5, 10, 20, 40, 80, 160, 300, 300 }));
    EXPECT_TRUE(names().empty()) << "nothing was written into the folder meanwhile";

    // One of several deleted: the others show the folder is there; it goes at the second fetch.
    vdir.write("only.ics", reminderFile("only", "only one"));
    vdir.write("a.ics", reminderFile("a", "a"));
    vdir.write("b.ics", reminderFile("b", "b"));
    syncNow();
    ASSERT_EQ(s.file().items.size(), 3u);
    EXPECT_TRUE(isSynced(s.syncStatus())) << s.syncStatus().toStdString();
    std::filesystem::remove(vdir.path("a.ics"));
    syncNow();
    ASSERT_EQ(s.file().items.size(), 3u) << "one fetch is not proof";
    EXPECT_TRUE(isSynced(s.syncStatus())) << s.syncStatus().toStdString();
    ASSERT_TRUE(pending) << "the fetch that confirms it comes by itself";
    waitAndSync(TodoStore::confirmDelay);
    ASSERT_EQ(s.file().items.size(), 2u);
    EXPECT_FALSE(byTitle(QStringLiteral("a")));
    EXPECT_EQ(known(), (std::vector<QString> { "b", "only" }));
    EXPECT_TRUE(isSynced(s.syncStatus())) << s.syncStatus().toStdString();

    // A file back within the wait was never gone.
    std::filesystem::remove(vdir.path("b.ics"));
    syncNow();
    vdir.write("b.ics", reminderFile("b", "b"));
    waitAndSync(TodoStore::confirmDelay);
    EXPECT_EQ(s.file().items.size(), 2u);
    EXPECT_EQ(known(), (std::vector<QString> { "b", "only" }));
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
