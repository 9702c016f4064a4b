#include "TodoFixture.h"

#include <QDateTime>
#include <QTimeZone>
#include <cmath>

namespace {

class TodoStoreTest : public TodoFixture { };
class TodoSyncTest : public TodoFixture { };

// Wall seconds of a Berlin local time.
double berlin(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone("Europe/Berlin")).toMSecsSinceEpoch() / 1000.0;
}

TEST(TodoParse, MarksBecomePriority)
{
    struct Row {
        QString text;
        QString title;
        int marks;
    };
    const Row rows[] = {
        { QStringLiteral("  !! call bank  "), QStringLiteral("call bank"), 2 },
        { QStringLiteral("！!！!x"), QStringLiteral("!x"), 3 },
        { QStringLiteral("! ! x"), QStringLiteral("! x"), 1 },
        { QStringLiteral("!!!"), QString(), 3 },
        { QStringLiteral("x!"), QStringLiteral("x!"), 0 },
        { QStringLiteral("\n\t!\tdo it \t\n"), QStringLiteral("do it"), 1 },
        { QStringLiteral("!!x\ny\n"), QStringLiteral("x\ny"), 2 },
    };
    for (const Row& row : rows) {
        auto [title, marks] = TodoStore::parse(row.text);
        EXPECT_EQ(title, row.title) << row.text.toStdString();
        EXPECT_EQ(marks, row.marks) << row.text.toStdString();
    }
}

TEST_F(TodoStoreTest, AddKeepsOnlyTitledItems)
{
    TodoStore& s = make();
    for (const char* text : { "   ", "!", "!!", "！!！" })
        s.add(QString::fromUtf8(text));
    EXPECT_TRUE(s.file().items.empty());
    EXPECT_EQ(posts, 0);
    EXPECT_EQ(saves, 0);

    s.add(QStringLiteral("!!!!"));
    s.add(QStringLiteral("!!! pay rent"), 1, now + 3600);
    ASSERT_EQ(s.file().items.size(), 2u);
    EXPECT_EQ(s.file().items[0].title, QStringLiteral("!"));
    EXPECT_EQ(s.file().items[0].priority, 3);
    const TodoItem& rent = s.file().items[1];
    EXPECT_EQ(rent.title, QStringLiteral("pay rent"));
    EXPECT_EQ(rent.priority, 1);
    EXPECT_EQ(rent.due, now + 3600);
    EXPECT_EQ(rent.created, now);
    EXPECT_EQ(rent.updated, now);
    EXPECT_FALSE(rent.done);
    EXPECT_FALSE(rent.doneAt);
    EXPECT_FALSE(rent.reminderID);
    EXPECT_EQ(rent.id.size(), 36);
    EXPECT_EQ(rent.id, rent.id.toUpper());
}

TEST_F(TodoStoreTest, EachOperationIsOneStepAndUnknownIdsNone)
{
    TodoStore& s = make();
    s.add(QStringLiteral("a"));
    const QString id = s.file().items[0].id;
    const std::function<void(TodoStore&)> ops[] = {
        [](TodoStore& t) { t.add(QStringLiteral("b")); },
        [&](TodoStore& t) { t.toggle(id); },
        [&](TodoStore& t) { t.edit(id, [](TodoItem& item) { item.title = QStringLiteral("c"); }); },
        [&](TodoStore& t) { t.remove(id); },
    };
    for (const auto& op : ops) {
        const auto revision = s.revision();
        const int p = posts, w = saves;
        op(s);
        EXPECT_EQ(s.revision(), revision + 1);
        EXPECT_EQ(posts, p + 1);
        EXPECT_EQ(saves, w + 1);
    }
    const auto revision = s.revision();
    const int p = posts, w = saves;
    s.toggle(id);
    s.edit(id, [](TodoItem& item) { item.title = QStringLiteral("x"); });
    s.remove(id);
    EXPECT_EQ(s.revision(), revision);
    EXPECT_EQ(posts, p);
    EXPECT_EQ(saves, w);
}

TEST_F(TodoStoreTest, ToggleAndEditStampTheirOwnTime)
{
    TodoStore& s = make();
    s.add(QStringLiteral("a"));
    const QString id = s.file().items[0].id;
    advance(10);
    s.toggle(id);
    EXPECT_EQ(s.file().items[0].doneAt, now);
    advance(10);
    s.toggle(id);
    EXPECT_FALSE(s.file().items[0].done);
    EXPECT_FALSE(s.file().items[0].doneAt);
    EXPECT_EQ(s.file().items[0].updated, now);
    advance(10);
    s.edit(id, [](TodoItem& item) { item.updated = 5; });
    EXPECT_EQ(s.file().items[0].updated, now);
}

TEST_F(TodoStoreTest, ShownOrder)
{
    TodoStore& s = make();
    const double today = berlin(2026, 3, 10, 18, 0);
    s.add(QStringLiteral("A"));
    advance(1);
    s.add(QStringLiteral("B"), 3);
    advance(1);
    s.add(QStringLiteral("C"), 3, today + 86400);
    advance(1);
    s.add(QStringLiteral("D"), 3, today);
    advance(1);
    s.add(QStringLiteral("E"));
    advance(1);
    s.add(QStringLiteral("F"), 7);
    s.add(QStringLiteral("done first"));
    s.add(QStringLiteral("done later"));
    s.toggle(s.file().items[6].id);
    advance(5);
    s.toggle(s.file().items[7].id);
    QStringList titles;
    for (const TodoItem& item : s.shown())
        titles << item.title;
    EXPECT_EQ(titles.join(u','), QStringLiteral("F,D,C,B,A,E,done later,done first"));
    EXPECT_EQ(s.openCount(), 6);
}

TEST_F(TodoStoreTest, FinishedItemsLeaveAtLocalMidnight)
{
    struct Row {
        double finished;
        double asked;
        bool shown;
    };
    // 2024-03-31 in Berlin has 23 hours: 00:00 +01:00 to 24:00 +02:00.
    const Row rows[] = {
        { berlin(2026, 3, 10, 23, 59), berlin(2026, 3, 10, 23, 59) + 59, true },
        { berlin(2026, 3, 10, 23, 59), berlin(2026, 3, 11, 0, 0), false },
        { berlin(2024, 3, 31, 0, 0), berlin(2024, 3, 31, 23, 59), true },
        { berlin(2024, 3, 30, 23, 59), berlin(2024, 3, 31, 0, 30), false },
        { berlin(2024, 3, 31, 23, 59), berlin(2024, 4, 1, 0, 30), false },
    };
    for (const Row& row : rows) {
        std::filesystem::remove_all(folder);
        now = row.finished;
        TodoStore& s = make();
        s.add(QStringLiteral("x"));
        s.toggle(s.file().items[0].id);
        now = row.asked;
        EXPECT_EQ(s.shown().size(), row.shown ? 1u : 0u) << row.finished << " asked " << row.asked;
        EXPECT_EQ(s.openCount(), 0);
    }
}

TEST_F(TodoStoreTest, FileIsStrictAndKeepsOddValues)
{
    const char* id = "6F1C2D3E-0000-4000-8000-00000000000A";
    nlohmann::json item = { { "id", id }, { "title", "far" }, { "done", false }, { "priority", 99 }, { "due", 1e300 },
        { "created", -1e300 }, { "updated", 0 }, { "doneAt", nullptr }, { "reminderID", nullptr } };
    nlohmann::json other = item;
    other["id"] = "6F1C2D3E-0000-4000-8000-00000000000B";
    other["due"] = -1e300;
    other["priority"] = 99;
    writeFile({ { "items", { item, other } }, { "syncReminders", false }, { "knownReminderIDs", nlohmann::json::array() },
        { "reminderCalendarID", nullptr } });
    TodoStore& s = make();
    ASSERT_EQ(s.file().items.size(), 2u);
    EXPECT_EQ(s.file().items[0].priority, 99);
    EXPECT_FALSE(s.file().items[0].doneAt);
    EXPECT_FALSE(s.file().items[0].reminderID);
    EXPECT_EQ(s.shown()[0].title, QStringLiteral("far"));
    EXPECT_EQ(s.shown()[0].id, QString::fromLatin1(other["id"].get<std::string>()));
    EXPECT_FALSE(s.file().reminderCalendarID);

    // Written back without the absent optionals, never as null.
    s.toggle(QString::fromLatin1(id));
    nlohmann::json written = readFile();
    EXPECT_FALSE(written.contains("reminderCalendarID"));
    EXPECT_FALSE(written["items"][0].contains("reminderID"));
    EXPECT_TRUE(written["items"][0].contains("doneAt"));
    EXPECT_EQ(written["items"][0]["due"].get<double>(), 1e300 - 978307200.0);

    // One missing required key and the whole file is set aside.
    writeFile({ { "items", nlohmann::json::array() }, { "syncReminders", false } });
    WidgetStore::resetGuards();
    EXPECT_TRUE(make().file().items.empty());
    bool kept = false;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        kept = kept || entry.path().filename().string().starts_with("todo.json.unreadable-");
    EXPECT_TRUE(kept);
}

TEST_F(TodoStoreTest, DeletingWhileOffKeepsTheReminderButForgetsIt)
{
    TodoStore& s = connected();
    s.add(QStringLiteral("linked"));
    advance(1);
    settle();
    ASSERT_TRUE(s.file().items[0].reminderID);
    const std::string identifier = s.file().items[0].reminderID->toStdString();
    s.setSync(false);
    s.remove(s.file().items[0].id);
    settle();
    EXPECT_TRUE(fake().stored(identifier));
    EXPECT_TRUE(s.file().knownReminderIDs.empty());
}

TEST_F(TodoStoreTest, DeletingWhileConnectedRemovesTheReminder)
{
    TodoStore& s = connected();
    s.add(QStringLiteral("linked"));
    advance(1);
    settle();
    const std::string identifier = s.file().items[0].reminderID->toStdString();
    const int scheduledBefore = scheduled;
    s.remove(s.file().items[0].id);
    settle();
    EXPECT_FALSE(fake().stored(identifier));
    EXPECT_EQ(scheduled, scheduledBefore);
}

// --- Synchronisation ---

TEST(TodoPriorityMaps, BothWays)
{
    const std::pair<int, int> toReminders[]
        = { { -1, 0 }, { 0, 0 }, { 1, 9 }, { 2, 5 }, { 3, 1 }, { 7, 1 }, { 99, 1 }, { -100, 0 } };
    for (auto [local, remote] : toReminders)
        EXPECT_EQ(TodoStore::reminderPriority(local), remote) << local;
    const std::pair<int, int> toLocal[] = { { 0, 0 }, { 1, 3 }, { 3, 3 }, { 4, 3 }, { 5, 2 }, { 6, 1 }, { 7, 1 }, { 9, 1 } };
    for (auto [remote, local] : toLocal)
        EXPECT_EQ(TodoStore::localPriority(remote), local) << remote;
}

TEST_F(TodoSyncTest, PushesNewItemsWithMappedFields)
{
    TodoStore& s = connected();
    EXPECT_EQ(s.syncStatus(), QStringLiteral("已同步 · 11:00"));
    s.add(QStringLiteral("pay"), 2, berlin(2026, 3, 12, 9, 45) + 30);
    s.add(QStringLiteral("far"), 0, 1e300);
    advance(1);
    settle();
    const TodoItem* pay = byTitle(QStringLiteral("pay"));
    ASSERT_TRUE(pay && pay->reminderID);
    std::optional<Reminder::Fields> pushed = fake().stored(pay->reminderID->toStdString());
    ASSERT_TRUE(pushed);
    EXPECT_EQ(pushed->priority, 5);
    ASSERT_TRUE(pushed->due);
    EXPECT_EQ(*pushed->due, (DueDateComponents { 2026, 3, 12, 9, 45, 0 }));
    const TodoItem* far = byTitle(QStringLiteral("far"));
    ASSERT_TRUE(far && far->reminderID);
    EXPECT_EQ(fake().stored(far->reminderID->toStdString())->due->year, 9999);
    EXPECT_EQ(s.file().knownReminderIDs.size(), 2u);
    EXPECT_EQ(fake().uncommittedSaves(), 0);
}

TEST_F(TodoSyncTest, ImportsOpenUnlinkedRemindersInCreationOrder)
{
    seed.push_back(reminder("r2", "second", now - 50, 7));
    seed.push_back(reminder("r1", "first", now - 60, 3));
    Reminder::Fields done = reminder("r3", "done", now - 10);
    done.completed = true;
    seed.push_back(done);
    Reminder::Fields bare;
    bare.identifier = "r4";
    seed.push_back(bare);
    TodoStore& s = connected();
    const auto& items = s.file().items;
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].title, QStringLiteral("first"));
    EXPECT_EQ(items[0].priority, 3);
    EXPECT_EQ(items[0].created, now - 160);
    EXPECT_EQ(items[0].updated, now - 60);
    EXPECT_EQ(items[1].title, QStringLiteral("second"));
    EXPECT_EQ(items[1].priority, 1);
    // No title, creation or modification date: an empty title, stamped now.
    EXPECT_EQ(items[2].title, QString());
    EXPECT_EQ(items[2].created, now);
    EXPECT_EQ(items[2].updated, now);
    EXPECT_EQ(items[2].reminderID, QStringLiteral("r4"));
    std::vector<QString> known = s.file().knownReminderIDs;
    std::sort(known.begin(), known.end());
    EXPECT_EQ(known, (std::vector<QString> { "r1", "r2", "r4" }));
}

TEST_F(TodoSyncTest, LinkedPairsTakeTheLaterSide)
{
    TodoStore& s = connected();
    s.add(QStringLiteral("remote wins"));
    s.add(QStringLiteral("local wins"));
    s.add(QStringLiteral("equal"));
    advance(1);
    settle();
    const std::string r0 = s.file().items[0].reminderID->toStdString();
    const std::string r1 = s.file().items[1].reminderID->toStdString();
    const std::string r2 = s.file().items[2].reminderID->toStdString();

    Reminder::Fields changed = *fake().stored(r0);
    changed.title = "from there";
    changed.completed = true;
    changed.completionDate = now + 5;
    changed.priority = 1;
    changed.due = DueDateComponents { 2026, 4, 1, 8, 0, 0 };
    changed.lastModifiedDate = now + 10;
    fake().erase(r0);
    fake().put(changed);
    Reminder::Fields stale = *fake().stored(r1);
    stale.lastModifiedDate = now - 1000;
    fake().erase(r1);
    fake().put(stale);
    Reminder::Fields same = *fake().stored(r2);
    same.title = "ignored";
    same.lastModifiedDate = s.file().items[2].updated;
    fake().erase(r2);
    fake().put(same);
    advance(20);
    s.edit(s.file().items[1].id, [](TodoItem& item) { item.title = QStringLiteral("local wins!"); });
    advance(1);
    settle();

    const TodoItem& a = s.file().items[0];
    EXPECT_EQ(a.title, QStringLiteral("from there"));
    EXPECT_TRUE(a.done);
    EXPECT_EQ(a.doneAt, changed.completionDate);
    EXPECT_EQ(a.priority, 3);
    EXPECT_EQ(a.due, berlin(2026, 4, 1, 8, 0));
    EXPECT_EQ(a.updated, *changed.lastModifiedDate);
    EXPECT_EQ(fake().stored(r1)->title, "local wins!");
    EXPECT_EQ(s.file().items[1].title, QStringLiteral("local wins!"));
    EXPECT_EQ(s.file().items[2].title, QStringLiteral("equal"));
    EXPECT_EQ(fake().stored(r2)->title, "ignored");
}

TEST_F(TodoSyncTest, ItemsWhoseReminderIsGone)
{
    writeFile({ { "items",
                    {
                        { { "id", "6F1C2D3E-0000-4000-8000-00000000000A" }, { "title", "deleted there" },
                            { "done", false }, { "priority", 0 }, { "created", 0 }, { "updated", 0 },
                            { "reminderID", "known" } },
                        { { "id", "6F1C2D3E-0000-4000-8000-00000000000B" }, { "title", "twin" }, { "done", false },
                            { "priority", 0 }, { "created", 0 }, { "updated", 0 }, { "reminderID", "both" } },
                        { { "id", "6F1C2D3E-0000-4000-8000-00000000000C" }, { "title", "twin 2" },
                            { "done", false }, { "priority", 0 }, { "created", 0 }, { "updated", 0 },
                            { "reminderID", "both" } },
                        { { "id", "6F1C2D3E-0000-4000-8000-00000000000D" }, { "title", "never known" },
                            { "done", false }, { "priority", 0 }, { "created", 0 }, { "updated", 0 },
                            { "reminderID", "stranger" } },
                    } },
        { "syncReminders", true }, { "knownReminderIDs", { "known", "both" } },
        { "reminderCalendarID", FakeReminderStore::list().calendarIdentifier } });
    seed.push_back(reminder("both", "twin", 0));
    TodoStore& s = make();
    settle();
    auto titles = [&] {
        QStringList out;
        for (const TodoItem& item : s.file().items)
            out << item.title;
        return out.join(u',');
    };
    // One fetch without it is not proof; the one that confirms comes by itself.
    EXPECT_EQ(titles(), QStringLiteral("deleted there,twin,never known"));
    EXPECT_EQ(s.file().knownReminderIDs, (std::vector<QString> { "both", "known" }));
    EXPECT_EQ(pendingAt - now, TodoStore::confirmDelay);
    advance(TodoStore::confirmDelay);
    settle();
    EXPECT_EQ(titles(), QStringLiteral("twin,never known"));
    EXPECT_EQ(s.file().items[1].reminderID, QStringLiteral("stranger"));
    // The deleted one is forgotten, so it is imported again should it come back; the twin's link stays.
    EXPECT_EQ(s.file().knownReminderIDs, std::vector<QString> { "both" });
    EXPECT_EQ(fake().accessRequests(), 0);
}

TEST_F(TodoSyncTest, NewlyChosenListRelinksEverything)
{
    writeFile({ { "items",
                    { { { "id", "6F1C2D3E-0000-4000-8000-00000000000A" }, { "title", "moved" }, { "done", false },
                        { "priority", 0 }, { "created", 0 }, { "updated", 0 }, { "reminderID", "old-list" } } } },
        { "syncReminders", true }, { "knownReminderIDs", { "old-list" } } });
    TodoStore& s = make();
    settle();
    ASSERT_EQ(s.file().items.size(), 1u);
    EXPECT_NE(s.file().items[0].reminderID, QStringLiteral("old-list"));
    EXPECT_TRUE(fake().stored(s.file().items[0].reminderID->toStdString()));
    EXPECT_EQ(s.file().knownReminderIDs, std::vector<QString> { *s.file().items[0].reminderID });
    EXPECT_EQ(s.file().reminderCalendarID, QString::fromStdString(FakeReminderStore::list().calendarIdentifier));
}

TEST_F(TodoSyncTest, OffAndOnWithTheSameListKeepsLinks)
{
    TodoStore& s = connected();
    s.add(QStringLiteral("kept"));
    advance(1);
    settle();
    const QString link = *s.file().items[0].reminderID;
    s.setSync(false);
    EXPECT_EQ(s.syncStatus(), QString());
    EXPECT_FALSE(s.file().reminderCalendarID);
    s.setSync(true);
    settle();
    ASSERT_EQ(s.file().items.size(), 1u);
    EXPECT_EQ(s.file().items[0].reminderID, link);
    EXPECT_EQ(fake().all().size(), 1u);
}

TEST_F(TodoSyncTest, FailuresLeaveTheListAlone)
{
    TodoStore& s = connected();
    s.add(QStringLiteral("unsaved"));
    fake().setSaveFailsForTitle("unsaved");
    advance(1);
    settle();
    EXPECT_FALSE(s.file().items[0].reminderID);
    EXPECT_EQ(s.syncStatus(), QStringLiteral("已同步 · 11:00"));

    fake().setFetchFails(true);
    const TodoFile before = s.file();
    const int w = saves;
    s.sync();
    settle();
    EXPECT_EQ(s.syncStatus(), QStringLiteral("这次没读到提醒事项，本地待办没动，稍后再同步。"));
    EXPECT_EQ(s.file(), before);
    EXPECT_EQ(saves, w);
    EXPECT_FALSE(s.syncing());

    fake().setFetchFails(false);
    fake().setHasList(false);
    s.sync();
    EXPECT_EQ(s.syncStatus(),
        QStringLiteral("找不到之前同步的提醒事项列表，已暂停同步。关掉再打开「和提醒事项同步」可以换成默认列表。"));
    EXPECT_EQ(fake().fetches(), 3);
}

TEST_F(TodoSyncTest, AccessIsAskedOnlyWhenSwitchedOn)
{
    access = ReminderAuthorization::NotDetermined;
    writeFile({ { "items", nlohmann::json::array() }, { "syncReminders", true },
        { "knownReminderIDs", nlohmann::json::array() } });
    TodoStore& s = make();
    settle();
    EXPECT_EQ(fake().accessRequests(), 0);
    EXPECT_EQ(s.syncStatus(), QStringLiteral("读写不了提醒事项文件夹：请确认它存在，并且 tarnlight 可以读写。"));

    s.setSync(false);
    const int w = saves;
    grants = false;
    s.setSync(true);
    settle();
    EXPECT_EQ(fake().accessRequests(), 1);
    EXPECT_EQ(s.syncStatus(), QStringLiteral("读写不了提醒事项文件夹：请确认它存在，并且 tarnlight 可以读写。"));
    EXPECT_EQ(saves, w + 1); // the switch itself, nothing more
    EXPECT_EQ(fake().fetches(), 0);

    s.setSync(false);
    grants = true;
    s.setSync(true);
    settle();
    EXPECT_EQ(fake().fetches(), 1);
    EXPECT_EQ(s.syncStatus(), QStringLiteral("已同步 · 11:00"));
}

TEST_F(TodoSyncTest, MissingAccessShowsItsOwnTextEverywhere)
{
    const QString key = QStringLiteral("没有提醒事项权限：到「系统设置 › 隐私与安全性 › 提醒事项」里允许 tarnlight。");
    EXPECT_EQ(L(key), QStringLiteral("读写不了提醒事项文件夹：请确认它存在，并且 tarnlight 可以读写。"));
    L10nScope english { AppLanguage::en, QStringLiteral("US"), "Europe/Berlin" };
    EXPECT_EQ(L(key), QStringLiteral("Can’t read or write the reminders folder: check that it exists and that tarnlight may read and write it."));
}

TEST_F(TodoSyncTest, ChangesCoalesceIntoOneSync)
{
    TodoStore& s = connected();
    const int fetches = fake().fetches();
    for (int i = 0; i < 5; ++i) {
        s.add(QStringLiteral("n%1").arg(i));
        advance(0.5);
    }
    EXPECT_EQ(fake().fetches(), fetches);
    advance(0.49);
    EXPECT_EQ(fake().fetches(), fetches);
    advance(0.02);
    EXPECT_EQ(fake().fetches(), fetches + 1);
    EXPECT_TRUE(s.syncing());
    // Edits while the fetch is out are taken by that merge, not scheduled again.
    const int before = scheduled;
    s.add(QStringLiteral("during"));
    EXPECT_EQ(scheduled, before);
    settle();
    EXPECT_FALSE(s.syncing());
    EXPECT_TRUE(byTitle(QStringLiteral("during"))->reminderID);
    // The service's change signal schedules one too.
    fake().announceChange();
    EXPECT_EQ(scheduled, before + 1);
}

TEST_F(TodoSyncTest, ObserverFollowsTheNewestConnection)
{
    TodoStore& s = connected();
    std::shared_ptr<FakeReminderStore> first = fakes.back();
    s.setSync(false);
    s.setSync(true);
    settle();
    const int before = scheduled;
    first->announceChange();
    EXPECT_EQ(scheduled, before);
    fake().announceChange();
    EXPECT_EQ(scheduled, before + 1);
}

TEST_F(TodoSyncTest, SwitchingOffDuringAFetchDropsItsAnswer)
{
    TodoStore& s = connected();
    s.add(QStringLiteral("late"));
    advance(1);
    ASSERT_TRUE(s.syncing());
    s.setSync(false);
    const int w = saves;
    settle();
    EXPECT_FALSE(s.syncing());
    EXPECT_EQ(s.syncStatus(), QString());
    EXPECT_FALSE(s.file().items[0].reminderID);
    EXPECT_TRUE(fakes[0]->all().empty());
    EXPECT_EQ(saves, w);

    // Off and on again while a fetch is out: the new connection still gets its merge.
    s.setSync(true);
    settle();
    s.sync();
    s.setSync(false);
    s.setSync(true);
    settle();
    EXPECT_FALSE(s.syncing());
    EXPECT_TRUE(s.file().items[0].reminderID);
    EXPECT_EQ(s.syncStatus(), QStringLiteral("已同步 · 11:00"));
}

TEST_F(TodoSyncTest, DeletedDuringAFetchStaysDeleted)
{
    TodoStore& s = connected();
    s.add(QStringLiteral("gone"));
    advance(1);
    settle();
    s.sync();
    ASSERT_TRUE(s.syncing());
    s.remove(s.file().items[0].id);
    settle();
    EXPECT_TRUE(s.file().items.empty());
    EXPECT_TRUE(s.file().knownReminderIDs.empty());
    EXPECT_TRUE(fake().all().empty());
}

TEST_F(TodoSyncTest, PushedCompletionKeepsItsDay)
{
    TodoStore& s = connected();
    s.add(QStringLiteral("finished yesterday"));
    advance(1);
    settle();
    advance(5);
    s.toggle(s.file().items[0].id);
    const double finished = now;
    advance(86400);
    settle();
    const std::string identifier = s.file().items[0].reminderID->toStdString();
    EXPECT_EQ(fake().stored(identifier)->completionDate, finished);
    // The next merge takes the reminder's side and still finds it finished yesterday.
    advance(10);
    s.sync();
    settle();
    EXPECT_EQ(s.file().items[0].doneAt, finished);
    EXPECT_TRUE(s.shown().empty());
}

}
