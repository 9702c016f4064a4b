// Widget lists whose file names one id twice: a file put together from a backup, a hand edit. Each
// store keeps one item per id when it loads, without losing what differs, and writes the settled list
// back.

#include "foundation/L10nScope.h"
#include "support/TempDir.h"
#include "widgets/WidgetStore.h"
#include "widgets/notes/NotesStore.h"
#include "widgets/stickies/StickyBoard.h"
#include "widgets/todo/TodoStore.h"

#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>

namespace {

// Turns a small number into a fixed, readable id: repeatedId(2) pads 2 to twelve digits and ends
// in 000000000002. Equal numbers give equal ids, so a case can spell out a clash as { 1, 1 }.
QString repeatedId(int n)
{
    return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
}

// What a loaded list looks like, whatever the store: each item's id and text, in order.
struct Loaded {
    // Read from the store's memory after its constructor returns, while `saved` below comes from
    // what it handed to env.save. The test compares the two.
    std::vector<std::pair<QString, QString>> items;
    int saves = 0;
    std::vector<std::pair<QString, QString>> saved;
};

// The requires-expression picks the field at compile time: a type with a `text` member is paired
// with that, any other with its `title`. It sits in a template, so a missing member selects the
// other branch instead of failing to compile.
template <typename Item> std::vector<std::pair<QString, QString>> pairs(const std::vector<Item>& items)
{
    std::vector<std::pair<QString, QString>> out;
    for (const Item& item : items) {
        if constexpr (requires { item.text; })
            out.emplace_back(item.id, item.text);
        else
            out.emplace_back(item.id, item.title);
    }
    return out;
}

// Writes items titled by `titles` under the ids `ids` and loads them with one store.
using Loader = Loaded (*)(const std::vector<int>& ids, const std::vector<QString>& titles);

// The list goes to disk through WidgetStore::save first, and the store then reads it back in its
// constructor. Indexing `titles` by the position in `ids` is unchecked, so `titles` must be at
// least as long.
Loaded loadTodo(const std::vector<int>& ids, const std::vector<QString>& titles)
{
    TodoFile file;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        TodoItem item;
        item.id = repeatedId(ids[i]);
        item.title = titles[i];
        // The same times go on every item, so two items with equal id and title are exact copies,
        // and a different title is the only thing that tells repeats apart.
        item.created = item.updated = 800000000;
        file.items.push_back(item);
    }
    WidgetStore::save(file, TodoStore::fileName);
    Loaded loaded;
    TodoStore::Environment env;
    env.now = [] { return 800000000.0; };
    // Delayed work is thrown away, so the count of saves covers what the store does directly while
    // it loads, not something it puts off.
    env.later = [](double, std::function<void()>) {};
    env.cancel = [] {};
    // Replaces writing to disk with a record of the call. `loaded` is captured by reference and
    // declared before the store, so it outlives the store that calls this.
    env.save = [&loaded](const TodoFile& saved) {
        ++loaded.saves;
        loaded.saved = pairs(saved.items);
    };
    env.post = [] {};
    env.makeEventStore = [] { return std::shared_ptr<ReminderStore>(); };
    TodoStore store(env);
    loaded.items = pairs(store.file().items);
    return loaded;
}

Loaded loadStickies(const std::vector<int>& ids, const std::vector<QString>& titles)
{
    StickiesFile file;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        StickyItem item;
        item.id = repeatedId(ids[i]);
        item.title = titles[i];
        item.created = 800000000;
        file.items.push_back(item);
    }
    WidgetStore::save(file, StickyBoard::fileName);
    Loaded loaded;
    StickyBoard::Environment env;
    env.now = [] { return 800000000.0; };
    env.save = [&loaded](const StickiesFile& saved) {
        ++loaded.saves;
        loaded.saved = pairs(saved.items);
    };
    env.post = [] {};
    env.detector = []() -> const DateDetector& { return StickyBoard::standardDetector(); };
    StickyBoard board(env);
    loaded.items = pairs(board.file().items);
    return loaded;
}

// Notes carry `text` instead of a title, so `pairs` takes its other branch here. The rest follows
// the same path: write the file, construct the store, read its list.
Loaded loadNotes(const std::vector<int>& ids, const std::vector<QString>& titles)
{
    NotesFile file;
    for (std::size_t i = 0; i < ids.size(); ++i)
        file.notes.push_back({ repeatedId(ids[i]), titles[i], 800000000 });
    WidgetStore::save(file, NotesStore::fileName);
    Loaded loaded;
    NotesStore::Environment env;
    env.now = [] { return 800000000.0; };
    env.later = [](double, std::function<void()>) {};
    env.cancel = [] {};
    env.save = [&loaded](const NotesFile& saved) {
        ++loaded.saves;
        loaded.saved = pairs(saved.notes);
    };
    env.post = [] {};
    NotesStore store(env);
    loaded.items = pairs(store.file().notes);
    return loaded;
}

struct RepeatCase {
    // Becomes part of the test's name, which GoogleTest limits to letters, digits and underscores,
    // so no spaces here.
    const char* name;
    std::vector<int> ids;
    std::vector<QString> titles;
    // The texts loaded, in order, and whether each keeps the id it was stored under.
    std::vector<QString> texts;
    // Runs parallel to `texts`: one entry for each item that remains, not for each item written.
    std::vector<bool> sameId;
};

// The test parameter indexes this array and `storeNames` alike, so both need the same order, and
// the Range in the instantiation must match their length.
const Loader loaders[] = { loadTodo, loadStickies, loadNotes };
const char* const storeNames[] = { "todo", "stickies", "notes" };

class RepeatedIds : public ::testing::TestWithParam<std::tuple<int, RepeatCase>> {
protected:
    // Runs after the members are built, so XDG_DATA_HOME already points into the temporary folder.
    // The destructor's reset likewise runs before that setting is undone.
    RepeatedIds() { WidgetStore::resetGuards(); }
    ~RepeatedIds() override { WidgetStore::resetGuards(); }

    // Must be declared before `xdg`, whose initializer asks it for a path.
    testsupport::TempDir home;
    testsupport::EnvGuard xdg { "XDG_DATA_HOME", home.file("share") };
    L10nScope l10n { AppLanguage::zhHans, QStringLiteral("CN"), "Europe/Berlin" };
};

TEST_P(RepeatedIds, EveryIdNamesOneItemAndNothingTypedIsLost)
{
    const auto& [store, c] = GetParam();
    Loaded loaded = loaders[store](c.ids, c.titles);

    std::vector<QString> texts;
    // A set folds equal ids together, so it ends up smaller than the list exactly when an id is
    // still shared.
    std::set<QString> ids;
    for (std::size_t i = 0; i < loaded.items.size(); ++i) {
        texts.push_back(loaded.items[i].second);
        ids.insert(loaded.items[i].first);
    }
    EXPECT_EQ(texts, c.texts);
    EXPECT_EQ(ids.size(), loaded.items.size()) << "an id still names two items";
    // Stops the test here on a mismatch, because the loop below indexes `sameId` by the position
    // of the loaded item.
    ASSERT_EQ(loaded.items.size(), c.sameId.size());
    for (std::size_t i = 0; i < loaded.items.size(); ++i) {
        // Each kept item's id: the stored one, or a fresh one for a different item under a taken id.
        const bool stored
            = std::any_of(c.ids.begin(), c.ids.end(), [&](int n) { return repeatedId(n) == loaded.items[i].first; });
        EXPECT_EQ(stored, c.sameId[i]) << "item " << i;
    }
    // A repair shows either as fewer items or as a fresh id. For { "A", "A", "B" } two of three
    // remain; for { "A", "A2", "B" } all three remain, but the second has sameId false. The sound
    // list meets neither condition and expects zero saves.
    const bool repaired
        = c.texts.size() != c.titles.size() || std::find(c.sameId.begin(), c.sameId.end(), false) != c.sameId.end();
    EXPECT_EQ(loaded.saves, repaired ? 1 : 0) << "the settled list is written back once, a sound one not at all";
    // The fresh ids must be the same in memory and in the saved list; otherwise the next load
    // would see other ids than this session used.
    if (repaired)
        EXPECT_EQ(loaded.saved, loaded.items);
}

// Three stores times four cases. In the last case the items A, A2, A2, A all have id 1: the first
// A stays, the first A2 gets a fresh id, the second A2 must be recognised as its copy although the
// ids now differ, and the last A is a copy of the first.
INSTANTIATE_TEST_SUITE_P(Stores, RepeatedIds,
    ::testing::Combine(::testing::Range(0, 3),
        ::testing::Values(RepeatCase { "soundListStaysAsItIs", { 1, 2 }, { "A", "B" }, { "A", "B" }, { true, true } },
            RepeatCase { "anExactCopyGoes", { 1, 1, 2 }, { "A", "A", "B" }, { "A", "B" }, { true, true } },
            RepeatCase { "aDifferentItemUnderATakenIdGetsAFreshOne", { 1, 1, 2 }, { "A", "A2", "B" },
                { "A", "A2", "B" }, { true, false, true } },
            RepeatCase { "aCopyOfTheReidentifiedOneGoesToo", { 1, 1, 1, 1 }, { "A", "A2", "A2", "A" }, { "A", "A2" },
                { true, false } })),
    [](const auto& info) {
        return std::string(storeNames[std::get<0>(info.param)]) + "_" + std::get<1>(info.param).name;
    });

// A to-do under a taken id that links the same reminder as the kept one would be dropped by the next
// merge, which allows one to-do per reminder: unlinked, it stays and becomes a reminder of its own.
TEST(RepeatedToDos, ARepeatLinkedToTheKeptOnesReminderIsUnlinked)
{
    WidgetStore::resetGuards();
    testsupport::TempDir home;
    testsupport::EnvGuard xdg { "XDG_DATA_HOME", home.file("share") };
    TodoFile file;
    // All three share id 1 but differ in title, so none counts as an exact copy and all must
    // survive.
    for (const char* title : { "A", "A edited", "B" }) {
        TodoItem item;
        item.id = repeatedId(1);
        item.title = QString::fromUtf8(title);
        item.created = item.updated = 800000000;
        // Chosen by the first letter: "A" and "A edited" both link "shared", and "B" links
        // "other".
        item.reminderID = title[0] == 'B' ? QStringLiteral("other") : QStringLiteral("shared");
        file.items.push_back(item);
    }
    WidgetStore::save(file, TodoStore::fileName);
    TodoStore::Environment env;
    env.now = [] { return 800000000.0; };
    env.later = [](double, std::function<void()>) {};
    env.cancel = [] {};
    env.save = [](const TodoFile&) {};
    env.post = [] {};
    env.makeEventStore = [] { return std::shared_ptr<ReminderStore>(); };
    TodoStore store(env);
    ASSERT_EQ(store.file().items.size(), 3u);
    EXPECT_EQ(store.file().items[0].reminderID, QStringLiteral("shared"));
    // The first item in file order keeps the link, and the later one loses it.
    EXPECT_FALSE(store.file().items[1].reminderID);
    EXPECT_EQ(store.file().items[2].reminderID, QStringLiteral("other")) << "a link of its own stays";
    WidgetStore::resetGuards();
}

// The note shown stays shown when the copies before it go.
TEST(RepeatedNotes, TheCurrentNoteFollowsItsNoteWhenCopiesBeforeItGo)
{
    WidgetStore::resetGuards();
    testsupport::TempDir home;
    testsupport::EnvGuard xdg { "XDG_DATA_HOME", home.file("share") };
    const QString a = repeatedId(1);
    // `current` is an index, here 2 for "two". Dropping the copy at index 1 moves "two" to index
    // 1, so the index has to drop by one to keep naming the same note.
    WidgetStore::save(
        NotesFile { { { a, "one", 1 }, { a, "one", 1 }, { repeatedId(2), "two", 1 } }, 2 }, NotesStore::fileName);
    NotesStore::Environment env;
    env.now = [] { return 800000000.0; };
    env.later = [](double, std::function<void()>) {};
    env.cancel = [] {};
    env.save = [](const NotesFile&) {};
    env.post = [] {};
    NotesStore store(env);
    ASSERT_EQ(store.file().notes.size(), 2u);
    EXPECT_EQ(store.file().current, 1);
    EXPECT_EQ(store.currentNote().text, QStringLiteral("two"));
    WidgetStore::resetGuards();
}

} // namespace
