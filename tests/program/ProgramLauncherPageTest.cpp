// The launcher's page as the running program shows it: "Click to add apps" on the island's empty
// launcher opens the settings window on the launcher's own page, and entries dropped there show in the
// island's launcher widget.

#include "foundation/WidgetCanvas.h"
#include "island/IslandController.h"
#include "island/PlacedCanvas.h"
#include "platform/RecordingSurface.h"
#include "program/ProgramFixture.h"
#include "settings/LauncherSettingsPane.h"
#include "settings/SettingsController.h"
#include "settings/SettingsModel.h"
#include "settings/WidgetDetail.h"
#include "settings/kit/CatTip.h"
#include "widgets/SettingsPane.h"
#include "widgets/WidgetContext.h"
#include "widgets/WidgetKind.h"
#include "widgets/WidgetRegistry.h"
#include "widgets/launcher/LauncherStore.h"
#include "widgets/launcher/LauncherWidget.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QImage>
#include <QMimeData>
#include <QUrl>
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

// A desktop entry in the private home with an icon of its own; its path.
QString entry(const std::string& name, const std::string& title, QColor colour)
{
    std::string icon = ProgramFixture::home() + "/apps/" + name + ".png";
    std::filesystem::create_directories(ProgramFixture::home() + "/apps");
    QImage image(48, 48, QImage::Format_ARGB32);
    image.fill(colour);
    image.save(QString::fromStdString(icon));
    std::string path = ProgramFixture::home() + "/apps/" + name;
    writeFile(path, "[Desktop Entry]\nType=Application\nName=" + title + "\nIcon=" + icon + "\nExec=true\n");
    return QString::fromStdString(path);
}

// The launcher as a medium card in the open island's body, nothing pinned, English texts, as an
// earlier run would have left them.
class ProgramLauncherPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        writeFile(ProgramFixture::home() + "/share/Brightmoor/layout.json",
            R"({"version":2,"left":[],"right":[],"body":["launcher"],"sizes":{"launcher":"medium"},)"
            R"("cells":{"launcher":[0,0]}})");
        writeFile(ProgramFixture::configFolder() + "/defaults.json",
            R"({"language":"en","layoutAddedWeChat":true,"layoutAddedMusic":true,"layoutAddedStickies":true})");
        program = std::make_unique<ProgramFixture>();
        ASSERT_TRUE(program->openIsland());
    }

    IslandController& island() { return program->island(); }
    SettingsController& settings() { return program->settings(); }

    std::optional<PlacedCanvas> placed()
    {
        return island().geometry().widgetCanvas(island(), WidgetKind::launcher, 1);
    }

    // The island's launcher card drawn at the size the island gives it now.
    RecordingSurface drawn(SizeF size)
    {
        WidgetCanvas canvas;
        canvas.topY = size.height;
        RecordingSurface surface;
        WidgetRegistry::widget(WidgetKind::launcher).draw(surface, canvas, Placement::body, size, WidgetContext());
        return surface;
    }

    static bool says(const RecordingSurface& surface, const QString& text)
    {
        for (const RecordingSurface::Call& call : surface.callsOf(RecordingSurface::Kind::text)) {
            if (call.text == text)
                return true;
        }
        return false;
    }

    LauncherSettingsPane* shownPage()
    {
        if (!ProgramFixture::turnUntil([&] { return settings().surface().windowVisible(); }, 30000))
            return nullptr;
        LauncherSettingsPane* found = nullptr;
        ProgramFixture::turnUntil(
            [&] {
                for (QWidget* widget : QApplication::allWidgets()) {
                    auto* detail = dynamic_cast<WidgetDetail*>(widget);
                    if (detail && detail->isVisible() && detail->kind() == WidgetKind::launcher) {
                        found = dynamic_cast<LauncherSettingsPane*>(detail->paneView());
                        return true;
                    }
                }
                return false;
            },
            30000);
        return found;
    }

    // Drags files onto the page's applications card and drops them there, as the desktop delivers it.
    static void dropOnto(LauncherSettingsPane* page, const QList<QUrl>& urls)
    {
        QWidget* card = page->appsCard();
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(card->rect().center(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(card, &enter);
        ASSERT_TRUE(enter.isAccepted()) << "the card takes a drag of files";
        QDropEvent drop(QPointF(card->rect().center()), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(card, &drop);
    }

    std::unique_ptr<ProgramFixture> program;
};

TEST_F(ProgramLauncherPage, ClickToAddAppsOpensThePageWhoseDropsShowInTheIslandsLauncher)
{
    std::optional<PlacedCanvas> card = placed();
    ASSERT_TRUE(card) << "the launcher is not in the island";
    ASSERT_EQ(card->placement, Placement::body);
    const SizeF size = card->size;
    ASSERT_TRUE(says(drawn(size), QStringLiteral("Click to add apps")));

    RectF area = card->canvas.rect(RectF { 0, 0, size.width, size.height });
    program->click({ area.midX(), area.midY() });

    LauncherSettingsPane* page = shownPage();
    ASSERT_NE(page, nullptr) << "the launcher detail holds the placement card, not the launcher page";
    EXPECT_EQ(settings().model().pane(), SettingsPane::launcher);
    ASSERT_TRUE(page->emptyTip()->isVisible());

    const std::int64_t revision = WidgetRegistry::widget(WidgetKind::launcher).revision();
    QString terminal = entry("terminal.desktop", "Terminal", Qt::red);
    QString editor = entry("editor.desktop", "Editor", Qt::blue);
    dropOnto(page, { QUrl::fromLocalFile(terminal), QUrl::fromLocalFile(editor) });

    EXPECT_EQ(LauncherStore::shared().file().apps, (std::vector<QString> { terminal, editor }));
    ASSERT_EQ(page->rows().size(), 2u) << "the page did not follow the program's store";
    EXPECT_FALSE(page->emptyTip()->isVisible());
    EXPECT_GT(WidgetRegistry::widget(WidgetKind::launcher).revision(), revision) << "the island is told to redraw";

    auto& launcher = dynamic_cast<LauncherWidget&>(WidgetRegistry::widget(WidgetKind::launcher));
    std::vector<LauncherWidget::Cell> cells = launcher.cells(size);
    ASSERT_GE(cells.size(), 2u);
    EXPECT_EQ(cells[0].path, terminal);
    EXPECT_EQ(cells[1].path, editor);
    RecordingSurface now = drawn(size);
    EXPECT_FALSE(says(now, QStringLiteral("Click to add apps")));
    EXPECT_GE(now.callsOf(RecordingSurface::Kind::image).size(), 2u) << "the two icons are drawn";
    EXPECT_TRUE(ProgramFixture::turnUntil([&] {
        std::string file = readFile(ProgramFixture::home() + "/share/Brightmoor/widgets/launcher.json");
        return file.find("terminal.desktop") != std::string::npos && file.find("editor.desktop") != std::string::npos;
    })) << "the entries reach launcher.json";
}

} // namespace
