// The file shelf's pane, the desktop pet's card and the cat widget's page as the running program shows
// them: the Island tab's shelf switch turns the program's shelf on, after which a file dropped on the
// island is kept and the pane counts it; the cat page's pet switch puts the program's pet on the
// desktop; the cat widget's page switches the widget's cat from following the pointer.

#include "cat/CatPreview.h"
#include "cat/CatWidgetCenter.h"
#include "cat/DesktopPet.h"
#include "cat/DesktopPetWindow.h"
#include "foundation/L10n.h"
#include "island/IslandController.h"
#include "island/IslandView.h"
#include "platform/UserDefaults.h"
#include "program/ProgramFixture.h"
#include "settings/CatWidgetSettingsPane.h"
#include "settings/DesktopPetCard.h"
#include "settings/FileShelfSettingsPane.h"
#include "settings/SettingsController.h"
#include "settings/SettingsModel.h"
#include "settings/kit/BrandSwitch.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/PillButton.h"
#include "shelf/FileShelfPanel.h"
#include "shelf/FileShelfPanelContent.h"
#include "shelf/FileShelfPrefs.h"
#include "shelf/FileShelfRowDragView.h"
#include "shelf/FileShelfRuntime.h"
#include "shelf/FileShelfStore.h"
#include "shelf/ShelfFiles.h"
#include "widgets/SettingsPane.h"

#include <QApplication>
#include <QIcon>
#include <QMimeDatabase>
#include <QScrollArea>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

class ProgramCatShelfPages : public ::testing::Test {
protected:
    SettingsController& settings() { return program.settings(); }

    // The settings window opened on a page, and the shown view of a type there.
    template <typename View> View* openOn(SettingsPane pane)
    {
        settings().show(pane);
        if (!ProgramFixture::turnUntil([&] { return settings().surface().windowVisible(); }, 30000))
            return nullptr;
        View* found = nullptr;
        ProgramFixture::turnUntil(
            [&] {
                for (QWidget* widget : QApplication::allWidgets()) {
                    auto* view = dynamic_cast<View*>(widget);
                    if (view && view->isVisible()) {
                        found = view;
                        return true;
                    }
                }
                return false;
            },
            30000);
        return found;
    }

    // Files dragged from a file manager and dropped at a view point of the island, as Qt delivers them.
    bool dropOnIsland(PointF viewPoint, const std::vector<std::string>& paths)
    {
        IslandView& view = program.view();
        QMimeData data;
        QList<QUrl> urls;
        for (const std::string& path : paths)
            urls << ShelfPaths::fileUrl(path);
        data.setUrls(urls);
        const QPointF local(viewPoint.x, view.height() - viewPoint.y);
        QDragEnterEvent enter(local.toPoint(), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &enter);
        QDropEvent drop(local, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &drop);
        return drop.isAccepted();
    }

    static std::string file(const std::string& name)
    {
        std::string path = ProgramFixture::home() + "/home/" + name;
        std::ofstream(path) << "the draft";
        return path;
    }

    ProgramFixture program;
};

TEST_F(ProgramCatShelfPages, TheIslandTabsShelfSwitchTurnsTheShelfOnAndADroppedFileIsKept)
{
    auto* pane = openOn<FileShelfSettingsPane>(SettingsPane::fileShelf);
    ASSERT_NE(pane, nullptr) << "the Island tab's link section shows no shelf pane";
    ASSERT_FALSE(pane->enabledSwitch()->isOn());
    EXPECT_FALSE(pane->actionsCard()->isEnabled());
    const std::string draft = file("draft.txt");

    // Off, the island takes no files.
    EXPECT_FALSE(dropOnIsland(program.closedCentre(), { draft }));
    EXPECT_TRUE(FileShelfStore::shared().items().empty());

    QTest::mouseClick(pane->enabledSwitch(), Qt::LeftButton);
    EXPECT_EQ(program.defaults().boolean(FileShelfPrefs::enabledKey), std::optional<bool>(true));
    EXPECT_TRUE(FileShelfPrefs::shared().enabled());
    EXPECT_TRUE(pane->actionsCard()->isEnabled());

    EXPECT_TRUE(dropOnIsland(program.closedCentre(), { draft })) << "the island refused the file";
    ASSERT_EQ(FileShelfStore::shared().items().size(), 1u);
    EXPECT_EQ(FileShelfStore::shared().items()[0].name, QStringLiteral("draft.txt"));
    EXPECT_NE(readFile(ProgramFixture::dataFolder() + "/file-shelf.json").find("draft.txt"), std::string::npos)
        << "the kept file is not in the list file";
    EXPECT_EQ(pane->itemsLabel()->text(), L10n::format(QStringLiteral("已暂存 %d 项"), { 1 }))
        << "the pane did not follow the store";
    ASSERT_NE(FileShelfRuntime::shared().shelf(), nullptr);
    EXPECT_TRUE(FileShelfRuntime::shared().shelf()->isShown()) << "a drop opens the shelf under the island";

    // Switching the shelf off in the pane closes it through the runtime.
    QTest::mouseClick(pane->enabledSwitch(), Qt::LeftButton);
    EXPECT_FALSE(FileShelfRuntime::shared().shelf()->isShown());
}

TEST_F(ProgramCatShelfPages, TheShelfPanesOpenButtonShowsTheShelfUnderTheProgramsIsland)
{
    auto* pane = openOn<FileShelfSettingsPane>(SettingsPane::fileShelf);
    ASSERT_NE(pane, nullptr);
    QTest::mouseClick(pane->enabledSwitch(), Qt::LeftButton);
    ASSERT_TRUE(pane->openButton()->isEnabled());

    QTest::mouseClick(pane->openButton(), Qt::LeftButton);
    ASSERT_NE(FileShelfRuntime::shared().shelf(), nullptr);
    EXPECT_TRUE(FileShelfRuntime::shared().shelf()->isShown());
    EXPECT_EQ(FileShelfRuntime::shared().anchors().owner(), static_cast<FileShelfIsland*>(&program.island()))
        << "the shelf opened for another island than the settings model's";
}

TEST_F(ProgramCatShelfPages, TheCatPagesPetSwitchPutsThePetOnTheDesktop)
{
    auto* card = openOn<DesktopPetCard>(SettingsPane::cat);
    ASSERT_NE(card, nullptr) << "the cat page shows no desktop pet card";
    DesktopPet& pet = desktopPetShared();
    ASSERT_FALSE(pet.shown());
    EXPECT_FALSE(card->optionRows()->isVisible());

    QTest::mouseClick(card->enabledSwitch(), Qt::LeftButton);
    EXPECT_TRUE(pet.file().enabled);
    ASSERT_TRUE(pet.shown()) << "the switch did not show the pet";
    auto* window = dynamic_cast<DesktopPetWindow*>(pet.window());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(ProgramFixture::turnUntil([&] { return window->widget() && window->widget()->isVisible(); }));
    EXPECT_TRUE(card->optionRows()->isVisible());
    const nlohmann::json saved = nlohmann::json::parse(
        readFile(ProgramFixture::home() + "/share/Brightmoor/widgets/desktoppet.json"), nullptr, false);
    EXPECT_EQ(saved.value("enabled", false), true) << saved.dump();

    // The pet's own menu hides it; the open card follows.
    pet.hideFromMenu();
    EXPECT_FALSE(card->enabledSwitch()->isOn());
    EXPECT_FALSE(card->optionRows()->isVisible());
}

TEST_F(ProgramCatShelfPages, TheCatWidgetsPageTurnsFollowingOffInTheProgramsWidget)
{
    auto* page = openOn<CatWidgetSettingsPane>(SettingsPane::catWidget);
    ASSERT_NE(page, nullptr) << "the cat widget's detail holds the placement card, not its page";
    CatWidgetCenter& center = CatWidgetCenter::shared();
    ASSERT_TRUE(center.file().follow);
    EXPECT_EQ(page->preview()->state(), center.state());

    QTest::mouseClick(page->followSwitch(), Qt::LeftButton);
    EXPECT_FALSE(center.file().follow);
    EXPECT_FALSE(page->followSwitch()->isOn());
    const nlohmann::json saved = nlohmann::json::parse(
        readFile(ProgramFixture::home() + "/share/Brightmoor/widgets/cat.json"), nullptr, false);
    EXPECT_EQ(saved, nlohmann::json({ { "follow", false } }));

    // The page's button goes to the cat page.
    QTest::mouseClick(page->catPageButton(), Qt::LeftButton);
    EXPECT_EQ(settings().model().pane(), SettingsPane::cat);
}

}

namespace {

// The shelf under the island with two files: its list shows the dark panel through it, and a file of a
// type the icon theme has no icon for gets the program's own document icon.
TEST_F(ProgramCatShelfPages, TheShelfListShowsThePanelThroughItAndEveryRowHasAnIcon)
{
    auto* pane = openOn<FileShelfSettingsPane>(SettingsPane::fileShelf);
    ASSERT_NE(pane, nullptr);
    QTest::mouseClick(pane->enabledSwitch(), Qt::LeftButton);
    ASSERT_TRUE(FileShelfPrefs::shared().enabled());
    const std::string odd = file("measurements.zzq");
    const QMimeType type = QMimeDatabase().mimeTypeForFile(QStringLiteral("measurements.zzq"), QMimeDatabase::MatchExtension);
    ASSERT_FALSE(QIcon::hasThemeIcon(type.iconName()) || QIcon::hasThemeIcon(type.genericIconName()))
        << "the icon theme has an icon for " << type.name().toStdString();
    ASSERT_TRUE(dropOnIsland(program.closedCentre(), { file("draft.txt"), odd }));
    ASSERT_NE(FileShelfRuntime::shared().shelf(), nullptr);
    auto* panel = dynamic_cast<FileShelfPanel*>(FileShelfRuntime::shared().shelf());
    ASSERT_NE(panel, nullptr);
    auto* content = panel->findChild<FileShelfPanelContent*>();
    ASSERT_NE(content, nullptr);
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return panel->isVisible() && content->rows().size() == 2; }));

    for (FileShelfRowDragView* row : content->rows()) {
        SCOPED_TRACE(row->item().name.toStdString());
        EXPECT_FALSE(row->icon()->pixmap().isNull()) << "a row without an icon";
    }
    FileShelfRowDragView* oddRow = content->rows()[0]->item().name.endsWith(QStringLiteral(".zzq"))
        ? content->rows()[0]
        : content->rows()[1];
    EXPECT_EQ(oddRow->icon()->pixmap().toImage(), FileShelfRowDragView::shippedIcon().toImage());

    const QImage shot = panel->grab().toImage();
    std::filesystem::create_directories("artefacts");
    shot.save(QStringLiteral("artefacts/shelf-list.png"));
    const double ratio = shot.devicePixelRatio();
    auto pixel = [&](QPoint p) { return shot.pixelColor(int(p.x() * ratio), int(p.y() * ratio)); };
    // Below the last row the list is empty: it must read as the panel beside it, not a grey fill.
    QScrollArea* list = content->list();
    const QPoint inList = list->mapTo(panel, QPoint(list->width() / 2, list->height() - 3));
    const QPoint beside = list->mapTo(panel, QPoint(-4, list->height() - 3));
    const QColor a = pixel(inList), b = pixel(beside);
    EXPECT_LT(std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()), 12)
        << "list " << a.name().toStdString() << " beside " << b.name().toStdString();
    EXPECT_LT(a.lightness(), 90) << "the list is drawn on a light fill";
}

} // namespace
