/*
 * Runs the widget text editor in a shown view and checks how an edit begins, is placed, reports
 * its text and ends. The fixture's begin() starts an edit, places it and gives it the focus; keys
 * then lead to the request's onChange and onEnd, and the recorded lists show what happened in
 * which order. Later tests put an IslandWidgetText on a fake port, to check where the keyboard
 * goes after an edit and how each frame moves, hides or ends it. Rectangles passed to place() have
 * y growing upwards, while geometry() is in Qt's downward y.
 */
#include "island/WidgetEditor.h"

#include "island/FakeTextPort.h"
#include "island/IslandWidgetText.h"
#include "platform/WindowServer.h"
#include "widgets/WidgetHost.h"

#include <QApplication>
#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QLabel>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// The real editor in a shown view (offscreen), with the host log and the callbacks recorded.
class WidgetEditorTest : public ::testing::Test {
protected:
    QWidget view;
    WidgetEditor editor;
    std::vector<QString> lines;
    std::vector<QString> events;
    std::vector<QString> changes;

    void SetUp() override
    {
        WidgetHost::reset();
        WidgetHost::setLog([this](const QString& line) { lines.push_back(line); });
        editor.log = [this](const QString& line) { lines.push_back(line); };
        editor.onEnded = [this] { events.push_back(QStringLiteral("ended")); };
        view.resize(400, 300);
        editor.attach(&view);
        view.show();
        // A widget has the keyboard focus only in the active window, so the hasFocus() checks
        // depend on this.
        QApplication::setActiveWindow(&view);
    }
    // WidgetHost is static and the log lambda set in SetUp points into this fixture, so the host
    // is reset before the fixture goes.
    void TearDown() override { WidgetHost::reset(); }

    WidgetEditorRequest request(const QString& text, bool multiline = false)
    {
        WidgetEditorRequest r;
        r.kind = WidgetKind::todo;
        // Room for a line of the editor's 13 points: the area is taken as it is.
        r.local = { 0, 0, 200, 30 };
        r.text = text;
        r.placeholder = QStringLiteral("New to-do");
        r.multiline = multiline;
        r.onChange = [this](const QString& t) { changes.push_back(t); };
        r.onEnd = [this](const QString& t, bool submitted) {
            events.push_back(QStringLiteral("end ") + t + (submitted ? QStringLiteral(" 1") : QStringLiteral(" 0")));
        };
        return r;
    }
    void begin(const WidgetEditorRequest& r)
    {
        editor.begin(r);
        editor.place(RectF { 20, 200, 200, 30 });
        editor.text()->setFocus();
    }
    bool logged(const QString& line) { return std::count(lines.begin(), lines.end(), line) > 0; }
};

TEST_F(WidgetEditorTest, KeysEndASingleLineEdit)
{
    // The code is the number the editor writes to its log for the key, different for Return and
    // keypad Enter; submitted is the flag that onEnd receives.
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int code;
        bool submitted;
    } cases[] = {
        { "Return", Qt::Key_Return, Qt::NoModifier, 36, true },
        { "keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, 76, true },
        { "Shift-Return", Qt::Key_Return, Qt::ShiftModifier, 36, true },
        { "Escape", Qt::Key_Escape, Qt::NoModifier, 53, false },
    };
    for (const Case& c : cases) {
        // One editor serves all the cases, so lines left from the case before could satisfy
        // logged().
        lines.clear();
        events.clear();
        begin(request(QStringLiteral("abcd")));
        EXPECT_TRUE(logged(QStringLiteral("widget editor begin todo multiline=0"))) << c.name;
        ASSERT_TRUE(editor.text()->hasFocus()) << c.name;
        QTest::keyClick(editor.text(), c.key, c.modifiers);
        EXPECT_FALSE(editor.active()) << c.name;
        // The request's onEnd comes before the editor's onEnded. The whole list is compared, so a
        // second end for the same key would show up too.
        EXPECT_EQ(events,
            (std::vector { QStringLiteral("end abcd ") + (c.submitted ? "1" : "0"), QStringLiteral("ended") }))
            << c.name;
        EXPECT_TRUE(logged(QStringLiteral("editor key %1 marked=0").arg(c.code))) << c.name;
        EXPECT_EQ(lines.back(), QStringLiteral("widget editor end todo submitted=%1 chars=4").arg(c.submitted ? 1 : 0))
            << c.name;
        EXPECT_FALSE(editor.text()->hasFocus()) << c.name;
        EXPECT_TRUE(editor.text()->isHidden()) << c.name;
        EXPECT_TRUE(editor.placeholderLabel()->isHidden()) << c.name;
    }
}

TEST_F(WidgetEditorTest, ReturnBreaksALineInAMultiLineEdit)
{
    begin(request(QStringLiteral("one"), true));
    // Here Return is ordinary text and reaches onChange. Escape still ends the edit, with
    // submitted false, and the text typed so far is handed over, newline included.
    QTest::keyClick(editor.text(), Qt::Key_Return);
    EXPECT_TRUE(editor.active());
    EXPECT_EQ(editor.text()->toPlainText(), QStringLiteral("one\n"));
    EXPECT_EQ(changes.back(), QStringLiteral("one\n"));
    QTest::keyClick(editor.text(), Qt::Key_Escape);
    EXPECT_EQ(events.front(), QStringLiteral("end one\n 0"));
}

TEST_F(WidgetEditorTest, ACompositionKeepsReturnAndEscape)
{
    begin(request(QStringLiteral("ab")));
    // The "ka" is preedit text, still being composed and not yet part of the document. Return and
    // Escape belong to the input method meanwhile, so they are logged with marked=1 but must not
    // end the edit.
    QInputMethodEvent compose(QStringLiteral("ka"), {});
    QApplication::sendEvent(editor.text(), &compose);
    ASSERT_TRUE(editor.text()->hasMarkedText());
    QTest::keyClick(editor.text(), Qt::Key_Return);
    QTest::keyClick(editor.text(), Qt::Key_Escape);
    EXPECT_TRUE(logged(QStringLiteral("editor key 36 marked=1")));
    EXPECT_TRUE(logged(QStringLiteral("editor key 53 marked=1")));
    EXPECT_TRUE(editor.active());
    // The event carries a commit string and no preedit text, which clears the marked state, so the
    // next Return ends the edit.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("か"));
    QApplication::sendEvent(editor.text(), &commit);
    EXPECT_FALSE(editor.text()->hasMarkedText());
    QTest::keyClick(editor.text(), Qt::Key_Return);
    EXPECT_FALSE(editor.active());
}

TEST_F(WidgetEditorTest, OneEndPerEditWhateverCallsIt)
{
    // Nothing to end or place without an edit.
    editor.end(true);
    editor.place(RectF { 0, 0, 10, 10 });
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(editor.text()->isHidden());

    // A second begin ends the first, with false, before the second's text shows.
    WidgetEditorRequest first = request(QStringLiteral("first"));
    // Records what the field shows while the first edit's onEnd runs. It must still be "first",
    // which proves the old edit ends before the new text is put in.
    QString seen;
    first.onEnd = [&](const QString& text, bool submitted) {
        events.push_back(QStringLiteral("first ") + text + (submitted ? " 1" : " 0"));
        seen = editor.text()->toPlainText();
    };
    begin(first);
    begin(request(QStringLiteral("second")));
    EXPECT_EQ(events.front(), QStringLiteral("first first 0"));
    EXPECT_EQ(seen, QStringLiteral("first"));
    EXPECT_EQ(editor.text()->toPlainText(), QStringLiteral("second"));

    events.clear();
    editor.end(false);
    editor.end(true);
    EXPECT_EQ(events, (std::vector { QStringLiteral("end second 0"), QStringLiteral("ended") }));

    // An onEnd that begins again, or ends again, is safe.
    WidgetEditorRequest again = request(QStringLiteral("x"));
    // end() is entered again from its own callback. The inner end(true) must find no edit, or it
    // would call this lambda without stopping, and begin() then starts a new one. When the
    // callback returns, the outer end() must leave that new edit and its "y" alone.
    again.onEnd = [&](const QString&, bool) {
        editor.end(true);
        editor.begin(request(QStringLiteral("y")));
    };
    begin(again);
    editor.end(false);
    EXPECT_TRUE(editor.active());
    EXPECT_EQ(editor.text()->toPlainText(), QStringLiteral("y"));
}

TEST_F(WidgetEditorTest, ThePlaceholderAndTheChanges)
{
    // Calls the editor's begin() directly, because the fixture's would also place it and hide what
    // is checked next.
    editor.begin(request(QString()));
    EXPECT_TRUE(editor.placeholderLabel()->isVisible()) << "shown before the first frame places it";
    editor.place(std::nullopt);
    EXPECT_TRUE(editor.active()) << "hidden, not ended";
    EXPECT_TRUE(editor.text()->isHidden());
    EXPECT_TRUE(editor.placeholderLabel()->isHidden());

    editor.place(RectF { 20, 200, 200, 30 });
    EXPECT_TRUE(editor.placeholderLabel()->isVisible());
    // The text view in Qt's coordinates: the view is 300 high, the area's top at y 230.
    EXPECT_EQ(editor.text()->geometry(), QRect(20, 70, 200, 30));
    EXPECT_EQ(editor.placeholderLabel()->text(), QStringLiteral("New to-do"));
    editor.text()->setFocus();
    // Each key gives one change with the full text so far. The placeholder goes with the first
    // character and returns only when the text is empty again, after two Backspaces.
    QTest::keyClicks(editor.text(), QStringLiteral("ab"));
    EXPECT_EQ(changes, (std::vector { QStringLiteral("a"), QStringLiteral("ab") }));
    EXPECT_TRUE(editor.placeholderLabel()->isHidden());
    QTest::keyClick(editor.text(), Qt::Key_Backspace);
    QTest::keyClick(editor.text(), Qt::Key_Backspace);
    EXPECT_TRUE(editor.placeholderLabel()->isVisible());
    editor.end(false);
    EXPECT_TRUE(editor.placeholderLabel()->isHidden());

    // Rectangles that are not finite hide the editor.
    editor.begin(request(QString()));
    editor.place(RectF { std::nan(""), 0, 10, 10 });
    EXPECT_TRUE(editor.text()->isHidden());
}

// The areas the widgets ask for, at their fonts: a single line gets at least its font's line and the
// view's margins, centred on the area, and its hint sits on that line; a roomy area or a multi-line one
// is taken as it is.
struct FieldCase {
    const char* name;
    double fontSize;
    double areaHeight;
    bool multiline;
};

void PrintTo(const FieldCase& c, std::ostream* os)
{
    *os << c.name;
}

// The parameter comes through WithParamInterface because the fixture is already a Test;
// TestWithParam would bring in a second Test base.
class WidgetEditorField : public WidgetEditorTest, public ::testing::WithParamInterface<FieldCase> { };

TEST_P(WidgetEditorField, ALineOfTheFontFitsCentredOnTheArea)
{
    const FieldCase& c = GetParam();
    WidgetEditorRequest r = request(QString(), c.multiline);
    r.fontSize = c.fontSize;
    r.local = { 0, 0, 180, c.areaHeight };
    editor.begin(r);
    const RectF area { 30, 150, 180, c.areaHeight };
    editor.place(area);

    const QRect field = editor.text()->geometry();
    // Measured from the font the editor really uses, so the limits below hold whatever line height
    // the machine's fonts give.
    const int line = QFontMetrics(editor.text()->font()).lineSpacing();
    // The area in Qt's coordinates: the view is 300 high.
    const QRectF wanted(area.x, 300 - area.maxY(), area.width, area.height);
    EXPECT_EQ(field.x(), 30);
    EXPECT_EQ(field.width(), 180);
    if (c.multiline || c.areaHeight >= line + 2) {
        EXPECT_EQ(QRectF(field), wanted) << "the area as it is";
    } else {
        EXPECT_GE(field.height(), line + 2) << "a line of " << line << " and the margins";
        EXPECT_LE(field.height(), line + 3);
        EXPECT_NEAR(QRectF(field).center().y(), wanted.center().y(), 1.0) << "centred on the area";
    }
    const QMargins margins = editor.text()->inset();
    EXPECT_EQ(margins, QMargins(0, 1, 0, 1)) << "a point above and below the text";
    // A multi-line area may be lower than one line, as the 14 of lowNotesText can be, so no
    // minimum is asked there.
    EXPECT_GE(editor.text()->viewport()->height(), c.multiline ? 0 : line) << "the line inside the margins";

    const QRect hint = editor.placeholderLabel()->geometry();
    EXPECT_EQ(hint.top(), field.top() + margins.top()) << "the hint on the text's first line";
    EXPECT_GE(hint.height(), QFontMetrics(editor.placeholderLabel()->font()).lineSpacing());
    EXPECT_LE(hint.right(), field.right());
}

INSTANTIATE_TEST_SUITE_P(Areas, WidgetEditorField,
    testing::Values(FieldCase { "todoRow", 12.5, 17, false }, FieldCase { "stickiesRow", 12.5, 16, false },
        FieldCase { "stickiesSmall", 12.5, 18, false }, FieldCase { "defaultSize", 13, 20, false },
        FieldCase { "smallFont", 10, 12, false }, FieldCase { "largeFont", 20, 22, false },
        FieldCase { "roomyArea", 12.5, 40, false }, FieldCase { "notesText", 12.5, 60, true },
        FieldCase { "lowNotesText", 12.5, 14, true }),
    [](const testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

TEST_F(WidgetEditorTest, TheEndLineCountsWhatPeopleSeeAndNeverTheText)
{
    // The count is of visible characters, not UTF-16 units. The accented word has 5 units but
    // counts 4, and the family is three emoji and two joiners, 8 units, but counts 1. A lone
    // surrogate counts as one. The NUL text needs its explicit length of 3, or it would stop at
    // the NUL. The long text is 64 characters, newline included, repeated 16384 times: 1048576,
    // which is 1 << 20.
    struct Case {
        const char* name;
        QString text;
        int chars;
    } cases[] = {
        { "an accent as a combining mark", QStringLiteral("cafe\u0301"), 4 },
        { "a family joined by zero-width joiners", QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467"), 1 },
        { "NUL characters", QString::fromUtf16(u"a\0b", 3), 3 },
        { "a lone surrogate", QString(QChar(0xD800)) + QStringLiteral("x"), 2 },
        { "a megabyte pasted", QString(63, QLatin1Char('s')).append(QLatin1Char('\n')).repeated(1 << 14), 1 << 20 },
    };
    for (const Case& c : cases) {
        lines.clear();
        begin(request(QString()));
        editor.text()->insertPlainText(c.text);
        editor.end(false);
        EXPECT_EQ(lines.back(), QStringLiteral("widget editor end todo submitted=0 chars=%1").arg(c.chars)) << c.name;
        for (const QString& line : lines)
            EXPECT_LT(line.size(), 80) << c.name << ": the text stays out of the log";
    }
}

// --- The island's side -------------------------------------------------------------------------------------

class IslandWidgetTextTest : public WidgetEditorTest {
protected:
    FakeTextPort port;
    // Checked through its own island->editor(); the fixture's editor stays idle in these tests.
    // Declared after the port it is built on, so it is destroyed first.
    std::unique_ptr<IslandWidgetText> island;

    void SetUp() override
    {
        WidgetEditorTest::SetUp();
        port.widget = &view;
        island = std::make_unique<IslandWidgetText>(port);
    }
};

TEST_F(IslandWidgetTextTest, TheKeyboardGoesBackToTheWindowThatHadIt)
{
    port.open = false;
    island->beginWidgetText(request(QStringLiteral("a")));
    EXPECT_FALSE(island->editor().active()) << "only on an open island";

    port.open = true;
    // Window 7 belongs to process 1234, another application, so it is remembered as the one that
    // gets the keyboard back.
    port.server.active = ActiveWindow { .number = 7, .ownerPID = 1234 };
    island->beginWidgetText(request(QStringLiteral("a")));
    EXPECT_TRUE(island->editor().active());
    EXPECT_EQ(WidgetHost::editingKind(), WidgetKind::todo);
    EXPECT_TRUE(port.focused);
    EXPECT_EQ(island->previousWindow(), 7);
    EXPECT_EQ(port.noted, std::vector<std::int64_t> { 7 }) << "the session area learns it too";
    EXPECT_EQ(island->editor().text()->geometry(), QRect(10, 50, 200, 30)) << "over the widget's area";

    // A press in another application ends the edit; the keyboard returns to window 7 once.
    ASSERT_TRUE(port.outside);
    // Calls the handler registered with the port for presses elsewhere. It must exist while the
    // edit runs, hence the ASSERT above, and the single unsubscribe below shows it is released
    // when the edit ends.
    port.outside();
    EXPECT_FALSE(island->editor().active());
    EXPECT_FALSE(WidgetHost::editingKind());
    EXPECT_FALSE(port.focused);
    EXPECT_EQ(port.server.activated, std::vector<std::int64_t> { 7 });
    EXPECT_EQ(port.unsubscribed, 1);
    EXPECT_FALSE(island->previousWindow());

    // Nothing is sent for the island's own window.
    port.focused = false;
    // Process 42 stands for the island itself here, in contrast to 1234 above, so ending the edit
    // must not activate window 9.
    port.server.active = ActiveWindow { .number = 9, .ownerPID = 42 };
    port.server.activated.clear();
    IslandWidgetText fresh(port);
    fresh.beginWidgetText(request(QStringLiteral("a")));
    fresh.editor().end(true);
    EXPECT_TRUE(port.server.activated.empty());
}

TEST_F(IslandWidgetTextTest, EachFrameGluesOrEndsTheEdit)
{
    island->beginWidgetText(request(QStringLiteral("a")));
    // The edit began at x 10, so reaching x 30 takes the sync. topY counts from the bottom of the
    // 300 high view, which gives Qt's y as 300 - 250 = 50.
    port.canvas = WidgetCanvas { .originX = 30, .topY = 250 };
    island->syncWidgetEditor();
    EXPECT_EQ(island->editor().text()->geometry().topLeft(), QPoint(30, 50));

    // A hidden canvas or a closing island hides the editor without ending the edit.
    port.canvas.reset();
    island->syncWidgetEditor();
    EXPECT_TRUE(island->editor().active());
    EXPECT_TRUE(island->editor().text()->isHidden());

    // The widget leaving the layout, or the layout editor starting, ends it.
    port.laid = false;
    // The canvas is still missing at this point, and that alone only hides the editor. A widget
    // that has left the layout must therefore end the edit whether or not there is a canvas; the
    // same holds for the layout editor below.
    island->syncWidgetEditor();
    EXPECT_FALSE(island->editor().active());
    port.laid = true;
    island->beginWidgetText(request(QStringLiteral("a")));
    port.editing = true;
    island->syncWidgetEditor();
    EXPECT_FALSE(island->editor().active());
}

}
