// The to-do and stickies pages as the running program shows them: a click on either widget in an ear of
// the island opens the settings window on that widget's own page, and the page's add row reaches the
// program's shared list and its file.

#include "island/IslandController.h"
#include "island/PlacedCanvas.h"
#include "program/ProgramFixture.h"
#include "settings/SettingsController.h"
#include "settings/SettingsModel.h"
#include "settings/StickiesSettingsPane.h"
#include "settings/TodoSettingsPane.h"
#include "settings/WidgetDetail.h"
#include "settings/WidgetListCard.h"
#include "widgets/SettingsPane.h"
#include "widgets/WidgetKind.h"
#include "widgets/stickies/StickyBoard.h"
#include "widgets/todo/TodoStore.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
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

// The program with the to-do list in the left ear and the stickies in the right one, as an earlier run
// would have saved the arrangement, and the island opened with a click.
class ProgramTodoStickiesPages : public ::testing::Test {
protected:
    void SetUp() override
    {
        writeFile(ProgramFixture::home() + "/share/Brightmoor/layout.json",
            R"({"version":2,"left":["todo"],"right":["stickies"],"body":["clock"],"sizes":{"clock":"large"},)"
            R"("cells":{"clock":[0,0]}})");
        writeFile(ProgramFixture::configFolder() + "/defaults.json",
            R"({"layoutAddedWeChat":true,"layoutAddedMusic":true,"layoutAddedStickies":true})");
        program = std::make_unique<ProgramFixture>();
        ASSERT_TRUE(program->openIsland());
    }

    IslandController& island() { return program->island(); }
    SettingsController& settings() { return program->settings(); }

    // Clicks the middle of a widget where the island shows it now.
    void clickWidget(WidgetKind kind)
    {
        std::optional<PlacedCanvas> placed = island().geometry().widgetCanvas(island(), kind, 1);
        ASSERT_TRUE(placed) << "the widget is not in the island";
        ASSERT_NE(placed->placement, Placement::body) << "the widget is not in an ear";
        RectF area = placed->canvas.rect(RectF { 0, 0, placed->size.width, placed->size.height });
        program->click({ area.midX(), area.midY() });
    }

    // The widget page the window shows, once it shows one of that kind.
    template <typename Page> Page* shownPage(WidgetKind kind)
    {
        if (!ProgramFixture::turnUntil([&] { return settings().surface().windowVisible(); }, 30000))
            return nullptr;
        Page* found = nullptr;
        ProgramFixture::turnUntil(
            [&] {
                for (QWidget* widget : QApplication::allWidgets()) {
                    auto* detail = dynamic_cast<WidgetDetail*>(widget);
                    if (detail && detail->isVisible() && detail->kind() == kind) {
                        found = dynamic_cast<Page*>(detail->paneView());
                        return true;
                    }
                }
                return false;
            },
            30000);
        return found;
    }

    // Types into the page's add field and presses Return.
    static void addThrough(WidgetListCard* card, const QString& text)
    {
        QLineEdit* field = card->addLine()->field();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }

    static std::string widgetFile(const std::string& name)
    {
        return readFile(ProgramFixture::home() + "/share/Brightmoor/widgets/" + name);
    }

    std::unique_ptr<ProgramFixture> program;
};

TEST_F(ProgramTodoStickiesPages, TheToDoWidgetsClickOpensTheToDoPageWhichAddsToTheProgramsList)
{
    clickWidget(WidgetKind::todo);

    auto* page = shownPage<TodoSettingsPane>(WidgetKind::todo);
    ASSERT_NE(page, nullptr) << "the to-do detail holds the placement card, not the to-do page";
    EXPECT_EQ(settings().model().pane(), SettingsPane::todo);

    addThrough(page->listCard(), QStringLiteral("!!! call bank"));

    ASSERT_EQ(TodoStore::shared().file().items.size(), 1u);
    EXPECT_EQ(TodoStore::shared().file().items[0].title, QStringLiteral("call bank"));
    EXPECT_EQ(TodoStore::shared().file().items[0].priority, 3);
    ASSERT_EQ(page->rows().size(), 1u) << "the page did not follow the program's list";
    EXPECT_TRUE(ProgramFixture::turnUntil([] {
        return widgetFile("todo.json").find("\"call bank\"") != std::string::npos;
    })) << "the to-do reaches its file";
}

TEST_F(ProgramTodoStickiesPages, TheStickiesWidgetsClickOpensTheStickiesPageWhichAddsToTheProgramsBoard)
{
    clickWidget(WidgetKind::stickies);

    auto* page = shownPage<StickiesSettingsPane>(WidgetKind::stickies);
    ASSERT_NE(page, nullptr) << "the stickies detail holds the placement card, not the stickies page";
    EXPECT_EQ(settings().model().pane(), SettingsPane::stickies);

    std::size_t before = StickyBoard::shared().file().items.size();
    addThrough(page->listCard(), QStringLiteral("call mum 15:30"));

    ASSERT_EQ(StickyBoard::shared().file().items.size(), before + 1);
    const StickyItem& added = StickyBoard::shared().file().items.back();
    EXPECT_EQ(added.title, QStringLiteral("call mum"));
    EXPECT_TRUE(added.due);
    EXPECT_EQ(page->rows().size(), before + 1);
    EXPECT_TRUE(ProgramFixture::turnUntil([] {
        return widgetFile("stickies.json").find("\"call mum\"") != std::string::npos;
    })) << "the note reaches its file";
}

} // namespace
