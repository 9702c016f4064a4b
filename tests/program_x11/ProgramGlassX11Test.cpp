// The Glass style on a compositing X desktop, with and without blur behind windows. The compositor is
// what the program sees of one: the owner of "_NET_WM_CM_S0". picom, xcompmgr and xfwm4 stop there; KWin's
// blur effect also puts a "_KDE_NET_WM_BLUR_BEHIND_REGION" property on the root window.

#include "foundation/Prefs.h"
#include "island/IslandChrome.h"
#include "island/IslandChromeDriver.h"
#include "island/IslandController.h"
#include "island/IslandPanel.h"
#include "program/ProgramFixture.h"
#include "settings/ControlledSettingsModel.h"
#include "settings/SettingsController.h"
#include "settings/SettingsModel.h"
#include "support/X11Client.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

using testsupport::X11Client;

struct Desktop {
    const char* name;
    bool blurs;
};

void PrintTo(const Desktop& d, std::ostream* os)
{
    *os << d.name;
}

class ProgramGlassX11 : public ::testing::TestWithParam<Desktop> { };

TEST_P(ProgramGlassX11, TheOpenGlassIslandIsTintedForWhatTheCompositorOffers)
{
    X11Client client { std::getenv("DISPLAY") };
    ASSERT_TRUE(client.connected());
    const xcb_window_t compositor = client.createWindow(0, 0, 1, 1);
    ASSERT_TRUE(client.acquireManagerSelection(compositor, "_NET_WM_CM_S0"));
    if (GetParam().blurs) {
        const std::uint32_t none = 0;
        client.setProperty(client.root(), "_KDE_NET_WM_BLUR_BEHIND_REGION",
            client.atom("_KDE_NET_WM_BLUR_BEHIND_REGION"), 32, &none, 1);
    }
    client.sync();

    ProgramFixture program;
    Prefs::shared().setStyle(IslandStyle::glass);
    const IslandChrome& chrome = program.island().inspect().chrome().layers();
    ASSERT_TRUE(program.openIsland());
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return !chrome.glass()->isHidden(); }));

    const double alpha = chrome.glass()->backgroundColor().alpha;
    const xcb_window_t panel = xcb_window_t(program.island().window()->winId());
    if (GetParam().blurs) {
        EXPECT_NEAR(alpha, 0.62, 1e-9) << "a blurred desktop gets the translucent tint";
        // The compositor is asked to blur behind the island's outline, in the panel's pixels.
        EXPECT_TRUE(ProgramFixture::turnUntil([&] {
            auto region = client.items(panel, "_KDE_NET_WM_BLUR_BEHIND_REGION");
            return region && !region->empty() && region->size() % 4 == 0;
        })) << "the panel never asked for blur";
    } else {
        EXPECT_NEAR(alpha, IslandChrome::unblurredTintAlpha, 1e-9) << "the desktop's text would read through";
        ProgramFixture::turn(300);
        EXPECT_FALSE(client.items(panel, "_KDE_NET_WM_BLUR_BEHIND_REGION").has_value())
            << "a hint nobody takes was set";
    }

    // The settings model tells the style card the same.
    auto& model = dynamic_cast<ControlledSettingsModel&>(program.settings().model()).model();
    model.refresh();
    EXPECT_EQ(model.blurOffered(), GetParam().blurs);
}

INSTANTIATE_TEST_SUITE_P(Desktops, ProgramGlassX11,
    testing::Values(Desktop { "compositorWithoutBlur", false }, Desktop { "compositorWithBlur", true }),
    [](const testing::TestParamInfo<Desktop>& info) { return std::string(info.param.name); });

}
