/*
 * Tests the sticky board without a widget: reporting due notes, editing, adding, clearing,
 * sorting, and loading and saving its file. The base fixture supplies a clock that moves when a
 * test sets it and counts saves and posts, so a test can tell a commit from a call that changed
 * nothing. Since a board reads its file when constructed, the file tests write first and then call
 * make(). The due callback belongs to a board, so listen() has to follow fresh() or make().
 */
#include "widgets/stickies/StickyBoard.h"

#include "StickiesFixture.h"

#include <cmath>
#include <filesystem>

namespace {

// Starts with a board in place and collects what onDue reports.
class StickyBoardTest : public StickiesFixture {
protected:
    StickyBoardTest() { make(); }

    struct Due {
        QString title;
        int count;
    };
    std::vector<Due> dues;
    void listen()
    {
        board->onDue = [this](const StickyItem& first, int count) {
            // The note is marked before the callback runs, so a listener sees it as already
            // handled.
            EXPECT_TRUE(first.alerted);
            dues.push_back({ first.title, count });
        };
    }
};

TEST_F(StickyBoardTest, TickReportsNotesComeDueOnce)
{
    struct Row {
        const char* name;
        // A negative entry lies in the future: −1 is due one second from now.
        std::vector<double> lateBy; // one note per entry, due this many seconds before now
        std::vector<Due> reported;
    };
    // Notes less than 43,200 seconds late are reported; from exactly that on they are passed over.
    // One call covers the whole tick, with the earliest due note and the number reported: for 60
    // and 120 seconds late that is n1 and 2. A stale note does not add to the count.
    const Row rows[] = {
        { "due equal to now", { 0 }, { { "n0", 1 } } },
        { "43,199 s late", { 43199 }, { { "n0", 1 } } },
        { "43,200 s late", { 43200 }, {} },
        { "13 hours late", { 13 * 3600.0 }, {} },
        { "two at once, the earlier first", { 60, 120 }, { { "n1", 2 } } },
        { "one fresh, one stale", { 60, 50000 }, { { "n0", 1 } } },
        { "not yet due", { -1 }, {} },
    };
    for (const Row& row : rows) {
        fresh();
        // fresh() made a new board, which has no listener yet.
        listen();
        dues.clear();
        for (std::size_t i = 0; i < row.lateBy.size(); ++i)
            addNote(QStringLiteral("n%1").arg(i), now - row.lateBy[i]);
        board->tick();
        ASSERT_EQ(dues.size(), row.reported.size()) << row.name;
        for (std::size_t i = 0; i < dues.size(); ++i) {
            EXPECT_EQ(dues[i].title, row.reported[i].title) << row.name;
            EXPECT_EQ(dues[i].count, row.reported[i].count) << row.name;
        }
        // Stale notes are marked too, though nobody was told of them; a note not yet due stays
        // unmarked.
        for (const StickyItem& item : board->file().items)
            EXPECT_EQ(item.alerted, *item.due <= now) << row.name;
        // Handled notes are not reported again.
        dues.clear();
        board->tick();
        EXPECT_TRUE(dues.empty()) << row.name;
    }
}

TEST_F(StickyBoardTest, TickSavesAndPostsOnlyForANewMinuteOrNotesComeDue)
{
    fresh();
    listen();
    // The first tick always bumps and posts, without saving.
    board->tick();
    EXPECT_EQ(board->revision(), 1);
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(saves, 0);
    // Same minute and nothing due, so this tick does nothing.
    board->tick();
    EXPECT_EQ(posts, 1);
    // From 14:00 to 14:01: a new minute posts, but no note changed and nothing is saved.
    now += 60;
    board->tick();
    EXPECT_EQ(posts, 2);
    EXPECT_EQ(saves, 0);

    const QString id = addNote(QStringLiteral("call"), now + 5);
    // Adding a note commits by itself, so the counts are taken after it.
    const int savesBefore = saves;
    const int postsBefore = posts;
    // 14:01:05 is still the minute of the last tick, so the save and the post below come from the
    // note.
    now += 5;
    board->tick();
    EXPECT_EQ(saves, savesBefore + 1);
    EXPECT_EQ(posts, postsBefore + 1);
    ASSERT_EQ(dues.size(), 1u);
    EXPECT_TRUE(item(id).alerted);
    // The mark is in the file as well, so a board loaded from it knows the note was handled.
    EXPECT_TRUE(readFile()["items"][0]["alerted"].get<bool>());
}

TEST_F(StickyBoardTest, DoneNotesAndNestedTicksAreNotReported)
{
    listen();
    const QString id = addNote(QStringLiteral("done"), now - 10);
    // Ticked off before the first tick: the note is overdue, yet it is neither reported nor
    // marked.
    board->toggle(id);
    board->tick();
    EXPECT_TRUE(dues.empty());
    EXPECT_FALSE(item(id).alerted);

    // A tick set off from onDue returns at once.
    fresh();
    int nested = 0;
    board->onDue = [this, &nested](const StickyItem&, int) {
        ++nested;
        // This note is overdue when added, so the inner tick would report it if it ran; nested
        // would then go past 1.
        addNote(QStringLiteral("second"), now - 1);
        board->tick();
    };
    addNote(QStringLiteral("first"), now - 5);
    board->tick();
    EXPECT_EQ(nested, 1);
    EXPECT_FALSE(board->file().items.back().alerted);
    // The next tick of its own reports it.
    board->tick();
    // The second note's report adds a third, and the inner tick again returns at once, so the
    // count rises by one.
    EXPECT_EQ(nested, 2);
}

TEST_F(StickyBoardTest, ReopenedNotesFallDueAgainOnlyWithANewTime)
{
    listen();
    const QString id = addNote(QStringLiteral("x"), now - 10);
    board->tick();
    // Ticking off sets doneAt and reopening clears it, but the alerted mark stays, so the next
    // tick is silent.
    board->toggle(id);
    EXPECT_TRUE(item(id).doneAt.has_value());
    board->toggle(id);
    EXPECT_FALSE(item(id).doneAt.has_value());
    EXPECT_TRUE(item(id).alerted);
    dues.clear();
    board->tick();
    EXPECT_TRUE(dues.empty());

    struct Row {
        const char* name;
        std::function<void(StickyItem&)> change;
        bool alerted;
    };
    const double due = now - 10;
    // An edit clears the mark when the due time after it differs from the one before, removal
    // included. Setting the same time again counts as no change.
    const Row rows[] = {
        { "same time", [due](StickyItem& i) { i.due = due; }, true },
        { "title only", [](StickyItem& i) { i.title = QStringLiteral("y"); }, true },
        { "moved", [due](StickyItem& i) { i.due = due + 3600; }, false },
        { "cleared", [](StickyItem& i) { i.due.reset(); }, false },
    };
    for (const Row& row : rows) {
        item(id); // still there
        // Two separate edits, in this order: the first may change the due time and so clear the
        // mark, the second leaves the time alone and so can set it.
        board->edit(id, [due](StickyItem& i) { i.due = due; });
        board->edit(id, [](StickyItem& i) { i.alerted = true; });
        const int before = saves;
        board->edit(id, row.change);
        EXPECT_EQ(item(id).alerted, row.alerted) << row.name;
        // An edit of a known note commits once, even if it leaves the note as it was.
        EXPECT_EQ(saves, before + 1) << row.name;
    }
    // A time added to a note that had none re-arms it too.
    const QString bare = addNote(QStringLiteral("bare"));
    // The note has no time before or after this edit, so the mark holds until the next one adds a
    // time.
    board->edit(bare, [](StickyItem& i) { i.alerted = true; });
    board->edit(bare, [this](StickyItem& i) { i.due = now + 3600; });
    EXPECT_FALSE(item(bare).alerted);

    // An unknown id changes and commits nothing.
    const int before = saves;
    board->edit(QStringLiteral("00000000-0000-0000-0000-000000000001"), [](StickyItem& i) { i.done = true; });
    board->toggle(QStringLiteral("nope"));
    EXPECT_EQ(saves, before);
}

TEST_F(StickyBoardTest, AddParsesEveryText)
{
    // Blank text is dropped before anything is saved or posted.
    board->add(QStringLiteral("   "));
    EXPECT_TRUE(board->file().items.empty());
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(posts, 0);

    board->add(QStringLiteral("明天9点"));
    ASSERT_EQ(board->file().items.size(), 1u);
    // The text is nothing but a time, so no words are left for the title and the default one is
    // used.
    EXPECT_EQ(board->file().items[0].title, QStringLiteral("提醒"));
    EXPECT_EQ(board->file().items[0].due, berlin(2026, 3, 11, 9, 0));

    const double given = now + 12345;
    // A given due time wins over the 15:30 in the text, which is still taken out of the title.
    board->add(QStringLiteral("买菜 15:30"), given);
    const StickyItem& added = board->file().items.back();
    EXPECT_EQ(added.title, QStringLiteral("买菜"));
    EXPECT_EQ(added.due, given);
    EXPECT_FALSE(added.done);
    EXPECT_FALSE(added.alerted);
    EXPECT_EQ(added.created, now);
    // Ids are upper-case UUIDs of 36 characters, hyphens included.
    EXPECT_EQ(added.id, added.id.toUpper());
    EXPECT_EQ(added.id.size(), 36);
    // One save, post and revision step for each of the two notes added; the blank text left no
    // trace.
    EXPECT_EQ(saves, 2);
    EXPECT_EQ(posts, 2);
    EXPECT_EQ(board->revision(), 2);

    // In English the untitled note is a "Reminder".
    L10nScope english { AppLanguage::en, QStringLiteral("US"), "Europe/Berlin" };
    // The Chinese time is still recognised in English; just the default title changes.
    board->add(QStringLiteral("晚上8点"));
    EXPECT_EQ(board->file().items.back().title, QStringLiteral("Reminder"));
}

TEST_F(StickyBoardTest, ClearingCommitsByItsOwnRule)
{
    struct Row {
        const char* name;
        std::function<void(StickyBoard&, const QString& doneId)> run;
        // Notes left out of the three the test adds first, and the commits made by the run alone.
        std::size_t left;
        int commits;
    };
    // clearTest commits when it removed something, so adding one test note and clearing it makes
    // two. clearDone and remove commit even when nothing matches: a second clearDone or an unknown
    // id still counts.
    const Row rows[] = {
        { "clearTest with none", [](StickyBoard& b, const QString&) { b.clearTest(); }, 3, 0 },
        { "clearTest with one",
            [](StickyBoard& b, const QString&) {
                b.add(QStringLiteral("测试提醒"), 1.0);
                b.clearTest();
            },
            3, 2 },
        { "clearDone", [](StickyBoard& b, const QString&) { b.clearDone(); }, 2, 1 },
        { "clearDone twice", [](StickyBoard& b, const QString&) { b.clearDone(); b.clearDone(); }, 2, 2 },
        { "delete", [](StickyBoard& b, const QString& id) { b.remove(id); }, 2, 1 },
        { "delete unknown", [](StickyBoard& b, const QString&) { b.remove(QStringLiteral("x")); }, 3, 1 },
    };
    for (const Row& row : rows) {
        fresh();
        addNote(QStringLiteral("a"));
        const QString doneId = addNote(QStringLiteral("b"));
        addNote(QStringLiteral("c"));
        board->toggle(doneId);
        // Taken after the setup, whose adds and toggle commit too.
        const int s = saves;
        const int p = posts;
        row.run(*board, doneId);
        EXPECT_EQ(board->file().items.size(), row.left) << row.name;
        EXPECT_EQ(saves - s, row.commits) << row.name;
        EXPECT_EQ(posts - p, row.commits) << row.name;
    }
}

TEST_F(StickyBoardTest, OpenItemsPutTimedNotesFirst)
{
    // The clock sets each note's creation time, which orders the untimed notes: 500 comes before
    // 1000 although it was added last.
    now = 1000;
    addNote(QStringLiteral("old, untimed"));
    now = 2000;
    addNote(QStringLiteral("late"), 9e9);
    addNote(QStringLiteral("same A"), 5e9);
    // Its due time is the earliest, so it would lead the list if done notes were included.
    const QString done = addNote(QStringLiteral("done"), 1.0);
    addNote(QStringLiteral("same B"), 5e9);
    now = 500;
    addNote(QStringLiteral("newer created earlier, untimed"));
    board->toggle(done);
    std::vector<QString> titles;
    for (const StickyItem& i : board->openItems())
        titles.push_back(i.title);
    // Timed notes go by due time. "same A" and "same B" also share a creation time and keep the
    // order in which they were added.
    EXPECT_EQ(titles,
        (std::vector<QString> { QStringLiteral("same A"), QStringLiteral("same B"), QStringLiteral("late"),
            QStringLiteral("newer created earlier, untimed"), QStringLiteral("old, untimed") }));
}

TEST_F(StickyBoardTest, FileRoundTripsWithoutNulls)
{
    // The first note has a lower-case id, explicit nulls and an unknown key; the second has its
    // optional times filled in.
    writeFile(nlohmann::json::parse(R"({"items":[
        {"id":"0a1b2c3d-0000-4000-8000-00000000000a","title":"one","due":null,"doneAt":null,
         "done":false,"alerted":false,"created":100,"extra":1},
        {"id":"0A1B2C3D-0000-4000-8000-00000000000B","title":"two","due":800000000,
         "done":true,"alerted":true,"created":200,"doneAt":300}]})"));
    make();
    ASSERT_EQ(board->file().items.size(), 2u);
    const StickyItem& one = board->file().items[0];
    EXPECT_EQ(one.id, QStringLiteral("0A1B2C3D-0000-4000-8000-00000000000A"));
    EXPECT_FALSE(one.due.has_value());
    EXPECT_FALSE(one.doneAt.has_value());
    // Times in the file are 978307200 seconds less than on the board, so 100 is loaded as
    // 978307300.
    EXPECT_EQ(one.created, 100 + 978307200.0);
    EXPECT_EQ(board->file().items[1].due, 800000000 + 978307200.0);

    board->clearTest();
    // Removing an unknown id changes no note but still commits, which writes the loaded notes
    // back. clearTest above finds nothing and saves nothing.
    board->remove(QStringLiteral("none"));
    const nlohmann::json saved = readFile();
    // Empty times are left out, not written as null, and the unknown key is gone.
    EXPECT_FALSE(saved["items"][0].contains("due"));
    EXPECT_FALSE(saved["items"][0].contains("doneAt"));
    EXPECT_FALSE(saved["items"][0].contains("extra"));
    EXPECT_EQ(saved["items"][1]["due"], 800000000);
    EXPECT_EQ(saved["items"][1]["doneAt"], 300);
    EXPECT_EQ(saved["items"][0]["id"], "0A1B2C3D-0000-4000-8000-00000000000A");
}

TEST_F(StickyBoardTest, AFileMissingAnyRequiredKeyStartsEmptyAndIsKept)
{
    // due and doneAt are absent here and are not among the keys tried below: they are optional.
    const nlohmann::json note = nlohmann::json::parse(
        R"({"id":"0A1B2C3D-0000-4000-8000-00000000000A","title":"t","done":false,"alerted":false,"created":1})");
    for (const char* key : { "id", "title", "done", "alerted", "created", "items" }) {
        // Empties the folder too, so a copy set aside for an earlier key cannot pass for this
        // one's.
        fresh();
        nlohmann::json file = { { "items", { note } } };
        if (std::string(key) == "items")
            file.erase("items");
        else
            file["items"][0].erase(key);
        writeFile(file);
        make();
        // One bad note makes the board refuse the whole file.
        EXPECT_TRUE(board->file().items.empty()) << key;
        bool kept = false;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            kept |= entry.path().filename().string().rfind("stickies.json.unreadable-", 0) == 0;
        EXPECT_TRUE(kept) << key;
    }
    // Wrong types count as missing.
    for (const char* patch : { R"({"done":"no"})", R"({"due":"soon"})", R"({"id":"not-a-uuid"})", R"({"created":true})" }) {
        fresh();
        nlohmann::json file = { { "items", { note } } };
        file["items"][0].update(nlohmann::json::parse(patch));
        writeFile(file);
        make();
        EXPECT_TRUE(board->file().items.empty()) << patch;
    }
}

TEST_F(StickyBoardTest, FarOffTimesLoadSortAndTick)
{
    writeFile(nlohmann::json::parse(R"({"items":[
        {"id":"0A1B2C3D-0000-4000-8000-00000000000A","title":"future","due":1e300,"done":false,"alerted":false,"created":0},
        {"id":"0A1B2C3D-0000-4000-8000-00000000000B","title":"past","due":-1e300,"done":false,"alerted":false,"created":-1e300}]})"));
    make();
    listen();
    ASSERT_EQ(board->openItems().size(), 2u);
    // Both are timed, so the smaller due time comes first, although it is second in the file.
    EXPECT_EQ(board->openItems()[0].title, QStringLiteral("past"));
    board->tick();
    // The past note is far beyond the 43,200 seconds, so it is marked without a report.
    EXPECT_TRUE(dues.empty());
    EXPECT_TRUE(board->file().items[1].alerted);
    EXPECT_FALSE(board->file().items[0].alerted);
    // A double near 1e300 is too coarse for 978307200 to change it, so the conversion gives back
    // the same number.
    EXPECT_EQ(readFile()["items"][0]["due"].get<double>(), 1e300);
}

}
