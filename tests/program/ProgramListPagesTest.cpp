// The to-do, stickies and notes pages as the running program shows them over lists grown over months or
// put together from a backup: thousands of items, and ids that repeat. A page opens at once, its rows
// are made as they scroll into the settings window and behave as any row does, and refreshes never
// grow rows for a repeated id.

#include "foundation/L10n.h"
#include "platform/NotificationCenter.h"
#include "program/ProgramFixture.h"
#include "settings/NotesSettingsPane.h"
#include "settings/SettingsController.h"
#include "settings/SettingsModel.h"
#include "settings/StickiesSettingsPane.h"
#include "settings/TodoSettingsPane.h"
#include "settings/WidgetDetail.h"
#include "settings/WidgetListCard.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/PillButton.h"
#include "support/Tools.h"
#include "widgets/SettingsPane.h"
#include "widgets/WidgetHost.h"
#include "widgets/WidgetKind.h"
#include "widgets/notes/NotesStore.h"
#include "widgets/stickies/StickyBoard.h"
#include "widgets/todo/TodoStore.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>

namespace {

// Seconds since 2001 of the program's wall time now, for the files.
constexpr double since2001 = 978307200;

void writeFile(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

std::string widgetPath(const std::string& name)
{
    return ProgramFixture::home() + "/share/Brightmoor/widgets/" + name;
}

nlohmann::json readJson(const std::string& path)
{
    std::ifstream in(path);
    return nlohmann::json::parse(in, nullptr, false);
}

std::string uuid(int n)
{
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", n);
    return text;
}

// One moment for every item a test writes: two copies of one item written a second apart would differ.
double writtenAt()
{
    static const double at = double(QDateTime::currentSecsSinceEpoch()) - since2001;
    return at;
}

nlohmann::json todoItem(const std::string& id, const std::string& title, bool done = false)
{
    const double now = writtenAt();
    nlohmann::json item = { { "id", id }, { "title", title }, { "done", done }, { "priority", 0 }, { "created", now },
        { "updated", now } };
    if (done)
        item["doneAt"] = now;
    return item;
}

nlohmann::json stickyItem(const std::string& id, const std::string& title, std::optional<double> dueIn = {})
{
    const double now = writtenAt();
    nlohmann::json item
        = { { "id", id }, { "title", title }, { "done", false }, { "alerted", false }, { "created", now } };
    if (dueIn)
        item["due"] = now + *dueIn;
    return item;
}

// The settings window as the program opens it on a widget's page, and that page.
class ProgramListPages : public ::testing::Test {
protected:
    // Writes the widget files and the language before the program starts, so its stores load them.
    void start(const std::string& language = "zh-Hans")
    {
        writeFile(ProgramFixture::configFolder() + "/defaults.json",
            R"({"language":")" + language
                + R"(","layoutAddedWeChat":true,"layoutAddedMusic":true,)"
                  R"("layoutAddedStickies":true})");
        program = std::make_unique<ProgramFixture>();
    }

    SettingsController& settings() { return program->settings(); }

    template <typename Page> Page* open(SettingsPane pane, WidgetKind kind)
    {
        WidgetHost::openSettings(pane);
        if (!ProgramFixture::turnUntil([&] { return settings().surface().windowVisible(); }, 30000))
            return nullptr;
        Page* found = nullptr;
        ProgramFixture::turnUntil(
            [&] {
                for (QWidget* widget : QApplication::allWidgets()) {
                    auto* detail = dynamic_cast<WidgetDetail*>(widget);
                    if (detail && detail->isVisible() && detail->kind() == kind) {
                        found = dynamic_cast<Page*>(detail->paneView());
                        return found != nullptr;
                    }
                }
                return false;
            },
            30000);
        return found;
    }

    // The scroll area the settings window shows the page in.
    static QScrollArea* scrollOf(QWidget* widget)
    {
        for (QWidget* w = widget->parentWidget(); w; w = w->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(w))
                return area;
        }
        return nullptr;
    }

    // Scrolls the window until the list's row `index` is in view; whether it got there.
    static bool scrollTo(WidgetListCard* card, std::size_t index)
    {
        QScrollArea* scroll = scrollOf(card);
        if (!scroll)
            return false;
        ScrolledRows* rows = card->rowList();
        const int top = rows->mapTo(scroll->widget(), QPoint(0, rows->rowTop(index))).y();
        scroll->verticalScrollBar()->setValue(top - 40);
        QApplication::processEvents();
        for (auto& [at, row] : rows->built()) {
            if (at == index)
                return row->isVisible();
        }
        return false;
    }

    template <typename Row> static Row* rowAt(WidgetListCard* card, std::size_t index)
    {
        for (auto& [at, row] : card->rowList()->built()) {
            if (at == index)
                return static_cast<Row*>(row);
        }
        return nullptr;
    }

    // The window as a person sees it, kept among the test artefacts.
    void keepLook(QWidget* page, const QString& name)
    {
        QWidget* window = page->window();
        QApplication::processEvents();
        QDir dir(QString::fromStdString(testsupport::artefactDir()));
        dir.mkpath(QStringLiteral("."));
        QImage image(window->size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::white);
        window->render(&image);
        EXPECT_TRUE(image.save(dir.filePath(name + QStringLiteral(".png"))));
    }

    // Rows of that type under a page, shown or not: the rows have no meta-object of their own, so
    // findChildren would count every widget.
    template <typename Row> static int madeRows(QWidget* page)
    {
        int count = 0;
        for (QWidget* widget : page->findChildren<QWidget*>())
            count += dynamic_cast<Row*>(widget) != nullptr;
        return count;
    }

    std::unique_ptr<ProgramFixture> program;
};

// MARK: long lists

TEST_F(ProgramListPages, AToDoPageOver3000ItemsOpensAtOnceAndItsRowsWorkAsTheyScrollIn)
{
    nlohmann::json items = nlohmann::json::array();
    for (int i = 0; i < 3000; ++i)
        items.push_back(todoItem(uuid(i), "to-do " + std::to_string(i)));
    writeFile(widgetPath("todo.json"),
        nlohmann::json {
            { "items", items }, { "syncReminders", false }, { "knownReminderIDs", nlohmann::json::array() } }
            .dump());
    start("de");

    QElapsedTimer opening;
    opening.start();
    auto* page = open<TodoSettingsPane>(SettingsPane::todo, WidgetKind::todo);
    ASSERT_NE(page, nullptr);
    // Generous for a busy machine; made whole it took seconds.
    EXPECT_LT(opening.elapsed(), 20000);
    ASSERT_EQ(page->listed().size(), 3000u);
    EXPECT_LT(page->rows().size(), 200u) << "a row was made for every to-do";
    EXPECT_GT(page->listCard()->rowList()->height(), 3000 * 20) << "the list is not as tall as its rows";

    // The last to-do's row, made as it scrolls in, ticks off that to-do and no other.
    WidgetListCard* card = page->listCard();
    ASSERT_TRUE(scrollTo(card, 2999));
    auto* last = rowAt<TodoRow>(card, 2999);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->titleLabel()->text(), QStringLiteral("to-do 2999"));
    EXPECT_EQ(rowAt<TodoRow>(card, 0), nullptr) << "rows far out of view stay";
    QTest::mouseClick(last->checkBox(), Qt::LeftButton);
    const TodoFile& file = TodoStore::shared().file();
    EXPECT_TRUE(file.items[2999].done);
    EXPECT_EQ(std::count_if(file.items.begin(), file.items.end(), [](const TodoItem& i) { return i.done; }), 1);

    // Finished items list last, so its row is the last one still, now showing its check mark.
    ASSERT_TRUE(scrollTo(card, 2999));
    TodoRow* ticked = rowAt<TodoRow>(card, 2999);
    ASSERT_NE(ticked, nullptr);
    EXPECT_EQ(ticked->item().id, file.items[2999].id);
    EXPECT_EQ(ticked->checkBox()->symbol(), QStringLiteral("checkmark.circle.fill"));
    EXPECT_LT(page->rows().size(), 200u);

    // A middle row's delete button removes its own to-do.
    ASSERT_TRUE(scrollTo(card, 1500));
    TodoRow* middle = rowAt<TodoRow>(card, 1500);
    ASSERT_NE(middle, nullptr);
    keepLook(page, QStringLiteral("todo-page-3000-de"));
    const QString id = middle->item().id;
    QTest::mouseClick(middle->deleteButton(), Qt::LeftButton);
    EXPECT_EQ(TodoStore::shared().file().items.size(), 2999u);
    EXPECT_TRUE(std::none_of(TodoStore::shared().file().items.begin(), TodoStore::shared().file().items.end(),
        [&](const TodoItem& i) { return i.id == id; }));
}

TEST_F(ProgramListPages, AStickiesPageOver3000NotesOpensAtOnceAndAScrolledInPickerMovesItsNoteByAnHour)
{
    nlohmann::json items = nlohmann::json::array();
    for (int i = 0; i < 3000; ++i)
        items.push_back(stickyItem(uuid(i), "note " + std::to_string(i), 86400.0 + i * 60));
    writeFile(widgetPath("stickies.json"), nlohmann::json { { "items", items } }.dump());
    start("en");

    QElapsedTimer opening;
    opening.start();
    auto* page = open<StickiesSettingsPane>(SettingsPane::stickies, WidgetKind::stickies);
    ASSERT_NE(page, nullptr);
    EXPECT_LT(opening.elapsed(), 20000);
    EXPECT_LT(page->rows().size(), 200u) << "a row and a date-time editor were made for every note";

    WidgetListCard* card = page->listCard();
    ASSERT_TRUE(scrollTo(card, 2500));
    auto* row = rowAt<StickySettingsRow>(card, 2500);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->titleLabel()->text(), QStringLiteral("note 2500"));
    const double before = *StickyBoard::shared().file().items[2500].due;
    keepLook(page, QStringLiteral("stickies-page-3000-en"));

    // One click on the picker's up arrow, where it starts.
    QDateTimeEdit* picker = row->picker();
    EXPECT_EQ(picker->currentSection(), QDateTimeEdit::HourSection);
    picker->stepUp();
    EXPECT_EQ(*StickyBoard::shared().file().items[2500].due, before + 3600) << "the note moved by more than an hour";
    EXPECT_TRUE(ProgramFixture::turnUntil([&] {
        nlohmann::json saved = readJson(widgetPath("stickies.json"));
        return saved.is_object() && saved["items"][2500]["due"].get<double>() > before - since2001 + 3599;
    })) << "the moved time reaches the file";

    // The board's minute posts keep the page as small as it was.
    const std::size_t rows = page->rows().size();
    for (int i = 0; i < 20; ++i)
        NotificationCenter::defaultCenter().post(StickyBoard::didChange);
    QApplication::processEvents();
    EXPECT_EQ(page->rows().size(), rows);
}

// MARK: repeated ids

TEST_F(ProgramListPages, ListsWithRepeatedIdsKeepTheirRowCountThroughRefreshesAndAreSavedBackSettled)
{
    // A copy of the first item under its id, and a different item under it too.
    writeFile(widgetPath("todo.json"),
        nlohmann::json {
            { "items",
                { todoItem(uuid(1), "A"), todoItem(uuid(1), "A"), todoItem(uuid(1), "B"), todoItem(uuid(2), "C") } },
            { "syncReminders", false }, { "knownReminderIDs", nlohmann::json::array() } }
            .dump());
    writeFile(widgetPath("stickies.json"),
        nlohmann::json { { "items", { stickyItem(uuid(1), "A"), stickyItem(uuid(1), "B"), stickyItem(uuid(1), "A") } } }
            .dump());
    writeFile(widgetPath("notes.json"),
        nlohmann::json { { "current", 1 },
            { "notes",
                { { { "id", uuid(1) }, { "text", "one" }, { "updated", 0.0 } },
                    { { "id", uuid(1) }, { "text", "two" }, { "updated", 0.0 } } } } }
            .dump());
    start();

    auto* todo = open<TodoSettingsPane>(SettingsPane::todo, WidgetKind::todo);
    ASSERT_NE(todo, nullptr);
    for (int i = 0; i < 30; ++i)
        NotificationCenter::defaultCenter().post(TodoStore::didChange);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(todo->rows().size(), 3u);
    EXPECT_EQ(madeRows<TodoRow>(todo), 3) << "refreshes grew stray rows";

    auto* stickies = open<StickiesSettingsPane>(SettingsPane::stickies, WidgetKind::stickies);
    ASSERT_NE(stickies, nullptr);
    for (int i = 0; i < 30; ++i)
        NotificationCenter::defaultCenter().post(StickyBoard::didChange);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(stickies->rows().size(), 2u);
    EXPECT_EQ(madeRows<StickySettingsRow>(stickies), 2);

    auto* notes = open<NotesSettingsPane>(SettingsPane::notes, WidgetKind::notes);
    ASSERT_NE(notes, nullptr);
    for (int i = 0; i < 30; ++i)
        NotificationCenter::defaultCenter().post(NotesStore::didChange);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(notes->rows().size(), 2u);
    EXPECT_EQ(madeRows<NoteRow>(notes), 2);
    EXPECT_TRUE(notes->rows()[1]->current()) << "the note shown is not the one shown before";

    // Each file written back with every id its own.
    for (auto [name, key] : { std::pair { "todo.json", "items" }, std::pair { "stickies.json", "items" },
             std::pair { "notes.json", "notes" } }) {
        nlohmann::json saved = readJson(widgetPath(name));
        ASSERT_TRUE(saved.is_object()) << name;
        std::set<std::string> ids;
        for (const auto& item : saved[key])
            ids.insert(item["id"].get<std::string>());
        EXPECT_EQ(ids.size(), saved[key].size()) << name;
    }
}

// MARK: small wrong results

TEST_F(ProgramListPages, OneNoteCountsAsOneNote)
{
    start("en");
    auto* notes = open<NotesSettingsPane>(SettingsPane::notes, WidgetKind::notes);
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(notes->countLabel()->text(), QStringLiteral("1 note"));
    // "New note" adds one only beside a note that holds something.
    NotesStore::shared().setText(
        QStringLiteral("milk"), NotesStore::shared().file().notes[0].id, NotesStore::SaveNow::yes);
    QTest::mouseClick(notes->newNoteButton(), Qt::LeftButton);
    EXPECT_EQ(notes->countLabel()->text(), QStringLiteral("2 notes"));
}

struct PickerCase {
    const char* language;
    const char* month; // March as the language names it
};

class ProgramStickiesPicker : public ProgramListPages, public ::testing::WithParamInterface<PickerCase> { };

TEST_P(ProgramStickiesPicker, ThePickerShowsTheDateInTheLanguagesFormAndStartsOnTheHour)
{
    const double due = double(QDateTime(QDate(2026, 3, 10), QTime(15, 30)).toSecsSinceEpoch()) - since2001;
    nlohmann::json note = stickyItem(uuid(1), "call mum");
    note["due"] = due;
    writeFile(
        widgetPath("stickies.json"), nlohmann::json { { "items", { note, stickyItem(uuid(2), "buy milk") } } }.dump());
    start(GetParam().language);
    auto* page = open<StickiesSettingsPane>(SettingsPane::stickies, WidgetKind::stickies);
    ASSERT_NE(page, nullptr);
    ASSERT_FALSE(page->rows().empty());
    QDateTimeEdit* picker = page->rows()[0]->picker();
    // As the language's own date formatter writes it.
    const QString written = L10n::formatter(QStringLiteral("yMMMdjmm"))->format(qint64(due + since2001) * 1000);
    EXPECT_EQ(picker->text(), written);
    EXPECT_TRUE(picker->text().contains(QString::fromUtf8(GetParam().month))) << picker->text().toStdString();
    EXPECT_EQ(picker->currentSection(), QDateTimeEdit::HourSection);
    keepLook(page, QStringLiteral("stickies-page-%1").arg(QString::fromUtf8(GetParam().language)));

    // Tabbing into it, which selects the first field, lands on the hour too.
    picker->setCurrentSection(QDateTimeEdit::DaySection);
    QFocusEvent tabbedIn(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(picker, &tabbedIn);
    EXPECT_EQ(picker->currentSection(), QDateTimeEdit::HourSection);
    picker->stepUp();
    EXPECT_EQ(*StickyBoard::shared().file().items[0].due, due + since2001 + 3600);
}

INSTANTIATE_TEST_SUITE_P(Languages, ProgramStickiesPicker,
    ::testing::Values(PickerCase { "en", "Mar" }, PickerCase { "de", "März" }),
    [](const auto& info) { return std::string(info.param.language); });

} // namespace
