/*
 * Drives the settings page for notes from both ends: through its widgets, and through the notes
 * store that the page shows. A test seeds notes with open(), clicks or types in a row or edits the
 * store directly, then checks that the rows and the stored file agree. Text typed in a row goes to
 * the store, and a store change comes back to the rows, unless the fixture's posting flag holds
 * the news back. The helpers read the page that open() made, so open() has to come first.
 */
#include "settings/NotesSettingsPane.h"

#include "WidgetPaneFixture.h"
#include "settings/kit/Brand.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/PillButton.h"

#include <QInputMethodEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>

namespace {

class NotesSettingsPaneTest : public WidgetPaneFixture {
protected:
    // Null until open() runs; shown(), row() and count() use it without a check.
    NotesSettingsPane* page = nullptr;

    // The order matters: the notes are written before makeNotes() sets up the store, and the page
    // is built on that store last. An empty list writes no file at all, and current is then
    // unused.
    NotesSettingsPane& open(std::vector<QuickNote> stored = {}, int current = 0)
    {
        if (!stored.empty())
            writeNotes(NotesFile { std::move(stored), current });
        makeNotes();
        page = host(new NotesSettingsPane(*model, *notes));
        return *page;
    }
    // Stored ids are upper-case UUIDs.
    static QString uuid(int n) { return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')); }
    // uuid() pads the number to twelve digits, so this ends in 000000000001 and idB in
    // 000000000002.
    inline static const QString idA = uuid(1);
    inline static const QString idB = uuid(2);
    // Seeded notes share one time, so they differ in id and text alone.
    static QuickNote note(const QString& id, const QString& text) { return { id, text, 800000000 }; }
    // isVisibleTo() tells whether the widget would show if the page did, so it also works while
    // the page is not on screen. isVisible() would be false then.
    bool shown(QWidget* widget) const { return widget->isVisibleTo(page); }
    // Looks the row up afresh on each call, so after a rebuild it gives the row now at that place.
    NoteRow* row(std::size_t index) const { return page->rows().at(index); }
    QString count() const { return page->countLabel()->text(); }
};

TEST_F(NotesSettingsPaneTest, ASingleNoteHasNoDividerAboveAndAFilledMarker)
{
    NotesSettingsPane& p = open({ note(idA, QStringLiteral("milk")) });

    ASSERT_EQ(p.rows().size(), 1u);
    EXPECT_FALSE(shown(row(0)->divider()));
    EXPECT_TRUE(row(0)->current());
    EXPECT_EQ(row(0)->marker()->symbol(), QStringLiteral("note.text"));
    EXPECT_EQ(row(0)->currentButton()->symbol(), QStringLiteral("checkmark.circle.fill"));
    EXPECT_EQ(row(0)->currentButton()->color(), Brand::orange());
    EXPECT_EQ(row(0)->editor()->toPlainText(), QStringLiteral("milk"));
    EXPECT_EQ(row(0)->currentButton()->toolTip(), QStringLiteral("在灵动岛上显示这条"));
    EXPECT_EQ(count(), QStringLiteral("1 条"));
}

TEST_F(NotesSettingsPaneTest, NewNoteWithABlankNoteAddsNoRowAndMarksTheBlankOne)
{
    // Spaces and a line break count as blank, so the second note is the one the button should
    // reuse.
    NotesSettingsPane& p = open({ note(idA, QStringLiteral("milk")), note(idB, QStringLiteral("  \n")) }, 0);
    ASSERT_EQ(p.rows().size(), 2u);
    EXPECT_TRUE(shown(row(1)->divider()));
    EXPECT_NE(row(1)->currentButton()->color(), Brand::orange());

    p.newNoteButton()->click();

    ASSERT_EQ(p.rows().size(), 2u);
    // The click moves the current note from 0 to 1 instead of adding a third.
    EXPECT_EQ(notes->file().current, 1);
    EXPECT_EQ(row(1)->currentButton()->color(), Brand::orange());
    EXPECT_EQ(row(0)->currentButton()->symbol(), QStringLiteral("circle"));
    EXPECT_EQ(count(), QStringLiteral("2 条"));

    // Without a blank note a new one is appended, and the count follows.
    row(1)->editor()->setPlainText(QStringLiteral("eggs"));
    p.newNoteButton()->click();
    ASSERT_EQ(p.rows().size(), 3u);
    EXPECT_EQ(count(), QStringLiteral("3 条"));
    // The appended note takes index 2 and becomes current as well.
    EXPECT_TRUE(row(2)->current());
}

TEST_F(NotesSettingsPaneTest, DeletingTheOnlyNoteLeavesOneEmptyRow)
{
    NotesSettingsPane& p = open({ note(idA, QStringLiteral("milk")) });
    row(0)->deleteButton()->click();
    // Deletions put off with deleteLater() would wait for an event loop, which doesn't run here.
    // Sending them now lets the checks see the page after the old row is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    ASSERT_EQ(p.rows().size(), 1u);
    // A different id shows that the note was replaced, not just emptied.
    EXPECT_NE(row(0)->note().id, idA);
    EXPECT_EQ(row(0)->editor()->toPlainText(), QString());
    EXPECT_TRUE(row(0)->current());
    EXPECT_EQ(count(), QStringLiteral("1 条"));
}

// Regression: making a note current compared the row's copy with the stored note over id, text and
// time, so a row typed into since the last refresh matched nothing and note 0 became current.
TEST_F(NotesSettingsPaneTest, TheCurrentButtonOfARowTypedIntoSinceTheLastRefreshMakesItsNoteCurrent)
{
    NotesSettingsPane& p = open({ note(idA, QStringLiteral("milk")), note(idB, QStringLiteral("eggs")) }, 0);
    // The store changes without telling the page, as between a keystroke and the page's next refresh.
    posting = false;
    wall += 30;
    notes->setText(QStringLiteral("eggs and ham"), idB, NotesStore::SaveNow::no);
    posting = true;
    // Proves the setup: the row still holds the old copy while the store has the new text. Without
    // this difference the test would pass even with a comparison over the whole note.
    ASSERT_NE(row(1)->note(), notes->file().notes[1]);

    row(1)->currentButton()->click();

    EXPECT_EQ(notes->file().current, 1);
    EXPECT_TRUE(row(1)->current());
    EXPECT_EQ(p.rows().size(), 2u);
}

TEST_F(NotesSettingsPaneTest, TypingInARowWritesItsNoteAndTheIslandsTypingReachesTheRow)
{
    NotesSettingsPane& p = open({ note(idA, QStringLiteral("milk")), note(idB, QStringLiteral("eggs")) }, 0);
    // A freshly filled editor has its caret at the start, where the key would give "!eggs".
    row(1)->editor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(row(1)->editor(), QStringLiteral("!"));
    EXPECT_EQ(notes->file().notes[1].text, QStringLiteral("eggs!"));
    EXPECT_EQ(notes->file().current, 0) << "typing in a row does not change which note the island shows";

    notes->setText(QStringLiteral("milk, bread"), idA, NotesStore::SaveNow::no);
    EXPECT_EQ(row(0)->editor()->toPlainText(), QStringLiteral("milk, bread"));
    EXPECT_EQ(p.rows().size(), 2u);
}

TEST_F(NotesSettingsPaneTest, StoredTextShowsLiterally)
{
    // Rich text would swallow the tags and turn &amp; into a single character; the second text,
    // 1,048,576 characters long, would show any cut.
    struct Case {
        const char* name;
        QString text;
    } cases[] = {
        { "markup", QStringLiteral("<img src=x> <b>bold</b> &amp;") },
        { "one megabyte", QString(1 << 20, u'x') },
    };
    std::vector<QuickNote> stored;
    // The id number grows with the list, so the two notes get 10 and 11 and never share an id.
    for (const Case& c : cases)
        stored.push_back(note(uuid(int(stored.size()) + 10), c.text));
    NotesSettingsPane& p = open(stored);
    ASSERT_EQ(p.rows().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(row(i)->editor()->toPlainText(), cases[i].text);
    }
}

TEST_F(NotesSettingsPaneTest, ANoteDeletedElsewhereWhileItsRowHasFocusTakesItsRow)
{
    NotesSettingsPane& p = open({ note(idA, QStringLiteral("milk")), note(idB, QStringLiteral("eggs")) }, 0);
    // A widget has keyboard focus only in an active window, so the window is activated before
    // setFocus().
    ASSERT_TRUE(showActive());
    row(1)->editor()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return row(1)->editor()->hasFocus(); }, 30000));

    notes->remove(idB);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The key goes to whatever holds the focus once the row is gone, or to the window if nothing
    // does. It must not bring the deleted note back.
    QTest::keyClicks(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(), QStringLiteral("x"));

    ASSERT_EQ(p.rows().size(), 1u);
    EXPECT_EQ(row(0)->note().id, idA);
    EXPECT_EQ(count(), QStringLiteral("1 条"));
    EXPECT_EQ(notes->file().notes.size(), 1u);
}

TEST_F(NotesSettingsPaneTest, ARowBeingTypedInKeepsFocusCaretAndPreeditThroughStorePosts)
{
    NotesSettingsPane& p = open({ note(idA, QStringLiteral("milk")), note(idB, QStringLiteral("eggs")) }, 0);
    ASSERT_TRUE(showActive());
    QPlainTextEdit* editor = row(0)->editor();
    editor->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->hasFocus(); }, 30000));
    QTextCursor cursor = editor->textCursor();
    // Puts the caret between "mi" and "lk", so a lost position can't pass for the start or the
    // end.
    cursor.setPosition(2);
    editor->setTextCursor(cursor);
    // Preedit is text still being composed: it sits in the block's layout and not in the document,
    // so toPlainText() doesn't include it.
    QInputMethodEvent preedit(QStringLiteral("ni"), {});
    QApplication::sendEvent(editor, &preedit);
    auto preeditText = [&] { return editor->textCursor().block().layout()->preeditAreaText(); };
    ASSERT_EQ(preeditText(), QStringLiteral("ni"));
    // Kept to check that the posts below leave the same row object in place; a new one would start
    // without the focus, the caret and the preedit.
    NoteRow* kept = row(0);

    // The island types into the other note; a note is added and made current elsewhere.
    notes->setText(QStringLiteral("eggs, ham"), idB, NotesStore::SaveNow::no);
    notes->setText(QStringLiteral("eggs, ham, tea"), idB, NotesStore::SaveNow::no);
    notes->add();

    EXPECT_EQ(row(0), kept);
    EXPECT_EQ(p.rows().size(), 3u);
    EXPECT_TRUE(editor->hasFocus());
    EXPECT_EQ(editor->textCursor().position(), 2);
    EXPECT_EQ(preeditText(), QStringLiteral("ni"));
    EXPECT_EQ(row(1)->editor()->toPlainText(), QStringLiteral("eggs, ham, tea"));

    // Committing the preedit writes the note.
    QInputMethodEvent commit;
    // The commit replaces the preedit "ni" with one character at position 2, so "milk" becomes
    // "mi你lk" and the caret moves to 3.
    commit.setCommitString(QStringLiteral("你"));
    QApplication::sendEvent(editor, &commit);
    EXPECT_EQ(notes->file().notes[0].text, QStringLiteral("mi你lk"));
    EXPECT_EQ(editor->textCursor().position(), 3);
}

}
