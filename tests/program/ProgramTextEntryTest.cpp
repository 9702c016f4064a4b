// In-place text entry in the running program: the to-do widget's add field typed into through the
// keyboard, what the typed line looks like, and every way an entry ends without Return.

#include "island/IslandEditorPart.h"
#include "island/IslandController.h"
#include "island/IslandInput.h"
#include "island/PlacedCanvas.h"
#include "island/IslandView.h"
#include "island/IslandWidgetText.h"
#include "island/WidgetEditor.h"
#include "program/ProgramFixture.h"
#include "support/Tools.h"
#include "widgets/todo/TodoStore.h"
#include "widgets/todo/TodoWidget.h"
#include "foundation/L10n.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

void writeFile(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

// The program with the to-do list placed in the island's body, as an earlier run would have saved the
// arrangement, and the island opened with a click.
class ProgramTextEntry : public ::testing::Test {
protected:
    void SetUp() override { start("large", "en"); }

    // The program with the to-do list at `size` and the interface in `language`.
    void start(const std::string& size, const std::string& language)
    {
        writeFile(ProgramFixture::home() + "/share/Brightmoor/layout.json",
            R"({"version":2,"left":[],"right":[],"body":["todo","clock"],"sizes":{"todo":")" + size
                + R"(","clock":"large"},"cells":{"todo":[0,0],"clock":[4,0]}})");
        // The widgets a first run adds to an older arrangement were considered then.
        writeFile(ProgramFixture::configFolder() + "/defaults.json",
            R"({"language":")" + language
                + R"(","layoutAddedWeChat":true,"layoutAddedMusic":true,"layoutAddedStickies":true})");
        program = std::make_unique<ProgramFixture>();
        ASSERT_TRUE(program->openIsland());
    }

    IslandController& island() { return program->island(); }
    WidgetEditor& editor() { return island().widgetArea().widgetText(island())->editor(); }

    // The to-do widget's add button in view points.
    PointF addButton()
    {
        std::optional<PlacedCanvas> placed = island().geometry().widgetCanvas(island(), WidgetKind::todo, 1);
        if (!placed) {
            ADD_FAILURE() << "the to-do widget is not in the open island";
            return {};
        }
        RectF button = placed->canvas.rect(TodoWidget::addButton(placed->size));
        return { button.midX(), button.midY() };
    }

    // Opens the add field with a click on its button, as the user does; whether the editor shows.
    bool beginAdd()
    {
        program->click(addButton());
        return ProgramFixture::turnUntil([&] { return editor().active() && editor().text()->isVisible(); });
    }

    static std::string todoFile() { return readFile(ProgramFixture::home() + "/share/Brightmoor/widgets/todo.json"); }

    std::unique_ptr<ProgramFixture> program;
};

TEST_F(ProgramTextEntry, TypingIntoTheAddFieldStoresTheToDo)
{
    ASSERT_TRUE(beginAdd()) << "the editor lies over the widget";
    EXPECT_EQ(QApplication::focusWidget(), editor().text()) << "the keys go to the editor";
    EXPECT_TRUE(editor().placeholderLabel()->isVisible()) << "the empty field shows its hint";
    EXPECT_TRUE(island().inspect().open().wantsOpen());

    program->type(QStringLiteral("buy milk"));
    EXPECT_FALSE(editor().placeholderLabel()->isVisible());
    program->key(Qt::Key_Return);

    EXPECT_FALSE(editor().active());
    EXPECT_FALSE(editor().text()->isVisible());
    ASSERT_EQ(TodoStore::shared().file().items.size(), 1u);
    EXPECT_EQ(TodoStore::shared().file().items[0].title, QStringLiteral("buy milk"));
    EXPECT_TRUE(ProgramFixture::turnUntil([] { return todoFile().find("\"buy milk\"") != std::string::npos; }))
        << "the to-do reaches its file";
    EXPECT_TRUE(ProgramFixture::logHas("widget editor end todo submitted=1 chars=8"));
    EXPECT_TRUE(island().inspect().open().wantsOpen()) << "the island stays open after Return";
}

// What a user sees of the line typed into the add field: "buy milk" against "buu milk" on the island as
// drawn, the rows below the baseline inside the field, which only the descender of "y" can tell apart.
TEST_F(ProgramTextEntry, TheTypedLineKeepsItsDescenders)
{
    ASSERT_TRUE(beginAdd());
    EditorTextView* field = editor().text();
    // The island may still be growing to its open size: the field is looked at once it stays put.
    QRect last;
    QElapsedTimer still;
    still.start();
    ASSERT_TRUE(ProgramFixture::turnUntil([&] {
        if (field->geometry() != last) {
            last = field->geometry();
            still.restart();
        }
        return still.elapsed() > 300;
    })) << "the field comes to rest";
    // The empty field with its hint, four times as large, for a person to look at.
    const QImage hint = program->view().grab(field->geometry().adjusted(-4, -4, 4, 4)).toImage();
    hint.scaled(hint.size() * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation)
        .save(QString::fromStdString(testsupport::artefactDir()) + QStringLiteral("/todo-add-field-hint.png"));
    auto shown = [&](const QString& text) {
        field->selectAll();
        program->type(text);
        ProgramFixture::turnUntil([&] { return field->toPlainText() == text; });
        ProgramFixture::turn(50);
        return program->view().grab(field->geometry()).toImage().convertToFormat(QImage::Format_ARGB32);
    };
    const QImage plain = shown(QStringLiteral("buu milk"));
    const QImage descending = shown(QStringLiteral("buy milk"));
    ASSERT_EQ(field->geometry(), last) << "the field stayed where it was";
    // Four times as large, for a person to look at.
    descending.scaled(descending.size() * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation)
        .save(QString::fromStdString(testsupport::artefactDir()) + QStringLiteral("/todo-add-field-buy-milk.png"));

    const QFontMetrics metrics(field->font());
    // The baseline in the field, wherever the view has scrolled its line to.
    const int baseline = field->viewport()->mapTo(field, field->cursorRect().topLeft()).y() + metrics.ascent();
    // How far the "y" reaches below it when drawn whole; the rows right under the baseline are left out,
    // where the bottoms of "u" could smear.
    const int depth = metrics.boundingRect(QLatin1Char('y')).bottom();
    ASSERT_GE(depth, 3) << "a font whose y descends";
    int deepest = -1;
    for (int y = std::max(0, baseline + 2); y < descending.height(); ++y)
        for (int x = 0; x < descending.width(); ++x) {
            const QRgb a = plain.pixel(x, y), b = descending.pixel(x, y);
            if (std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 60)
                deepest = std::max(deepest, y);
        }
    EXPECT_GE(deepest, baseline + depth - 1) << "the descender of \"y\" is drawn down to row " << baseline + depth
                                             << " of a field " << descending.height() << " high; ink reaches row "
                                             << deepest << ", the baseline at " << baseline;
    program->key(Qt::Key_Escape);
}

TEST_F(ProgramTextEntry, EveryOtherEndKeepsTheTextOutOfTheList)
{
    QWidget elsewhere;
    elsewhere.setGeometry(40, 600, 200, 120);
    elsewhere.show();

    struct Case {
        const char* name;
        std::function<void()> end;
        bool staysOpen;
    };
    std::vector<Case> cases {
        { "Escape", [&] { program->key(Qt::Key_Escape); }, true },
        { "closing the island", [&] { island().input().closeIsland(island(), true); }, false },
        { "a press on the island beside the field",
            [&] {
                // The island's bottom edge, under the widgets.
                RectF shape = island().geometry().currentIsland(island());
                PointF beside { shape.midX(), shape.minY() + 3 };
                ASSERT_FALSE(island().widgetArea().hitWidget(island(), beside));
                program->click(beside);
            },
            true },
        { "a press in another window of the program",
            [&] {
                QPoint inside = elsewhere.mapToGlobal(QPoint(100, 60));
                QCursor::setPos(inside);
                // Through the window system, as a real press arrives, not straight to the widget.
                QTest::mouseClick(elsewhere.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 60));
            },
            false },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        if (!island().inspect().open().wantsOpen())
            ASSERT_TRUE(program->openIsland());
        ASSERT_TRUE(beginAdd());
        program->type(QStringLiteral("draft"));
        k.end();
        EXPECT_TRUE(ProgramFixture::turnUntil([&] { return !editor().active(); }, 30000)) << "the entry ended";
        EXPECT_FALSE(editor().text()->isVisible());
        EXPECT_NE(QApplication::focusWidget(), editor().text());
        EXPECT_EQ(island().inspect().open().wantsOpen(), k.staysOpen);
    }
    EXPECT_TRUE(TodoStore::shared().file().items.empty()) << "nothing was submitted";
    EXPECT_EQ(todoFile().find("draft"), std::string::npos);
    int ends = 0;
    for (const std::string& line : ProgramFixture::logLines())
        ends += line.find("widget editor end todo submitted=0 chars=5") != std::string::npos;
    EXPECT_EQ(ends, 4) << "each entry ended once";
}

// The add field's hint on every card size the to-do list comes in, in a language of short words and one
// of long: a hint that would run past the field gives way to the short one, and whichever shows is whole.
struct HintCase {
    const char* size;
    const char* language;
};

class ProgramAddFieldHint : public ProgramTextEntry, public ::testing::WithParamInterface<HintCase> {
protected:
    void SetUp() override { start(GetParam().size, GetParam().language); }
};

TEST_P(ProgramAddFieldHint, TheHintShowsWholeInTheFieldOrNotAtAll)
{
    ASSERT_TRUE(beginAdd());
    QLabel* hint = editor().placeholderLabel();
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return hint->width() > 0; }));
    const QFontMetrics metrics(hint->font());
    const QString whole = L(QStringLiteral("新待办，回车添加（开头加 ! 标优先级）"));
    const QString brief = L(QStringLiteral("新待办"));
    auto fits = [&](const QString& text) { return metrics.horizontalAdvance(text) <= hint->width(); };
    // The longest that fits: the short one is no stand-in for room that is there.
    const QString expected = fits(whole) ? whole : fits(brief) ? brief : QString();
    EXPECT_EQ(hint->text(), expected) << hint->width() << " wide";
    EXPECT_EQ(hint->isVisible(), !expected.isEmpty());
    if (!hint->text().isEmpty()) {
        EXPECT_TRUE(fits(hint->text())) << '"' << hint->text().toStdString() << "\" runs past its field";
        EXPECT_GE(hint->height(), metrics.lineSpacing());
    }
    // Typing and clearing brings back the same hint.
    program->type(QStringLiteral("x"));
    EXPECT_FALSE(hint->isVisible());
    program->key(Qt::Key_Backspace);
    EXPECT_TRUE(ProgramFixture::turnUntil([&] { return hint->isVisible() == !expected.isEmpty(); }));
}

INSTANTIATE_TEST_SUITE_P(Cards, ProgramAddFieldHint,
    ::testing::Values(HintCase { "small", "en" }, HintCase { "medium", "en" }, HintCase { "large", "en" },
        HintCase { "small", "de" }, HintCase { "medium", "de" }, HintCase { "large", "de" }),
    [](const ::testing::TestParamInfo<HintCase>& info) {
        return std::string(info.param.size) + "_" + info.param.language;
    });

}
