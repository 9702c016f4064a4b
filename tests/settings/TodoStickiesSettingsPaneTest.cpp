#include "WidgetPaneFixture.h"
#include "platform/reminders/FakeReminderStore.h"
#include "settings/NotesSettingsPane.h"
#include "settings/StickiesSettingsPane.h"
#include "settings/TodoSettingsPane.h"
#include "settings/WidgetListCard.h"
#include "settings/kit/BrandSwitch.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/PillButton.h"
#include "widgets/stickies/StickiesWidget.h"
#include "widgets/todo/TodoWidget.h"

#include <QAction>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QMenu>
#include <QTimeZone>
#include <QToolButton>

namespace {

// Both pages over a to-do store and a sticky board of their own: the fixture's clock, saves counted and
// written to the data folder, posts counted and sent to the default centre as the real ones do.
class ListPagesTest : public WidgetPaneFixture {
protected:
    ~ListPagesTest() override
    {
        window.reset();
        todo.reset();
        board.reset();
    }

    TodoStore& makeTodo(std::vector<TodoItem> items = {}, bool sync = false)
    {
        if (!items.empty() || sync) {
            TodoFile file;
            file.items = std::move(items);
            file.syncReminders = sync;
            WidgetStore::save(file, TodoStore::fileName);
        }
        TodoStore::Environment env;
        env.now = [this] { return wall; };
        env.later = [](double, std::function<void()>) {};
        env.cancel = [] {};
        env.save = [this](const TodoFile& file) {
            ++saves;
            WidgetStore::save(file, TodoStore::fileName);
        };
        env.post = [this] {
            ++posts;
            NotificationCenter::defaultCenter().post(TodoStore::didChange);
        };
        env.makeEventStore = [this]() -> std::shared_ptr<ReminderStore> {
            auto fake = std::make_shared<FakeReminderStore>();
            fake->setAuthorizationStatus(access);
            fake->setGrantsAccess(false);
            return fake;
        };
        todo = std::make_unique<TodoStore>(env);
        return *todo;
    }

    StickyBoard& makeBoard(std::vector<StickyItem> items = {})
    {
        if (!items.empty())
            WidgetStore::save(StickiesFile { std::move(items) }, StickyBoard::fileName);
        StickyBoard::Environment env;
        env.now = [this] { return wall; };
        env.save = [this](const StickiesFile& file) {
            ++saves;
            WidgetStore::save(file, StickyBoard::fileName);
        };
        env.post = [this] {
            ++posts;
            NotificationCenter::defaultCenter().post(StickyBoard::didChange);
        };
        env.detector = []() -> const DateDetector& { return StickyBoard::standardDetector(); };
        board = std::make_unique<StickyBoard>(env);
        return *board;
    }

    TodoSettingsPane& todoPage(std::vector<TodoItem> items = {}, bool sync = false)
    {
        makeTodo(std::move(items), sync);
        auto* page = host(new TodoSettingsPane(*model, *todo));
        saves = posts = 0;
        return *page;
    }
    StickiesSettingsPane& stickiesPage(std::vector<StickyItem> items = {})
    {
        makeBoard(std::move(items));
        auto* page = host(new StickiesSettingsPane(*model, *board, [this] { return wall; }));
        saves = posts = 0;
        return *page;
    }

    static QString uuid(int n) { return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')); }
    static TodoItem task(int n, const QString& title, bool done = false, int priority = 0)
    {
        TodoItem item;
        item.id = uuid(n);
        item.title = title;
        item.done = done;
        item.priority = priority;
        item.created = item.updated = 800000000 + n;
        if (done)
            item.doneAt = item.updated;
        return item;
    }
    static StickyItem sticky(int n, const QString& title, bool done = false, std::optional<double> due = {})
    {
        StickyItem item;
        item.id = uuid(n);
        item.title = title;
        item.done = done;
        item.due = due;
        item.created = 800000000 + n;
        if (done)
            item.doneAt = item.created;
        return item;
    }
    template <typename Row> static QStringList titles(const std::vector<Row*>& rows)
    {
        QStringList out;
        for (Row* row : rows)
            out << row->titleLabel()->text();
        return out;
    }
    bool shown(QWidget* widget) const { return widget->isVisibleTo(window.get()); }
    static QAction* action(QMenu* menu, const QString& text)
    {
        for (QAction* a : menu->actions()) {
            if (a->text() == text)
                return a;
        }
        return nullptr;
    }
    // The picker's current value as wall seconds.
    static double pickerValue(QDateTimeEdit* picker) { return double(picker->dateTime().toSecsSinceEpoch()); }

    WidgetListCard* emptyTodoCard() { return todoPage().listCard(); }
    WidgetListCard* emptyStickiesCard() { return stickiesPage().listCard(); }
    using CardOpener = WidgetListCard* (ListPagesTest::*)();
    static std::vector<CardOpener> listCards()
    {
        return { &ListPagesTest::emptyTodoCard, &ListPagesTest::emptyStickiesCard };
    }

    ReminderAuthorization access = ReminderAuthorization::Denied;
    int saves = 0;
    int posts = 0;
    std::unique_ptr<TodoStore> todo;
    std::unique_ptr<StickyBoard> board;
};

// MARK: the list card, on both pages

TEST_F(ListPagesTest, OpenItemsComeFirstInStoredOrderOnBothPages)
{
    const QStringList expected { "B", "D", "A", "C" };
    TodoSettingsPane& t = todoPage({ task(1, "A", true), task(2, "B"), task(3, "C", true), task(4, "D") });
    EXPECT_EQ(titles(t.rows()), expected);
    EXPECT_TRUE(shown(t.listCard()->clearButton()));
    StickiesSettingsPane& s
        = stickiesPage({ sticky(1, "A", true), sticky(2, "B"), sticky(3, "C", true), sticky(4, "D") });
    EXPECT_EQ(titles(s.rows()), expected);
    EXPECT_TRUE(shown(s.listCard()->clearButton()));
}

TEST_F(ListPagesTest, AnEmptyListShowsOnlyTheAddRow)
{
    // Each page in turn: a new host window takes the place of the last.
    for (auto open : listCards()) {
        WidgetListCard* card = (this->*open)();
        EXPECT_TRUE(shown(card->addLine()));
        EXPECT_FALSE(shown(card->rowArea()));
        EXPECT_FALSE(shown(card->clearButton()));
    }
}

TEST_F(ListPagesTest, ClearingDeletesEachFinishedToDoButClearsStickiesInOneStep)
{
    TodoSettingsPane& t = todoPage({ task(1, "A", true), task(2, "B"), task(3, "C", true) });
    t.listCard()->clearButton()->click();
    EXPECT_EQ(saves, 2);
    EXPECT_EQ(posts, 2);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(titles(t.rows()), QStringList { "B" });
    EXPECT_FALSE(shown(t.listCard()->clearButton()));

    StickiesSettingsPane& s = stickiesPage({ sticky(1, "A", true), sticky(2, "B"), sticky(3, "C", true) });
    s.listCard()->clearButton()->click();
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(titles(s.rows()), QStringList { "B" });
    EXPECT_FALSE(shown(s.listCard()->clearButton()));
}

TEST_F(ListPagesTest, ABlankDraftDisablesAddButReturnStillEmptiesTheField)
{
    for (auto open : listCards()) {
        WidgetListCard* card = (this->*open)();
        QLineEdit* field = card->addLine()->field();
        field->setText(QStringLiteral(" \t "));
        EXPECT_FALSE(card->addLine()->addButton()->isEnabled());
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(field->text(), QString());
        EXPECT_EQ(saves, 0);
        field->setText(QStringLiteral(" x"));
        EXPECT_TRUE(card->addLine()->addButton()->isEnabled());
    }
    EXPECT_TRUE(todo->file().items.empty());
    EXPECT_TRUE(board->file().items.empty());
}

TEST_F(ListPagesTest, MarksTypedBeforeAToDoGiveItsPriorityAtTheEndOfTheOpenRows)
{
    TodoSettingsPane& t = todoPage({ task(1, "A", true), task(2, "B") });
    QLineEdit* field = t.listCard()->addLine()->field();
    QTest::keyClicks(field, QStringLiteral("!! call bank"));
    QTest::keyClick(field, Qt::Key_Return);

    EXPECT_EQ(field->text(), QString());
    ASSERT_EQ(t.rows().size(), 3u);
    EXPECT_EQ(titles(t.rows()), (QStringList { "B", "call bank", "A" }));
    EXPECT_EQ(t.rows()[1]->item().priority, 2);
    EXPECT_EQ(t.rows()[1]->priorityButton()->text(), QStringLiteral("优先级 中"));
}

TEST_F(ListPagesTest, ATimeTypedAtTheEndOfAStickyShowsInThePicker)
{
    StickiesSettingsPane& s = stickiesPage();
    QLineEdit* field = s.listCard()->addLine()->field();
    QTest::keyClicks(field, QStringLiteral("call mum 15:30"));
    s.listCard()->addLine()->addButton()->click();

    ASSERT_EQ(s.rows().size(), 1u);
    StickySettingsRow* row = s.rows()[0];
    EXPECT_EQ(row->titleLabel()->text(), QStringLiteral("call mum"));
    ASSERT_TRUE(row->item().due);
    EXPECT_EQ(*row->item().due, at(2026, 3, 10, 15, 30));
    EXPECT_TRUE(shown(row->picker()));
    EXPECT_TRUE(shown(row->noTimeButton()));
    EXPECT_FALSE(shown(row->setTimeButton()));
    EXPECT_EQ(pickerValue(row->picker()), at(2026, 3, 10, 15, 30));
}

// MARK: to-do rows

TEST_F(ListPagesTest, ACheckBoxTakesItsPriorityColourAndADoneOneAtLeastTheLowOne)
{
    TodoSettingsPane& t = todoPage({ task(1, "A", true, 0), task(2, "B", false, 3) });
    TodoRow* done = t.rows()[1];
    EXPECT_EQ(done->checkBox()->symbol(), QStringLiteral("checkmark.circle.fill"));
    EXPECT_EQ(done->checkBox()->color(), TodoPriority::color(1));
    EXPECT_EQ(t.rows()[0]->checkBox()->color(), TodoPriority::color(3));

    done->checkBox()->click();
    // Both open now: stored order puts it first, the same row moved.
    TodoRow* reopened = t.rows()[0];
    ASSERT_EQ(reopened, done) << "the row was made anew";
    EXPECT_EQ(reopened->checkBox()->symbol(), QStringLiteral("circle"));
    QColor ring = reopened->checkBox()->color();
    EXPECT_EQ(ring.rgb() & 0xffffff, 0xffffffu);
    EXPECT_NEAR(ring.alphaF(), 0.45, 0.01);
}

TEST_F(ListPagesTest, PriorityLabelsAndMenu)
{
    TodoSettingsPane& t = todoPage({ task(1, "A", false, 7), task(2, "B", false, 1) });
    EXPECT_EQ(t.rows()[0]->priorityButton()->text(), QStringLiteral("优先级 无"));
    EXPECT_EQ(t.rows()[1]->priorityButton()->text(), QStringLiteral("优先级 低"));

    QMenu* menu = t.rows()[0]->priorityMenu();
    QStringList entries;
    for (QAction* a : menu->actions())
        entries << a->text();
    EXPECT_EQ(entries, (QStringList { "高", "中", "低", "无" }));
    action(menu, QStringLiteral("高"))->trigger();
    EXPECT_EQ(todo->file().items[0].priority, 3);
    EXPECT_EQ(t.rows()[0]->priorityButton()->text(), QStringLiteral("优先级 高"));
}

TEST_F(ListPagesTest, TomorrowIsTheNextMidnightAndRemovalNeedsADate)
{
    struct Case {
        double now;
        double tomorrow;
        double inTwoDays;
    };
    // The last two are on the day before clocks go forward in Berlin.
    const Case cases[] = { { at(2026, 3, 10, 10, 0), at(2026, 3, 11, 0, 0), at(2026, 3, 12, 0, 0) },
        { at(2024, 3, 30, 23, 50), at(2024, 3, 31, 0, 0), at(2024, 4, 1, 0, 0) },
        { at(2024, 3, 30, 0, 10), at(2024, 3, 31, 0, 0), at(2024, 4, 1, 0, 0) } };
    for (const Case& c : cases) {
        wall = c.now;
        TodoSettingsPane& t = todoPage({ task(1, "A") });
        TodoRow* row = t.rows()[0];
        EXPECT_EQ(row->dateButton()->text(), QStringLiteral("加日期"));
        EXPECT_EQ(action(row->dateMenu(), QStringLiteral("去掉日期")), nullptr);

        action(row->dateMenu(), QStringLiteral("明天"))->trigger();
        ASSERT_TRUE(todo->file().items[0].due);
        EXPECT_EQ(*todo->file().items[0].due, c.tomorrow);
        QDate day = QDateTime::fromSecsSinceEpoch(qint64(c.tomorrow)).date();
        EXPECT_EQ(row->dateButton()->text(), QStringLiteral("%1月%2日").arg(day.month()).arg(day.day()));

        action(row->dateMenu(), QStringLiteral("后天"))->trigger();
        EXPECT_EQ(*todo->file().items[0].due, c.inTwoDays);

        QAction* remove = action(row->dateMenu(), QStringLiteral("去掉日期"));
        ASSERT_NE(remove, nullptr);
        remove->trigger();
        EXPECT_FALSE(todo->file().items[0].due);
        EXPECT_EQ(row->dateButton()->text(), QStringLiteral("加日期"));
    }
}

// MARK: sync card

TEST_F(ListPagesTest, SyncWithoutAccessShowsTheStatusAndNoSyncButton)
{
    TodoSettingsPane& t = todoPage();
    EXPECT_FALSE(shown(t.syncDetail()));

    t.syncSwitch()->click();

    EXPECT_TRUE(todo->file().syncReminders);
    EXPECT_TRUE(t.syncSwitch()->isOn());
    ASSERT_FALSE(todo->syncStatus().isEmpty());
    EXPECT_TRUE(shown(t.syncDetail()));
    EXPECT_EQ(t.syncDetail()->text(), todo->syncStatus());
    EXPECT_FALSE(shown(t.syncButton()));

    t.syncSwitch()->click();
    EXPECT_FALSE(todo->file().syncReminders);
    EXPECT_FALSE(t.syncSwitch()->isOn());
    EXPECT_FALSE(shown(t.syncDetail()));
    EXPECT_FALSE(shown(t.syncButton()));
}

TEST_F(ListPagesTest, SyncWithAccessOffersSyncNow)
{
    access = ReminderAuthorization::FullAccess;
    TodoSettingsPane& t = todoPage({}, true);
    EXPECT_TRUE(t.syncSwitch()->isOn());
    EXPECT_TRUE(shown(t.syncButton()));
}

// MARK: stickies rows

TEST_F(ListPagesTest, SetATimeIsAnHourFromNow)
{
    const std::pair<double, double> cases[]
        = { { at(2026, 3, 10, 10, 20), at(2026, 3, 10, 11, 20) }, { at(2026, 3, 10, 23, 30), at(2026, 3, 11, 0, 30) } };
    for (auto [now, expected] : cases) {
        wall = now;
        StickiesSettingsPane& s = stickiesPage({ sticky(1, "A") });
        StickySettingsRow* row = s.rows()[0];
        EXPECT_TRUE(shown(row->setTimeButton()));
        EXPECT_FALSE(shown(row->picker()));
        row->setTimeButton()->click();
        ASSERT_TRUE(board->file().items[0].due);
        EXPECT_EQ(*board->file().items[0].due, expected);
        EXPECT_TRUE(shown(row->picker()));
        EXPECT_EQ(pickerValue(row->picker()), expected);
    }
}

TEST_F(ListPagesTest, ANewPickerTimeReArmsAFiredNoteTheSameTimeDoesNot)
{
    double due = at(2026, 3, 10, 9, 0);
    StickyItem fired = sticky(1, "A", false, due);
    fired.alerted = true;
    StickiesSettingsPane& s = stickiesPage({ fired });
    QDateTimeEdit* picker = s.rows()[0]->picker();
    ASSERT_EQ(pickerValue(picker), due);

    // The shown time picked again.
    emit picker->dateTimeChanged(picker->dateTime());
    EXPECT_TRUE(board->file().items[0].alerted);

    picker->setDateTime(QDateTime::fromSecsSinceEpoch(qint64(due + 3600)));
    EXPECT_FALSE(board->file().items[0].alerted);
    EXPECT_EQ(*board->file().items[0].due, due + 3600);
}

// The picker's arrows step the hour, the minute and the day as a clock does, across midnight and the
// month's end; a section that does not carry (the month) keeps Qt's own step.
TEST_F(ListPagesTest, ThePickersArrowsCarryAcrossMidnight)
{
    struct Case {
        const char* name;
        QDateTimeEdit::Section section;
        int steps; // one up, or one down
        double from;
        double to;
    };
    const Case cases[] = {
        { "hour up at 23", QDateTimeEdit::HourSection, 1, at(2026, 3, 10, 23, 13), at(2026, 3, 11, 0, 13) },
        { "hour down at 0", QDateTimeEdit::HourSection, -1, at(2026, 3, 11, 0, 13), at(2026, 3, 10, 23, 13) },
        { "hour up midday", QDateTimeEdit::HourSection, 1, at(2026, 3, 10, 11, 0), at(2026, 3, 10, 12, 0) },
        { "minute up at 23:59", QDateTimeEdit::MinuteSection, 1, at(2026, 3, 31, 23, 59), at(2026, 4, 1, 0, 0) },
        { "day up at the month's end", QDateTimeEdit::DaySection, 1, at(2026, 3, 31, 9, 0), at(2026, 4, 1, 9, 0) },
        { "month up", QDateTimeEdit::MonthSection, 1, at(2026, 3, 10, 9, 0), at(2026, 4, 10, 9, 0) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StickiesSettingsPane& s = stickiesPage({ sticky(1, "A", false, c.from) });
        QDateTimeEdit* picker = s.rows()[0]->picker();
        ASSERT_EQ(pickerValue(picker), c.from);
        picker->setCurrentSection(c.section);
        // The arrow key, which like the arrow button does nothing where the step is not enabled.
        QTest::keyClick(picker, c.steps > 0 ? Qt::Key_Up : Qt::Key_Down);
        EXPECT_EQ(pickerValue(picker), c.to);
        ASSERT_TRUE(board->file().items[0].due);
        EXPECT_EQ(*board->file().items[0].due, c.to);
        EXPECT_EQ(picker->currentSection(), c.section) << "the stepped section stays the one being set";
    }
}

TEST_F(ListPagesTest, DoneHidesTheDueLineAndReopeningShowsItUnchanged)
{
    double due = at(2026, 3, 10, 15, 0);
    StickiesSettingsPane& s = stickiesPage({ sticky(1, "A", false, due) });
    StickySettingsRow* row = s.rows()[0];
    row->checkBox()->click();
    EXPECT_FALSE(shown(row->dueLine()));
    EXPECT_EQ(row->checkBox()->color(), StickiesWidget::accent());
    row->checkBox()->click();
    EXPECT_TRUE(shown(row->dueLine()));
    EXPECT_EQ(*board->file().items[0].due, due);
    EXPECT_EQ(pickerValue(row->picker()), due);
}

// MARK: focus

TEST_F(ListPagesTest, ADraftAndATimeBeingTypedSurviveTheBoardsPosts)
{
    StickiesSettingsPane& s = stickiesPage({ sticky(1, "A", false, at(2026, 3, 10, 15, 0)) });
    ASSERT_TRUE(showActive());
    QLineEdit* field = s.listCard()->addLine()->field();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("buy"));

    board->tick();
    wall += 60;
    board->tick();
    board->add(QStringLiteral("from the island"));
    EXPECT_EQ(field->text(), QStringLiteral("buy"));
    EXPECT_TRUE(field->hasFocus());

    QDateTimeEdit* picker = s.rows()[0]->picker();
    picker->setFocus();
    picker->setCurrentSection(QDateTimeEdit::HourSection);
    QTest::keyClick(picker, Qt::Key_1);
    QString typed = picker->text();
    int before = saves;
    wall += 60;
    board->tick();
    board->add(QStringLiteral("another"));
    EXPECT_EQ(picker->text(), typed);
    EXPECT_TRUE(picker->hasFocus());
    EXPECT_EQ(saves, before + 1) << "only the island's add was written";
}

TEST_F(ListPagesTest, TheToDoDraftSurvivesChangesMadeElsewhere)
{
    TodoSettingsPane& t = todoPage({ task(1, "A") });
    ASSERT_TRUE(showActive());
    QLineEdit* field = t.listCard()->addLine()->field();
    TodoRow* row = t.rows()[0];
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("buy"));

    todo->add(QStringLiteral("from the island"));
    todo->toggle(uuid(1));

    EXPECT_EQ(field->text(), QStringLiteral("buy"));
    EXPECT_TRUE(field->hasFocus());
    ASSERT_EQ(t.rows().size(), 2u);
    EXPECT_EQ(t.rows()[1], row) << "the toggled row was made anew";
}

// MARK: bad input

TEST_F(ListPagesTest, MarkupInTitlesShowsAsTyped)
{
    const QString html = QStringLiteral("<b>bold</b> &amp;");
    KitLabel* label = todoPage({ task(1, html) }).rows()[0]->titleLabel();
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), html);
    label = stickiesPage({ sticky(1, html) }).rows()[0]->titleLabel();
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), html);
}

TEST_F(ListPagesTest, ARowWhoseItemWasDeletedElsewhereChangesNothing)
{
    TodoSettingsPane& t = todoPage({ task(1, "A"), task(2, "B") });
    TodoRow* gone = t.rows()[0];
    todo->remove(uuid(1));
    TodoFile before = todo->file();
    gone->checkBox()->click();
    action(gone->priorityMenu(), QStringLiteral("高"))->trigger();
    action(gone->dateMenu(), QStringLiteral("今天"))->trigger();
    gone->deleteButton()->click();
    EXPECT_EQ(todo->file(), before);

    StickiesSettingsPane& s = stickiesPage({ sticky(1, "A"), sticky(2, "B") });
    StickySettingsRow* note = s.rows()[0];
    board->remove(uuid(1));
    StickiesFile kept = board->file();
    note->checkBox()->click();
    note->setTimeButton()->click();
    note->deleteButton()->click();
    EXPECT_EQ(board->file(), kept);
}

TEST_F(ListPagesTest, AFarDueShowsClampedAndIsNotWrittenBack)
{
    for (double far : { 1e300, -1e300 }) {
        StickiesSettingsPane& s = stickiesPage({ sticky(1, "A", false, far) });
        QDateTimeEdit* picker = s.rows()[0]->picker();
        QDateTime expected = far > 0 ? picker->maximumDateTime() : picker->minimumDateTime();
        EXPECT_EQ(picker->dateTime().date(), expected.date());
        NotificationCenter::defaultCenter().post(StickyBoard::didChange);
        EXPECT_EQ(saves, 0);
        EXPECT_EQ(*board->file().items[0].due, far);

        TodoItem item = task(1, "A");
        item.due = far;
        TodoSettingsPane& t = todoPage({ item });
        EXPECT_FALSE(t.rows()[0]->dateButton()->text().isEmpty());
    }
}

} // namespace
