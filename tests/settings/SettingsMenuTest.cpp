/*
 * Drives the settings window's menu bar by triggering real QActions, then checks what reached the
 * window, the recorded model state and the focused text field. Each test gets a new controller
 * over a fake model, and both the fake and the test hold the same record, so the test can read the
 * page and visibility the controller asked for. Menus are found by object name and items by
 * position, which makes the order of the actions part of what is checked. Every test shows the
 * window before it looks an item up.
 */
#include "settings/SettingsMenu.h"

#include "foundation/L10n.h"
#include "foundation/Prefs.h"
#include "island/IslandFixture.h"
#include "island/IslandScreens.h"
#include "settings/FakeSettingsParts.h"
#include "settings/SettingsWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// An empty list keeps the real monitors of the test machine out of the controller.
class NoScreens final : public ScreenSource {
public:
    std::vector<ScreenInfo> screens() const override { return {}; }
};

class SettingsMenuTest : public ::testing::Test, public IslandFixture {
protected:
    // Shared with the fake model, which is handed over to the controller; this second reference is
    // how the tests read what was recorded.
    std::shared_ptr<FakeSettingsRecord> r = std::make_shared<FakeSettingsRecord>();
    std::unique_ptr<SettingsController> controller;
    SettingsWindow* window = nullptr;
    // Null until the root view factory has run, and owned by the root widget from then on.
    QLineEdit* field = nullptr;

    void SetUp() override
    {
        controller = SettingsWindow::makeController(
            defaults, std::make_shared<NoScreens>(), std::make_unique<FakeSettingsModel>(r));
        // The cast is unchecked, so it relies on makeController putting a SettingsWindow behind
        // the surface.
        window = static_cast<SettingsWindow*>(&controller->surface());
        window->setRootViewFactory([this] {
            auto* root = new QWidget();
            auto* layout = new QVBoxLayout(root);
            field = new QLineEdit();
            layout->addWidget(field);
            return root;
        });
    }
    // The language is set through a static call, so without this reset one test's choice would
    // carry over into the next.
    void TearDown() override { L10n::set(AppLanguage::system); }

    QMenuBar* bar() { return window->window()->menuBar(); }
    QAction* item(const char* menu, int index)
    {
        // Looked up afresh on each call, because a language change replaces the menus and a kept
        // pointer could outlive its menu.
        QMenu* m = bar()->findChild<QMenu*>(QString::fromLatin1(menu));
        // An unknown menu or an index past the end gives null, which lets the table test name the
        // failing row instead of crashing.
        if (!m || index >= m->actions().size())
            return nullptr;
        return m->actions().at(index);
    }
};

TEST_F(SettingsMenuTest, ThreeMenusWithTheirItemsShortcutsAndLocalisedTitles)
{
    L10n::set(AppLanguage::en);
    controller->show();
    struct Row {
        const char* menu;
        int index;
        const char* title; // empty for a separator
        QKeySequence shortcut;
    };
    const Row rows[] = {
        { "applicationMenu", 0, "About tarnlight", {} },
        { "applicationMenu", 1, "Settings…", QKeySequence(Qt::CTRL | Qt::Key_Comma) },
        { "applicationMenu", 2, "", {} },
        { "applicationMenu", 3, "Hide tarnlight", QKeySequence(Qt::CTRL | Qt::Key_H) },
        { "applicationMenu", 4, "", {} },
        { "applicationMenu", 5, "Quit tarnlight", QKeySequence(Qt::CTRL | Qt::Key_Q) },
        { "editMenu", 0, "Undo", QKeySequence(Qt::CTRL | Qt::Key_Z) },
        { "editMenu", 1, "", {} },
        { "editMenu", 2, "Cut", QKeySequence(Qt::CTRL | Qt::Key_X) },
        { "editMenu", 3, "Copy", QKeySequence(Qt::CTRL | Qt::Key_C) },
        { "editMenu", 4, "Paste", QKeySequence(Qt::CTRL | Qt::Key_V) },
        { "editMenu", 5, "Select All", QKeySequence(Qt::CTRL | Qt::Key_A) },
        { "windowMenu", 0, "Minimize", QKeySequence(Qt::CTRL | Qt::Key_M) },
        { "windowMenu", 1, "Close", QKeySequence(Qt::CTRL | Qt::Key_W) },
    };
    for (const Row& row : rows) {
        QAction* a = item(row.menu, row.index);
        ASSERT_TRUE(a) << row.menu << " " << row.index;
        // A row with an empty title must be a separator and any other row must not be:
        // applicationMenu 2 has title "", so the right side is true and isSeparator() has to be
        // true too.
        EXPECT_EQ(a->isSeparator(), row.title[0] == 0) << row.title;
        EXPECT_EQ(a->text(), QString::fromUtf8(row.title)) << row.title;
        EXPECT_EQ(a->shortcut(), row.shortcut) << row.title;
    }
    const QStringList titles = { QStringLiteral("tarnlight"), QStringLiteral("Edit"), QStringLiteral("Window") };
    QStringList shown;
    for (QAction* a : bar()->actions())
        shown << a->text();
    EXPECT_EQ(shown, titles);
    // The table alone would not notice an extra item after the last row, so the sizes are checked
    // as well.
    EXPECT_EQ(bar()->findChild<QMenu*>(QStringLiteral("editMenu"))->actions().size(), 6);
    EXPECT_EQ(bar()->findChild<QMenu*>(QStringLiteral("windowMenu"))->actions().size(), 2);
}

TEST_F(SettingsMenuTest, ALanguageChangeWhileVisibleRenamesEveryMenuAndTheApplicationMenuKeepsItsName)
{
    // Starts in a language other than the one switched to, so that a title left unchanged is
    // noticed.
    L10n::set(AppLanguage::zhHans);
    controller->show();
    // The window counts as seen once it is exposed.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    ASSERT_TRUE(window->windowVisible());
    EXPECT_EQ(item("editMenu", 0)->text(), QStringLiteral("撤销"));
    L10n::set(AppLanguage::de);
    // The program's controller listens on the default centre.
    NotificationCenter::defaultCenter().post(Prefs::didChange);
    EXPECT_EQ(window->window()->windowTitle(), QStringLiteral("tarnlight-Einstellungen"));
    EXPECT_EQ(bar()->actions().first()->text(), QStringLiteral("tarnlight"));
    // Only a change away from the Chinese text is required; the German wording of this item is not
    // fixed here.
    EXPECT_NE(item("editMenu", 0)->text(), QStringLiteral("撤销"));
    // The old bar's menus go later, never while their own signal may still run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Counts the menus named like applicationMenu, editMenu and windowMenu. The deferred deletes
    // have just been delivered, so a menu left over from the old language would push the count
    // above three.
    int ours = 0;
    for (QMenu* m : bar()->findChildren<QMenu*>())
        ours += m->objectName().endsWith(QLatin1String("Menu")) ? 1 : 0;
    EXPECT_EQ(ours, 3);
}

TEST_F(SettingsMenuTest, SettingsKeepsThePageAboutOpensGeneral)
{
    // Starts on a page other than general; otherwise keeping the page and opening general would
    // look the same.
    controller->show(SettingsPane::cat);
    item("applicationMenu", 1)->trigger();
    EXPECT_EQ(r->pane, SettingsPane::cat);
    item("applicationMenu", 0)->trigger();
    EXPECT_EQ(r->pane, SettingsPane::general);
}

TEST_F(SettingsMenuTest, CloseHidesTheWindowWhichSurvivesAndHideAndMinimizeActOnIt)
{
    controller->show();
    // Kept to prove that closing only hides the window: the same QMainWindow must come back
    // afterwards.
    QMainWindow* main = window->window();
    item("windowMenu", 1)->trigger();
    EXPECT_FALSE(main->isVisible());
    EXPECT_EQ(window->window(), main);
    EXPECT_FALSE(r->modelVisible);

    controller->show();
    item("windowMenu", 0)->trigger();
    EXPECT_TRUE(main->isMinimized());
    // Showing must also restore a minimized window, not just a hidden one.
    controller->show();
    EXPECT_FALSE(main->isMinimized());
    item("applicationMenu", 3)->trigger();
    EXPECT_FALSE(main->isVisible());
}

TEST_F(SettingsMenuTest, EditItemsGoToTheFocusedFieldAndNowhereWithoutOne)
{
    controller->show();
    // Qt reports a focus widget only inside the active window, so the window is activated before
    // the field takes focus.
    QApplication::setActiveWindow(window->window());
    field->setText(QStringLiteral("tarn light"));
    field->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), field);
    // A known old value, so that a Copy which does nothing is caught.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // The steps build on each other: Select All makes the selection, Copy leaves it in place, Cut
    // removes the whole text, and Undo brings it back.
    item("editMenu", 5)->trigger();
    item("editMenu", 3)->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("tarn light"));
    item("editMenu", 2)->trigger();
    EXPECT_TRUE(field->text().isEmpty());
    item("editMenu", 0)->trigger();
    EXPECT_EQ(field->text(), QStringLiteral("tarn light"));

    // A focus widget without such slots is left alone.
    field->clearFocus();
    window->window()->menuBar()->setFocus();
    // Nothing is asserted after these calls; they only have to return without harm, first with a
    // slot the menu bar lacks and then with a name that is no slot at all.
    SettingsMenu::sendToFocus("selectAll");
    SettingsMenu::sendToFocus("noSuchSlot");
}

} // namespace
