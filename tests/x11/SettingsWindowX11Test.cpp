#include "island/IslandFixture.h"
#include "island/IslandScreens.h"
#include "settings/FakeSettingsParts.h"
#include "settings/SettingsAppearance.h"
#include "settings/SettingsWindow.h"
#include "settings/kit/FakeScheduler.h"
#include "support/Tools.h"
#include "support/X11Client.h"
#include "support/X11Desktop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMainWindow>
#include <QWindow>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>

namespace {

class NoScreens final : public ScreenSource {
public:
    std::vector<ScreenInfo> screens() const override { return {}; }
};

// The settings window under openbox on the private X server, minimised and restored by xdotool as a
// user would. Openbox runs only for this test: the other tests here expect no window manager, and an
// openbox of an earlier test on the same server may have left its root window properties behind.
class SettingsWindowOnX11 : public ::testing::Test, public IslandFixture {
protected:
    testsupport::X11Client client { std::getenv("DISPLAY") };
    std::optional<testsupport::WindowManagerProcess> openbox;
    FakeScheduler scheduler;
    SettingsAppearance appearance;
    std::shared_ptr<FakeSettingsRecord> r = std::make_shared<FakeSettingsRecord>();
    SettingsWindow* window = nullptr;
    std::unique_ptr<SettingsController> controller;

    void SetUp() override
    {
        if (!testsupport::hasProgram("xdotool") || !testsupport::hasProgram("openbox"))
            GTEST_SKIP() << "xdotool or openbox is not installed";
        ASSERT_TRUE(client.connected());
        // Ready only once this openbox manages windows: one mapped before that is lost to it.
        openbox.emplace(std::getenv("DISPLAY"));
        ASSERT_TRUE(openbox->running()) << "openbox did not start or never managed a window";

        SettingsController::Parts parts;
        auto w = std::make_unique<SettingsWindow>(defaults, &appearance, &scheduler);
        window = w.get();
        window->setRootViewFactory([] { return new QWidget(); });
        parts.window = std::move(w);
        parts.model = std::make_unique<FakeSettingsModel>(r);
        parts.scheduler = &scheduler;
        parts.center = &center;
        controller = std::make_unique<SettingsController>(std::move(parts), defaults, std::make_shared<NoScreens>());
    }
    void TearDown() override
    {
        controller.reset();
        openbox.reset();
    }

    // Generous: openbox answers late on a loaded machine, and a met condition returns at once.
    template <typename F>
    bool waitFor(F condition, int ms = 30000)
    {
        QDeadlineTimer until(ms);
        while (!until.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (condition())
                return true;
        }
        return condition();
    }

    std::string windowId() { return std::to_string(window->window()->winId()); }
};

TEST_F(SettingsWindowOnX11, MinimisingStopsTheRefreshAndRestoringRestartsIt)
{
    controller->show();
    // The first show builds the window and waits for the window manager to map it: slow on a busy machine.
    ASSERT_TRUE(waitFor([&] { return controller->timerRunning() && r->modelVisible; }));

    testsupport::runTool({ "xdotool", "windowminimize", windowId() });
    EXPECT_TRUE(waitFor([&] { return !controller->timerRunning(); }));
    EXPECT_FALSE(r->modelVisible);
    int before = r->refreshed;
    scheduler.advance(3);
    EXPECT_EQ(r->refreshed, before);

    testsupport::runTool({ "xdotool", "windowactivate", "--sync", windowId() });
    EXPECT_TRUE(waitFor([&] { return controller->timerRunning(); }));
    EXPECT_TRUE(r->modelVisible);
    EXPECT_EQ(r->refreshed, before + 1);
    scheduler.advance(1);
    EXPECT_EQ(r->refreshed, before + 2);
}

} // namespace
