// The widgets' own settings pages as the running program shows them: a widget's request opens the window
// on its page, and the page drives the program's shared timer and notes.

#include "foundation/L10n.h"
#include "program/ProgramFixture.h"
#include "settings/MusicPane.h"
#include "settings/NotesSettingsPane.h"
#include "settings/PomodoroSettingsPane.h"
#include "settings/SettingsController.h"
#include "settings/SettingsModel.h"
#include "settings/WidgetDetail.h"
#include "settings/kit/PillButton.h"
#include "widgets/SettingsPane.h"
#include "widgets/WidgetHost.h"
#include "widgets/WidgetKind.h"
#include "widgets/notes/NotesStore.h"
#include "widgets/pomodoro/Pomodoro.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Each test sends a widget's request through WidgetHost::openSettings and uses the settings
// controller only to read what came of it. It first waits for the window, then searches the
// application's widgets for a visible WidgetDetail, whose paneView must be of the widget's own
// page type. The notes and pomodoro tests go on to work the page's controls and read the result
// from NotesStore::shared() and Pomodoro::shared(), which ties the page to the program's state and
// not just to its own display.
class ProgramWidgetPages : public ::testing::Test {
protected:
    ProgramFixture program;

    SettingsController& settings() { return program.settings(); }
    bool windowShown() { return settings().surface().windowVisible(); }

    // The widget page on screen of that type, once the window shows one.
    template <typename Page> Page* shownPage()
    {
        // Stays null if the wait runs out, so callers assert on the pointer and turnUntil's own
        // result is not needed.
        Page* found = nullptr;
        ProgramFixture::turnUntil(
            [&] {
                for (QWidget* widget : QApplication::allWidgets()) {
                    // allWidgets() also lists hidden widgets, so a page of the right type counts
                    // only while it is visible.
                    if (auto* page = dynamic_cast<Page*>(widget); page && page->isVisible()) {
                        found = page;
                        return true;
                    }
                }
                return false;
            },
            30000);
        return found;
    }
    WidgetDetail* shownDetail() { return shownPage<WidgetDetail>(); }
};

TEST_F(ProgramWidgetPages, TheNotesWidgetsRequestShowsTheWindowOnTheNotesPage)
{
    WidgetHost::openSettings(SettingsPane::notes);

    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return windowShown(); }, 30000));
    EXPECT_EQ(settings().model().pane(), SettingsPane::notes);
    WidgetDetail* detail = shownDetail();
    ASSERT_NE(detail, nullptr) << "the window shows no widget page";
    EXPECT_EQ(detail->kind(), WidgetKind::notes);
    auto* page = dynamic_cast<NotesSettingsPane*>(detail->paneView());
    ASSERT_NE(page, nullptr) << "the notes detail holds the placement card, not the notes page";

    // Typing into the page's row reaches the program's notes, which the island's widget shows.
    ASSERT_FALSE(page->rows().empty());
    QPlainTextEdit* editor = page->rows().front()->editor();
    // With the cursor at the end the typed letters are appended, so the endsWith check holds
    // whatever text the note had before.
    editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor, QStringLiteral("milk"));
    EXPECT_TRUE(NotesStore::shared().file().notes.front().text.endsWith(QStringLiteral("milk")));
}

TEST_F(ProgramWidgetPages, ThePomodoroPageStartsTheProgramsTimer)
{
    WidgetHost::openSettings(SettingsPane::pomodoro);

    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return windowShown(); }, 30000));
    WidgetDetail* detail = shownDetail();
    ASSERT_NE(detail, nullptr);
    auto* page = dynamic_cast<PomodoroSettingsPane*>(detail->paneView());
    ASSERT_NE(page, nullptr) << "the pomodoro detail holds the placement card, not the pomodoro page";
    // The button must offer the start before the click, since the same button reads 暂停 once the
    // timer runs. L() gives both labels in the current language.
    ASSERT_EQ(page->mainButton()->text(), L(QStringLiteral("开始")));

    QTest::mouseClick(page->mainButton(), Qt::LeftButton);

    EXPECT_TRUE(Pomodoro::shared().running());
    EXPECT_EQ(page->mainButton()->text(), L(QStringLiteral("暂停")));
    // The timer is shared and would run on past this test. The checks above are EXPECTs, so a
    // failure there still reaches this reset.
    Pomodoro::shared().reset();
}

TEST_F(ProgramWidgetPages, TheMusicWidgetsDetailHoldsTheMusicPage)
{
    WidgetHost::openSettings(SettingsPane::music);

    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return windowShown(); }, 30000));
    WidgetDetail* detail = shownDetail();
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->kind(), WidgetKind::music);
    EXPECT_NE(dynamic_cast<MusicPane*>(detail->paneView()), nullptr)
        << "the music detail shows the placement card instead of the music page";
}

}
