// The widget pages over long lists and repeated keys: rows are made only around what a scroll area
// shows, keyed so that two items of one id keep a row each, and every refresh leaves as many rows as
// before. Also the stickies picker's form and the notes count's singular.

#include "WidgetPaneFixture.h"
#include "platform/ShortcutsTool.h"
#include "settings/NotesSettingsPane.h"
#include "settings/ScrolledRows.h"
#include "settings/ShortcutsSettingsPane.h"
#include "settings/StickiesSettingsPane.h"
#include "settings/TodoSettingsPane.h"
#include "settings/WidgetListCard.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/PillButton.h"
#include "widgets/shortcuts/ShortcutsStore.h"

#include <QDateTimeEdit>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// A list of labelled rows of two heights in a scroll area 400 points high: the rows made and shown
// can be counted, and each knows which item it shows.
class ScrolledRowsTest : public ::testing::Test {
protected:
    // The label above the list moves it off the content's origin, so a test that scrolls must
    // convert row positions with mapTo() first. The scroll area is shown last, when the hooks the
    // list needs to make its rows are in place.
    ScrolledRowsTest()
    {
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(new QLabel(QStringLiteral("above the list")));
        rows = new ScrolledRows(10);
        column->addWidget(rows);
        column->addStretch(1);
        // Lets the content follow its layout's size. Without it the content would keep its first
        // size and the scroll range would not grow with the list.
        scroll.setWidgetResizable(true);
        scroll.setWidget(content);
        scroll.resize(300, 400);
        // The first hook makes a row and counts it in made; the second rewrites the text of a row
        // that already exists. Both look the item up by index, so titles and kinds must be filled
        // before setItems() is called.
        rows->setHooks({ [this](std::size_t index, QWidget* parent) {
                            ++made;
                            auto* row = new QLabel(titles[index], parent);
                            // With the spacing of 10 given to the constructor, a row of kind 0
                            // takes up 30 points and a row of another kind 60. The positions and
                            // heights the tests expect rest on these numbers.
                            row->setFixedHeight(kinds[index] == 0 ? 20 : 50);
                            return row;
                        },
            [this](QWidget* row, std::size_t index) { static_cast<QLabel*>(row)->setText(titles[index]); } });
        scroll.show();
    }

    // Replaces the items with count new ones of a single kind, their ids "0", "1" and so on
    // without repeats. On return the layouts have settled, so a test can scroll at once.
    void list(int count, int kind = 0)
    {
        ids.clear();
        titles.clear();
        kinds.clear();
        for (int i = 0; i < count; ++i) {
            ids.push_back(QString::number(i));
            titles.push_back(QStringLiteral("item %1").arg(i));
            kinds.push_back(kind);
        }
        rows->setItems(ids, kinds);
        // The scroll area learns the new height when the layouts between have run, a round each.
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }

    // Widgets this list holds that are not yet deleted.
    int alive() const
    {
        // A row dropped with deleteLater() stays a child until its deferred delete is handled.
        // Sending those events first keeps rows already given up out of the count.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return int(rows->findChildren<QLabel*>(Qt::FindDirectChildrenOnly).size());
    }

    // Reads the texts from the labels themselves, not from titles, so a row that was kept but not
    // refreshed shows up as a wrong text.
    QStringList shownTitles() const
    {
        QStringList out;
        for (auto& [index, row] : rows->built())
            out << static_cast<QLabel*>(row)->text();
        return out;
    }

    // Owns the content widget and, through it, the list that rows points to.
    QScrollArea scroll;
    ScrolledRows* rows;
    // The three vectors run in parallel: index i in each describes the same item. A test that
    // changes one must change the others alike before it calls setItems().
    std::vector<QString> ids;
    std::vector<QString> titles;
    std::vector<int> kinds;
    // Counts calls of the making hook over the whole test and never goes down, unlike alive(),
    // which tells how many rows exist now.
    int made = 0;
};

TEST_F(ScrolledRowsTest, ALongListMakesRowsOnlyAroundTheViewAndIsAsTallAsAllOfThem)
{
    list(10000);
    // Each item takes 20 points plus a gap of 10, and the last has no gap below it: 10000 * 30 -
    // 10 = 299990. The full height must hold although few rows exist, or the scroll bar could not
    // reach the end.
    EXPECT_EQ(rows->height(), 10000 * 30 - 10);
    // A view 400 points high shows about 14 rows of 30 points, so 200 leaves ample room for spare
    // rows around it while still catching a list that makes them all.
    EXPECT_LT(made, 200) << "rows were made for items far out of view";
    EXPECT_LE(alive(), 200);
    ASSERT_FALSE(rows->built().empty());
    EXPECT_EQ(rows->built().front().first, 0u);
}

TEST_F(ScrolledRowsTest, ScrollingMakesTheRowsComingIntoViewAndDropsFarOnes)
{
    list(10000);
    // rowTop() counts from the top of the list, while the scroll bar counts from the top of the
    // content, which begins with the label. mapTo() adds the difference.
    const int top = rows->mapTo(scroll.widget(), QPoint(0, rows->rowTop(7000))).y();
    scroll.verticalScrollBar()->setValue(top);
    auto built = rows->built();
    ASSERT_FALSE(built.empty());
    EXPECT_LE(built.front().first, 7000u);
    // With row 7000 at the top of a view of 400 points, row 7013 starts 13 * 30 = 390 points down
    // and is the last one partly in view.
    EXPECT_GE(built.back().first, 7013u) << "the rows in view were not made";
    EXPECT_GT(built.front().first, 100u) << "the rows at the start stayed";
    EXPECT_LE(alive(), 200);
    for (auto& [index, row] : built) {
        // Rows made late must sit exactly where the arithmetic puts them and carry their own
        // item's text, not that of a row shown there before.
        EXPECT_EQ(row->y(), rows->rowTop(index));
        EXPECT_EQ(static_cast<QLabel*>(row)->text(), titles[index]);
    }
}

TEST_F(ScrolledRowsTest, RowsOfEachKindTakeTheirOwnHeight)
{
    ids = { "a", "b", "c" };
    titles = { "a", "b", "c" };
    kinds = { 0, 1, 0 };
    rows->setItems(ids, kinds);
    EXPECT_EQ(rows->rowTop(1), 30);
    // The first row ends its share at 20 + 10 = 30, the second adds 50 + 10 and so puts the third
    // at 90. The last adds 20 without a gap, which gives the height of 110.
    EXPECT_EQ(rows->rowTop(2), 90);
    EXPECT_EQ(rows->height(), 110);
}

TEST_F(ScrolledRowsTest, RepeatedIdsKeepOneRowEachThroughManyRefreshes)
{
    ids = { "a", "a", "b", "a" };
    titles = { "first a", "second a", "b", "third a" };
    kinds = { 0, 0, 0, 0 };
    rows->setItems(ids, kinds);
    std::vector<QWidget*> first;
    // The row pointers are kept in order to compare identity later: equal texts alone would not
    // tell a kept row from one made anew.
    for (auto& [index, row] : rows->built())
        first.push_back(row);
    for (int i = 0; i < 60; ++i)
        rows->setItems(ids, kinds);
    EXPECT_EQ(alive(), 4) << "refreshes grew stray rows";
    std::vector<QWidget*> now;
    for (auto& [index, row] : rows->built())
        now.push_back(row);
    EXPECT_EQ(now, first) << "a row was made anew";
    EXPECT_EQ(shownTitles(), (QStringList { "first a", "second a", "b", "third a" }));

    // One of the repeats goes: its row goes with it, the others stay.
    ids = { "a", "b", "a" };
    titles = { "first a", "b", "second a" };
    kinds = { 0, 0, 0 };
    rows->setItems(ids, kinds);
    // Three items had the id "a" and two are left, so exactly one row must go. The title of the
    // last one changes as well, from "third a" to "second a", so the rows that stay must also be
    // refreshed.
    EXPECT_EQ(alive(), 3);
    EXPECT_EQ(shownTitles(), (QStringList { "first a", "b", "second a" }));
}

TEST_F(ScrolledRowsTest, ARowHoldingTheFocusStaysWhenScrolledAway)
{
    scroll.activateWindow();
    // A widget has the keyboard focus only while its window is active, so the test waits for that
    // before it relies on hasFocus().
    ASSERT_TRUE(QTest::qWaitForWindowActive(&scroll));
    list(10000);
    QWidget* held = rows->built().front().second;
    held->setFocusPolicy(Qt::StrongFocus);
    held->setFocus();
    ASSERT_TRUE(held->hasFocus());
    const int top = rows->mapTo(scroll.widget(), QPoint(0, rows->rowTop(9000))).y();
    scroll.verticalScrollBar()->setValue(top);
    // The focused row is still the first in built() although it lies some 9000 rows above the
    // view. Deleting it would take the focus away from whoever is typing in it.
    EXPECT_EQ(rows->built().front().second, held);
    EXPECT_TRUE(held->hasFocus());

    // Its item gone, it goes too.
    ids.erase(ids.begin());
    titles.erase(titles.begin());
    kinds.erase(kinds.begin());
    // The ids now begin with "1", so no item matches the held row's id "0", and the focus alone
    // must not keep it.
    rows->setItems(ids, kinds);
    for (auto& [index, row] : rows->built())
        EXPECT_NE(row, held);
}

// MARK: pages over long lists and repeated keys

class LongListPagesTest : public WidgetPaneFixture {
protected:
    // The window goes first because its page holds references to the stores. Left to the default
    // order, the stores, members of this class, would be destroyed before the window, which
    // belongs to the base. The language is global and is put back for later tests.
    ~LongListPagesTest() override
    {
        window.reset();
        todo.reset();
        board.reset();
        shortcuts.reset();
        L10n::set(AppLanguage::system);
    }

    // Pads the number with zeros to twelve decimal digits, so 2501 ends the id as 000000002501 and
    // a test can work out the id of an item from its index.
    static QString uuid(int n) { return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')); }

    // The page in a scroll area 900 points high, as the widgets tab shows it.
    template <typename Page> Page* scrolled(Page* page)
    {
        // A new window replaces the previous one and takes any page in it along, so a page pointer
        // from an earlier call must not be used after this.
        window = std::make_unique<QWidget>();
        setSettingsContext(window.get(), SettingsContext { ColorScheme::light, true, model.get() });
        auto* layout = new QVBoxLayout(window.get());
        auto* area = new QScrollArea;
        area->setWidgetResizable(true);
        layout->addWidget(area);
        auto* content = new QWidget;
        setSettingsContext(content, SettingsContext { ColorScheme::light, true, model.get() });
        auto* column = new QVBoxLayout(content);
        page->setParent(content);
        column->addWidget(page);
        area->setWidget(content);
        window->resize(640, 900);
        window->show();
        QApplication::processEvents();
        return page;
    }

    TodoSettingsPane* todoPage(int count)
    {
        TodoFile file;
        for (int i = 0; i < count; ++i) {
            TodoItem item;
            item.id = uuid(i);
            item.title = QStringLiteral("to-do %1").arg(i);
            item.created = item.updated = 800000000 + i;
            file.items.push_back(item);
        }
        // The file is written before the store is made, so that the store starts out with these
        // items. The environment's own save does nothing, and changes made during a test stay in
        // memory.
        WidgetStore::save(file, TodoStore::fileName);
        TodoStore::Environment env;
        env.now = [this] { return wall; };
        // Delayed work is dropped, not run, so nothing a test did not ask for happens behind its
        // back.
        env.later = [](double, std::function<void()>) {};
        env.cancel = [] {};
        env.save = [](const TodoFile&) {};
        env.post = [] { NotificationCenter::defaultCenter().post(TodoStore::didChange); };
        env.makeEventStore = [] { return std::shared_ptr<ReminderStore>(); };
        todo = std::make_unique<TodoStore>(env);
        // Made under a stand-in with the embedded flag, as the page table makes it.
        QWidget staging;
        setSettingsContext(&staging, SettingsContext { ColorScheme::light, true, model.get() });
        auto* page = new TodoSettingsPane(*model, *todo, &staging);
        // The page is a child of staging, a local that deletes its children when it leaves scope.
        // Taking the page out first keeps it alive for scrolled().
        page->setParent(nullptr);
        return scrolled(page);
    }

    StickiesSettingsPane* stickiesPage(std::vector<StickyItem> items)
    {
        WidgetStore::save(StickiesFile { std::move(items) }, StickyBoard::fileName);
        StickyBoard::Environment env;
        env.now = [this] { return wall; };
        env.save = [](const StickiesFile&) {};
        env.post = [] { NotificationCenter::defaultCenter().post(StickyBoard::didChange); };
        env.detector = []() -> const DateDetector& { return StickyBoard::standardDetector(); };
        board = std::make_unique<StickyBoard>(env);
        QWidget staging;
        setSettingsContext(&staging, SettingsContext { ColorScheme::light, true, model.get() });
        auto* page = new StickiesSettingsPane(
            *model, *board, [this] { return wall; }, &staging);
        page->setParent(nullptr);
        return scrolled(page);
    }

    // Makes a note whose id and title follow from n. Without a due time the row is expected to
    // offer its button for setting one in place of the picker.
    static StickyItem sticky(int n, std::optional<double> due)
    {
        StickyItem item;
        item.id = uuid(n);
        item.title = QStringLiteral("note %1").arg(n);
        item.due = due;
        item.created = 800000000 + n;
        return item;
    }

    static QScrollArea* areaOf(QWidget* widget)
    {
        for (QWidget* w = widget->parentWidget(); w; w = w->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(w))
                return area;
        }
        return nullptr;
    }

    // Brings the row at index to the top of the view. The ASSERT ends only this helper, not the
    // test that called it, so a caller still has to check that the row it wants was made.
    static void scrollTo(WidgetListCard* card, std::size_t index)
    {
        QScrollArea* area = areaOf(card);
        ASSERT_NE(area, nullptr);
        area->verticalScrollBar()->setValue(
            card->rowList()->mapTo(area->widget(), QPoint(0, card->rowList()->rowTop(index))).y());
    }

    std::unique_ptr<TodoStore> todo;
    std::unique_ptr<StickyBoard> board;
    std::unique_ptr<ShortcutsStore> shortcuts;
};

TEST_F(LongListPagesTest, AToDoRowMadeAsItScrollsInActsOnItsOwnItem)
{
    TodoSettingsPane* page = todoPage(3000);
    EXPECT_LT(page->rows().size(), 150u);
    scrollTo(page->listCard(), 2000);
    TodoRow* row = nullptr;
    // rows() is read again after scrolling, since the rows it lists change with the view.
    for (TodoRow* r : page->rows()) {
        if (r->item().id == uuid(2000))
            row = r;
    }
    ASSERT_NE(row, nullptr) << "the row scrolled to was not made";
    EXPECT_EQ(row->titleLabel()->text(), QStringLiteral("to-do 2000"));
    row->checkBox()->click();
    EXPECT_TRUE(todo->file().items[2000].done);
    // The pointer found before the click is used again here, so the row has to outlive the change
    // the click made. The menu's first action sets priority 3.
    row->priorityMenu()->actions().front()->trigger();
    EXPECT_EQ(todo->file().items[2000].priority, 3);
    EXPECT_LT(page->rows().size(), 150u);
}

TEST_F(LongListPagesTest, AStickiesRowMadeAsItScrollsInHasItsPickerAndTimeButtons)
{
    std::vector<StickyItem> items;
    // Odd notes get a due time i hours after the test's clock and even ones get none, so 2501 and
    // 2502 are neighbours of the two forms.
    for (int i = 0; i < 3000; ++i)
        items.push_back(sticky(i, i % 2 ? std::optional<double>(wall + 3600 * i) : std::nullopt));
    StickiesSettingsPane* page = stickiesPage(items);
    EXPECT_LT(page->rows().size(), 150u);
    scrollTo(page->listCard(), 2501);
    StickySettingsRow* timed = nullptr;
    StickySettingsRow* untimed = nullptr;
    for (StickySettingsRow* r : page->rows()) {
        if (r->item().id == uuid(2501))
            timed = r;
        if (r->item().id == uuid(2502))
            untimed = r;
    }
    ASSERT_NE(timed, nullptr);
    ASSERT_NE(untimed, nullptr);
    EXPECT_TRUE(timed->picker()->isVisibleTo(window.get()));
    EXPECT_EQ(double(timed->picker()->dateTime().toSecsSinceEpoch()), wall + 3600 * 2501);
    EXPECT_FALSE(untimed->picker()->isVisibleTo(window.get()));
    untimed->setTimeButton()->click();
    // A note without a time gets one an hour after the test's clock, not after its neighbour's
    // time.
    EXPECT_EQ(*board->file().items[2502].due, wall + 3600);
    // The row grew its picker: the rows below moved down with it, none overlaps.
    std::vector<StickySettingsRow*> rows = page->rows();
    // Starts at 1 because each row is compared with the one above it. This relies on rows()
    // listing them from top to bottom.
    for (std::size_t i = 1; i < rows.size(); ++i)
        EXPECT_GE(rows[i]->y(), rows[i - 1]->y() + rows[i - 1]->height()) << "row " << i << " overlaps";
}

TEST_F(LongListPagesTest, TwoScriptsListedUnderOneNameKeepTwoRowsThroughEveryStoreChange)
{
    auto tool = std::make_shared<FakeShortcutsTool>();
    tool->setHandler([](const QStringList& arguments) {
        ShortcutsTool::Output output;
        output.status = 0;
        // "x" and "x " trim alike.
        if (arguments.value(0) == QLatin1String("list"))
            output.standardOutput = "x\nx \nother\n";
        return output;
    });
    ShortcutsStore::Environment env;
    env.tool = tool;
    env.save = [](const ShortcutsFile&) {};
    env.post = [] { NotificationCenter::defaultCenter().post(ShortcutsStore::didChange); };
    env.log = [](const QString&) {};
    env.after = [](double, std::function<void()>) {};
    shortcuts = std::make_unique<ShortcutsStore>(env);
    auto* page = host(new ShortcutsSettingsPane(*model, *shortcuts));
    window->show();
    // The listing arrives later, not within the constructor, so the test waits up to 30 seconds
    // for it to end with its three names, the two alike ones included.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shortcuts->listing() && shortcuts->all().size() == 3; }, 30000));
    auto listRowsAlive = [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        int count = 0;
        // Searches the page's whole tree rather than asking listRows(), so a row the page has
        // forgotten but not deleted is counted too.
        for (QWidget* widget : page->findChildren<QWidget*>())
            count += dynamic_cast<ShortcutListRow*>(widget) != nullptr;
        return count;
    };
    EXPECT_EQ(listRowsAlive(), 3);
    // Picking and unpicking take turns, so each call differs from the one before it; the last,
    // with i at 39, leaves "other" unpicked.
    for (int i = 0; i < 40; ++i)
        shortcuts->setPicked(QStringLiteral("other"), i % 2 == 0);
    EXPECT_EQ(page->listRows().size(), 3u);
    EXPECT_EQ(listRowsAlive(), 3) << "store changes grew stray rows";
}

// MARK: small texts

struct CountCase {
    AppLanguage language;
    // The expected text for a count of one, as UTF-8, and below it the one for two.
    const char* one;
    const char* two;
};

class NoteCountTest : public WidgetPaneFixture, public ::testing::WithParamInterface<CountCase> {
protected:
    ~NoteCountTest() override { L10n::set(AppLanguage::system); }
};

TEST_P(NoteCountTest, OneNoteIsSingular)
{
    L10n::set(GetParam().language);
    EXPECT_EQ(NotesSettingsPane::noteCount(1), QString::fromUtf8(GetParam().one));
    EXPECT_EQ(NotesSettingsPane::noteCount(2), QString::fromUtf8(GetParam().two));
}

// Chinese, Japanese and Korean use the same word for both counts; English and German are the ones
// where the singular must differ, as in "1 Notiz" and "2 Notizen".
INSTANTIATE_TEST_SUITE_P(Languages, NoteCountTest,
    ::testing::Values(CountCase { AppLanguage::zhHans, "1 条", "2 条" },
        CountCase { AppLanguage::zhHant, "1 條", "2 條" }, CountCase { AppLanguage::en, "1 note", "2 notes" },
        CountCase { AppLanguage::ja, "1 件", "2 件" }, CountCase { AppLanguage::ko, "1개", "2개" },
        CountCase { AppLanguage::de, "1 Notiz", "2 Notizen" }));

struct FormCase {
    // Becomes part of the test's name, where GoogleTest takes only letters, digits and
    // underscores.
    const char* name;
    const char* icu;
    const char* qt;
};

class PickerFormTest : public ::testing::TestWithParam<FormCase> { };

TEST_P(PickerFormTest, IcuPatternsBecomeTheEditorsForm)
{
    EXPECT_EQ(StickySettingsRow::pickerFormat(QString::fromUtf8(GetParam().icu)), QString::fromUtf8(GetParam().qt));
}

// The year becomes "yyyy" and the day-half mark "a" becomes "AP". A space next to quoted text
// joins the quotes, so " 'at' " turns into "' at '", and a doubled quote stays doubled. Weekday
// and era go together with their separators: "EEE, d MMM y G" leaves "d MMM yyyy".
INSTANTIATE_TEST_SUITE_P(Patterns, PickerFormTest,
    ::testing::Values(FormCase { "english", "MMM d, y, h:mm a", "MMM d, yyyy, h:mm AP" },
        FormCase { "german", "d. MMM y, HH:mm", "d. MMM yyyy, HH:mm" },
        FormCase { "chinese", "y年M月d日 HH:mm", "yyyy年M月d日 HH:mm" },
        FormCase { "korean", "y년 MMM d일 a h:mm", "yyyy년 MMM d일 AP h:mm" },
        FormCase { "quotedLetters", "d MMM y 'at' HH:mm", "d MMM yyyy' at 'HH:mm" },
        FormCase { "quote", "HH 'o''clock'", "HH' o''clock'" },
        FormCase { "weekdayAndEraLeftOut", "EEE, d MMM y G", "d MMM yyyy" }),
    [](const auto& info) { return std::string(info.param.name); });

// The picker in each language: the date in that language's form, and an arrow click a step of an hour.
class PickerLanguageTest : public LongListPagesTest, public ::testing::WithParamInterface<AppLanguage> { };

TEST_P(PickerLanguageTest, ThePickerWritesTheDateAsTheLanguageDoesAndStepsByTheHour)
{
    L10n::set(GetParam());
    const double due = at(2026, 3, 10, 15, 30);
    StickiesSettingsPane* page = stickiesPage({ sticky(1, due) });
    ASSERT_EQ(page->rows().size(), 1u);
    QDateTimeEdit* picker = page->rows()[0]->picker();
    // The formatter takes milliseconds, the note holds seconds.
    EXPECT_EQ(picker->text(), L10n::formatter(QStringLiteral("yMMMdjmm"))->format(qint64(due) * 1000));
    EXPECT_EQ(picker->currentSection(), QDateTimeEdit::HourSection);
    // The step acts on the current section, so with the hour selected 15:30 becomes 16:30, and the
    // board must receive the new time at once.
    picker->stepUp();
    EXPECT_EQ(*board->file().items[0].due, due + 3600);
}

INSTANTIATE_TEST_SUITE_P(Languages, PickerLanguageTest,
    ::testing::Values(
        AppLanguage::zhHans, AppLanguage::zhHant, AppLanguage::en, AppLanguage::ja, AppLanguage::ko, AppLanguage::de));

} // namespace
