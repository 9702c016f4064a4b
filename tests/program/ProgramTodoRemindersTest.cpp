// The running program's to-do list kept in step with a reminders folder: a folder that is empty for a
// moment (a sync tool restoring it, a mount point between mounts) costs no to-do.

#include "foundation/L10n.h"
#include "foundation/Prefs.h"
#include "island/IslandController.h"
#include "island/PlacedCanvas.h"
#include "platform/UserDefaults.h"
#include "platform/reminders/VdirReminderStore.h"
#include "program/ProgramFixture.h"
#include "settings/PhotosSettingsPane.h"
#include "settings/TodoSettingsPane.h"
#include "settings/WidgetDetail.h"
#include "settings/kit/PillButton.h"
#include "settings/kit/SettingsCard.h"
#include "support/Tools.h"
#include "widgets/WidgetKind.h"
#include "widgets/todo/TodoStore.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

// Creates the missing parent folders first, because an ofstream makes no directories and would
// fail without a word. An existing file is replaced, and the temporary stream closes at the end of
// its statement, so the text can be read back at once.
void writeFile(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

// A file that cannot be opened gives an empty string, so a poll that searches the result just
// finds nothing and tries again.
std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

// A to-do as todoman writes it.
std::string reminderFile(const std::string& uid, const std::string& title)
{
    // The uid and title go in as they are, so they must hold nothing that iCalendar text needs
    // escaped, such as commas, semicolons or line breaks.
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
        // The folder's path is spliced into the JSON unescaped, so it must contain no quote or
        // backslash.
        writeFile(ProgramFixture::configFolder() + "/defaults.json",
            R"({"layoutAddedWeChat":true,"layoutAddedMusic":true,"layoutAddedStickies":true,)"
            R"("tarnlight.reminders.folder":")"
                + folder + R"("})");
        // Sync is on, but no item and no reminder ID is known yet, so all three files count as new
        // and are imported by the first fetch.
        writeFile(todoPath, R"({"items":[],"syncReminders":true,"knownReminderIDs":[]})");
        for (const char* uid : { "milk", "rent", "post" })
            writeFile(folder + "/" + uid + ".ics", reminderFile(uid, std::string("buy ") + uid));
        // Built here and not as a plain member, so that the files above exist before the program
        // starts.
        program = std::make_unique<ProgramFixture>();
        ASSERT_TRUE(program->openIsland());
    }

    // The count alone does not show that a fetch is over: the store must also be idle and its
    // status must have moved on from the "syncing" text. A failed read that kept the items passes
    // too, so a caller to whom that matters checks for couldNotRead() as well.
    static bool settledWith(std::size_t count)
    {
        const TodoStore& store = TodoStore::shared();
        return !store.syncing() && store.file().items.size() == count && store.syncStatus() != started();
    }

    // Looked up on each call, so the comparison uses the text of the language now set.
    static QString started() { return L(QStringLiteral("正在同步…")); }
    static QString couldNotRead() { return L(QStringLiteral("这次没读到提醒事项，本地待办没动，稍后再同步。")); }

    std::string folder = ProgramFixture::home() + "/reminders";
    // A sibling of the synced folder: files moved here leave that folder, and the move stays a
    // plain rename.
    std::string aside = ProgramFixture::home() + "/reminders-aside";
    std::string todoPath = ProgramFixture::home() + "/share/Brightmoor/widgets/todo.json";
    std::unique_ptr<ProgramFixture> program;
};

TEST_F(ProgramTodoReminders, FolderEmptiedForOneFetchAndRestoredKeepsEveryToDo)
{
    ASSERT_TRUE(ProgramFixture::turnUntil([] { return settledWith(3); })) << "the to-dos of the folder were imported";
    // A copy, so that later changes in the store do not reach it and the comparisons below mean
    // something.
    const TodoFile before = TodoStore::shared().file();
    // The link to the reminder is part of what must survive, so each item has to have one before
    // the folder is emptied.
    for (const TodoItem& item : before.items)
        ASSERT_TRUE(item.reminderID) << item.title.toStdString();

    // Emptied as a sync tool does before it writes the files back.
    std::filesystem::create_directories(aside);
    for (const char* uid : { "milk", "rent", "post" })
        std::filesystem::rename(folder + "/" + uid + ".ics", aside + "/" + uid + ".ics");
    // This status proves that a fetch has seen the empty folder. Without the wait, the comparison
    // below could pass simply because nothing had noticed the change yet.
    ASSERT_TRUE(ProgramFixture::turnUntil([] { return TodoStore::shared().syncStatus() == couldNotRead(); }))
        << "the change in the folder brought a fetch that found nothing";
    EXPECT_EQ(TodoStore::shared().file(), before);
    // The saved file is checked apart from the list in memory, since a loss written to disk would
    // show only at the next start.
    for (const char* uid : { "milk", "rent", "post" })
        EXPECT_NE(readFile(todoPath).find(uid), std::string::npos) << uid;

    for (const char* uid : { "milk", "rent", "post" })
        std::filesystem::rename(aside + "/" + uid + ".ics", folder + "/" + uid + ".ics");
    // settledWith(3) can already hold before the restored files are read, because the failed fetch
    // kept all three items. The second condition makes this wait for a later fetch that succeeded.
    ASSERT_TRUE(ProgramFixture::turnUntil([] {
        return settledWith(3) && TodoStore::shared().syncStatus() != couldNotRead();
    })) << "the restored folder was read";
    EXPECT_EQ(TodoStore::shared().file(), before) << "the same three to-dos, still linked";
    // Well past the wait for a confirming fetch: nothing goes later either.
    ProgramFixture::turn(static_cast<int>(TodoStore::confirmDelay * 1000) + 1500);
    EXPECT_EQ(TodoStore::shared().file(), before);
    // Counts every entry directly in the folder. A fourth would mean that a kept to-do had lost
    // its link and was written out as a new reminder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 3)
        << "no reminder made twice";
}

}

namespace {

// The program with the to-do list in the left ear, synced with a folder of one to-do outside the home
// folder, and a second folder of one to-do in it, in the language of the row.
struct FolderCase {
    // Ends up in both the test's name and the picture's file name, so it must be unique and made
    // of letters, digits or underscores.
    const char* name;
    AppLanguage language;
};

class ProgramTodoFolderChoice : public ::testing::TestWithParam<FolderCase> {
protected:
    void SetUp() override
    {
        writeFile(ProgramFixture::home() + "/share/Brightmoor/layout.json",
            R"({"version":2,"left":["todo"],"right":[],"body":["clock"],"sizes":{"clock":"large"},)"
            R"("cells":{"clock":[0,0]}})");
        writeFile(ProgramFixture::configFolder() + "/defaults.json",
            R"({"layoutAddedWeChat":true,"layoutAddedMusic":true,"layoutAddedStickies":true,)"
            R"("tarnlight.reminders.folder":")"
                + first + R"("})");
        writeFile(ProgramFixture::home() + "/share/Brightmoor/widgets/todo.json",
            R"({"items":[],"syncReminders":true,"knownReminderIDs":[]})");
        // The two folders hold different uids, so after the switch the list has two to-dos to show
        // and not one matched pair.
        writeFile(first + "/milk.ics", reminderFile("milk", "buy milk"));
        writeFile(second + "/bread.ics", reminderFile("bread", "buy bread"));
        // As the language picker of the settings sets it.
        Prefs::shared().setLanguage(GetParam().language);
        program = std::make_unique<ProgramFixture>();
        ASSERT_TRUE(program->openIsland());
    }

    // Clicks the to-do widget in the ear; the page the settings window then shows.
    TodoSettingsPane* openPage()
    {
        IslandController& island = program->island();
        // Empty when the island does not show the widget; the caller then gets null and fails with
        // its own message.
        std::optional<PlacedCanvas> placed = island.geometry().widgetCanvas(island, WidgetKind::todo, 1);
        if (!placed)
            return nullptr;
        // Maps the widget's own rectangle, which starts at 0,0, through its canvas to where the
        // island draws it, so the click lands in its middle whatever the layout.
        RectF area = placed->canvas.rect(RectF { 0, 0, placed->size.width, placed->size.height });
        program->click({ area.midX(), area.midY() });
        TodoSettingsPane* found = nullptr;
        // The result is not needed: on a timeout found is still null. A visible detail holding
        // some other pane also leaves it null, so the search goes on. allWidgets() includes child
        // widgets, so the page is found at any depth.
        ProgramFixture::turnUntil([&] {
            for (QWidget* widget : QApplication::allWidgets()) {
                auto* detail = dynamic_cast<WidgetDetail*>(widget);
                if (detail && detail->isVisible() && detail->kind() == WidgetKind::todo)
                    found = dynamic_cast<TodoSettingsPane*>(detail->paneView());
            }
            return found != nullptr;
        });
        return found;
    }

    // Null means "not yet" to the poll that calls this. Hidden dialogs are passed over.
    static QFileDialog* shownDialog()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
                return dialog;
        }
        return nullptr;
    }

    // Adds 0 or 1 for each entry, so a folder with bread.ics and notes.txt gives 1. Subfolders are
    // not entered, and a missing folder throws.
    static std::size_t files(const std::string& folder)
    {
        std::size_t n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            n += entry.path().extension() == ".ics";
        return n;
    }

    void picture(TodoSettingsPane* page, const char* step)
    {
        QDir(QString::fromStdString(testsupport::artefactDir())).mkpath(QStringLiteral("."));
        // The sync card, wherever the page is scrolled to.
        QWidget* card = page->folderLabel();
        // Climbs from the path label to the card around it, and ends with null if there is none.
        // The assertion below then leaves only this helper, not the test that called it.
        while (card && !dynamic_cast<SettingsCard*>(card))
            card = card->parentWidget();
        ASSERT_NE(card, nullptr);
        EXPECT_TRUE(card->grab().save(QString::fromStdString(testsupport::artefactDir())
            + QStringLiteral("/todo-folder-%1-%2.png").arg(QString::fromUtf8(GetParam().name), QString::fromUtf8(step))));
    }

    std::string first = ProgramFixture::home() + "/reminders";
    // Below home()/home, which the program shows as "~", whereas the first folder lies beside it
    // and is shown with its whole path. The space in the name is carried through the dialog, the
    // setting and the label.
    std::string second = ProgramFixture::home() + "/home/Sync/phone reminders";
    std::unique_ptr<ProgramFixture> program;
};

TEST_P(ProgramTodoFolderChoice, FooterNamesTheFolderAndAnotherChosenThereIsKeptAndSynced)
{
    ASSERT_TRUE(ProgramFixture::turnUntil([] {
        const TodoStore& store = TodoStore::shared();
        return !store.syncing() && store.file().items.size() == 1 && store.file().items[0].reminderID;
    })) << "the first folder's to-do was imported";
    TodoSettingsPane* page = openPage();
    ASSERT_NE(page, nullptr) << "the to-do page is not shown";

    // Outside the home folder: the whole path, a long one cut in the middle so its folder's own name
    // shows, and in full in the tooltip.
    EXPECT_EQ(page->folderLabel()->text(), QString::fromStdString(first));
    EXPECT_EQ(page->folderLabel()->toolTip(), QString::fromStdString(first));
    // The shortened text depends on the label's width, which is zero until the page has been laid
    // out.
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return page->folderLabel()->width() > 0; }));
    EXPECT_TRUE(page->folderLabel()->shownText().endsWith(QStringLiteral("/reminders")))
        << page->folderLabel()->shownText().toStdString();
    EXPECT_TRUE(page->folderButton()->isVisible());
    EXPECT_EQ(page->folderButton()->text(), L(QStringLiteral("换一个文件夹…")));
    // Applies the style now, so that the size hint already counts the final font and padding.
    page->folderButton()->ensurePolished();
    EXPECT_GE(page->folderButton()->width(), page->folderButton()->sizeHint().width()) << "the button's text is cut";
    picture(page, "before");

    // The click is delivered synchronously, so its handler has to return with the dialog still
    // open for the test to go on and operate it.
    QTest::mouseClick(page->folderButton(), Qt::LeftButton);
    QFileDialog* dialog = nullptr;
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return (dialog = shownDialog()) != nullptr; }))
        << "no folder dialog";
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    EXPECT_EQ(QDir(dialog->directory()).absolutePath(), QString::fromStdString(first)) << "it opens at the folder";
    // Goes to the parent first, so that the wanted folder is an entry that can be selected there.
    dialog->setDirectory(QString::fromStdString(ProgramFixture::home() + "/home/Sync"));
    dialog->selectFile(QString::fromStdString(second));
    QPushButton* choose = nullptr;
    // The button is recognised by its translated label, so this depends on the dialog using the
    // same text.
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        if (button->text() == L(QStringLiteral("选择")) && button->isVisible())
            choose = button;
    }
    ASSERT_NE(choose, nullptr) << "no choose button in the dialog";
    // A click on a disabled button is ignored, so the test waits until the dialog accepts the
    // selection.
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return choose->isEnabled(); }));
    QTest::mouseClick(choose, Qt::LeftButton);

    ASSERT_TRUE(ProgramFixture::turnUntil([&] {
        return program->defaults().string(VdirReminderStore::folderKey) == second;
    })) << "the choice is kept as the setting";
    // The setting changes in memory first and reaches the disk later, hence a second wait. The
    // search is for the plain path, as the file must hold it.
    EXPECT_TRUE(ProgramFixture::turnUntil([&] {
        return readFile(ProgramFixture::configFolder() + "/defaults.json").find(second) != std::string::npos;
    })) << "and written";
    EXPECT_EQ(page->folderLabel()->text(), QStringLiteral("~/Sync/phone reminders"));
    EXPECT_EQ(page->folderLabel()->toolTip(), QString::fromStdString(second));

    // The running program syncs with the folder chosen: its to-do comes in, the one here goes there.
    ASSERT_TRUE(ProgramFixture::turnUntil([&] {
        // The list and the folder are both checked, since importing one to-do and writing out the
        // other are separate steps. The status is compared only up to its placeholder: "已同步 · %@"
        // is cut to "已同步 · ", because the test cannot know what fills the rest.
        const TodoStore& store = TodoStore::shared();
        return !store.syncing() && store.file().items.size() == 2 && files(second) == 2
            && store.syncStatus().startsWith(L(QStringLiteral("已同步 · %@")).section(QStringLiteral("%@"), 0, 0));
    })) << TodoStore::shared().syncStatus().toStdString();
    const TodoFile& file = TodoStore::shared().file();
    ASSERT_TRUE(file.reminderCalendarID);
    EXPECT_EQ(*file.reminderCalendarID, QString::fromStdString(second));
    // Still one file: milk was not removed when it went to the second folder, and bread was not
    // copied back.
    EXPECT_EQ(files(first), 1u) << "the first folder is left as it was";
    EXPECT_EQ(page->rows().size(), 2u);
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return page->folderLabel()->width() > 0; }));
    // Equal texts mean nothing was cut, which is stricter than the check on the first path, where
    // only the ending had to show.
    EXPECT_EQ(page->folderLabel()->shownText(), page->folderLabel()->text()) << "the path is cut";
    picture(page, "after");
}

// Runs the whole test once per language, with "en" or "de" as the suffix of its name.
INSTANTIATE_TEST_SUITE_P(Languages, ProgramTodoFolderChoice,
    testing::Values(FolderCase { "en", AppLanguage::en }, FolderCase { "de", AppLanguage::de }),
    [](const testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

}
