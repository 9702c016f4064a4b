// The settings window from the island: the context menu's "设置…", a widget's settings click, the
// desktop pet's menu and the update notice all reach the settings controller the program made.

#include "foundation/L10n.h"
#include "island/IslandController.h"
#include "island/IslandGeometry.h"
#include "island/IslandNotices.h"
#include "island/PlacedCanvas.h"
#include "program/ProgramFixture.h"
#include "settings/SettingsController.h"
#include "widgets/SettingsPane.h"
#include "widgets/WidgetHost.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

void sendToMenu(QMenu& menu, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), QPointF(menu.mapToGlobal(at)), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&menu, &event);
}

// Chooses the item titled `title` once the island's context menu is up, with the mouse as a user does:
// onto the item, press, release. The menu runs its own event loop, so this polls from a timer started
// before the right click. Returns what the menu offered, for the row's message.
std::shared_ptr<QStringList> chooseFromMenu(const QString& title)
{
    auto offered = std::make_shared<QStringList>();
    auto* poll = new QTimer;
    auto polls = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, polls, title, offered] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) {
            // No menu within two seconds: the right click showed none.
            if (++*polls > 100)
                poll->deleteLater();
            return;
        }
        poll->deleteLater();
        for (QAction* action : menu->actions()) {
            offered->push_back(action->text());
            if (action->text() != title)
                continue;
            QPoint at = menu->actionGeometry(action).center();
            sendToMenu(*menu, QEvent::MouseMove, at, Qt::NoButton);
            sendToMenu(*menu, QEvent::MouseButtonPress, at, Qt::LeftButton);
            sendToMenu(*menu, QEvent::MouseButtonRelease, at, Qt::NoButton);
            return;
        }
        menu->close();
    });
    poll->start(20);
    return offered;
}

class ProgramSettingsLink : public ::testing::Test {
protected:
    ProgramFixture program;

    SettingsController& settings() { return program.settings(); }
    bool windowShown() { return settings().surface().windowVisible(); }
    bool waitForWindow()
    {
        return ProgramFixture::turnUntil([&] { return windowShown(); }, 30000);
    }

    // A point on the open island, away from its edges.
    PointF onOpenIsland()
    {
        IslandController& c = program.island();
        RectF island = c.geometry().currentIsland(c);
        return { island.midX(), island.maxY() - 20 };
    }

    // Chooses "设置…" from the context menu of the open island.
    QStringList settingsFromMenu()
    {
        std::shared_ptr<QStringList> offered = chooseFromMenu(L(QStringLiteral("设置…")));
        program.rightClick(onOpenIsland());
        return *offered;
    }
};

TEST_F(ProgramSettingsLink, TheMenusSettingsItemShowsTheWindowAgainAfterItWasClosed)
{
    ASSERT_FALSE(windowShown()) << "a quiet start opens no settings window";
    ASSERT_TRUE(program.openIsland());

    QStringList offered = settingsFromMenu();
    ASSERT_TRUE(waitForWindow()) << "the menu offered: " << offered.join(", ").toStdString();
    EXPECT_TRUE(ProgramFixture::logHas("settings open pane="));

    // Without a tray host the menu is the way back to a window the user closed.
    settings().surface().performClose();
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return !windowShown(); }, 30000));
    ASSERT_TRUE(program.island().inspect().open().progress() > 0.99 || program.openIsland());
    settingsFromMenu();
    EXPECT_TRUE(waitForWindow()) << "the closed window came back from the menu";
}

TEST_F(ProgramSettingsLink, ALauncherWithoutAppsOpensItsPageAndTheIslandStaysOpen)
{
    ASSERT_TRUE(program.openIsland());
    IslandController& c = program.island();
    std::optional<PlacedCanvas> launcher = c.geometry().widgetCanvas(c, WidgetKind::launcher, 1);
    ASSERT_TRUE(launcher) << "the standard layout places the launcher";
    RectF frame = launcher->canvas.rect({ 0, 0, launcher->size.width, launcher->size.height });

    program.click({ frame.midX(), frame.midY() });

    ASSERT_TRUE(waitForWindow()) << "\"Click to add apps\" opened nothing";
    EXPECT_EQ(settings().model().pane(), SettingsPane::launcher);
    EXPECT_TRUE(ProgramFixture::logHas("settings open pane=launcher"));
    // After a press the island stays open behind the window.
    EXPECT_TRUE(c.inspect().open().wantsOpen());
}

TEST_F(ProgramSettingsLink, AWidgetsRequestBeforeAnyPressOpensItsPage)
{
    // The desktop pet's menu asks for its page through the hook the primary installed when it started.
    WidgetHost::openSettings(SettingsPane::cat);

    ASSERT_TRUE(waitForWindow());
    EXPECT_EQ(settings().model().pane(), SettingsPane::cat);
}

TEST_F(ProgramSettingsLink, TheUpdateNoticesClickOpensTheGeneralPage)
{
    IslandController& c = program.island();
    // What the update check does when it finds a newer version.
    c.noteUpdate(QStringLiteral("9.9.9"));
    RectF hole = IslandGeometry::hole(c);
    PointF onNotice;
    ASSERT_TRUE(ProgramFixture::turnUntil(
        [&] {
            RectF island = c.geometry().currentIsland(c);
            onNotice = { hole.midX(), (island.minY() + hole.minY()) / 2 };
            return c.notices().overChatNotice(c, onNotice);
        },
        30000))
        << "the update notice never showed under the notch";

    program.click(onNotice);

    EXPECT_TRUE(ProgramFixture::logHas("update notice click"));
    ASSERT_TRUE(waitForWindow()) << "the notice's click opened nothing";
    EXPECT_EQ(settings().model().pane(), SettingsPane::general);
}

}
