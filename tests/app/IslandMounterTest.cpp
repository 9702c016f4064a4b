#include "app/IslandMounter.h"

#include "island/IslandController.h"
#include "island/IslandFixture.h"
#include "island/IslandPanel.h"
#include "island/IslandScreens.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

ScreenInfo display(const char* name, double x, double width = 1512, double height = 982)
{
    ScreenInfo s;
    s.name = QString::fromLatin1(name);
    s.frame = { x, 0, width, height };
    s.visibleFrame = s.frame;
    s.scale = 2;
    return s;
}

class Mounter : public ::testing::Test, public IslandFixture {
protected:
    std::shared_ptr<FixedScreenSource> screens = std::make_shared<FixedScreenSource>();
    RuntimePrefs::Display policy = RuntimePrefs::Display::all;
    std::vector<IslandController*> made;
    std::vector<IslandController*> primaries;
    std::vector<IslandController*> menuIslands;
    IslandMounter mounter { environment() };

    IslandMounter::Environment environment()
    {
        IslandMounter::Environment e;
        e.screens = screens;
        e.policy = [this] { return policy; };
        e.makeIsland = [this](const NotchScreen& notch, IslandController* primary) {
            auto* island = new IslandController(notch, primary, env());
            // No frame runs here to bring the panel to the height its geometry pins: the panel may stay
            // as high as it starts, so only a changed screen is adopted.
            changeBehavior(*island, [](IslandBehavior& b) { b.maxHeightRatio = 1; });
            made.push_back(island);
            return island;
        };
        e.primaryMade = [this](IslandController& island) { primaries.push_back(&island); };
        e.setMenuIsland = [this](IslandController* island) { menuIslands.push_back(island); };
        return e;
    }

    int adoptLines()
    {
        int n = 0;
        for (const std::string& line : logLines())
            n += line.starts_with("notch adopt") ? 1 : 0;
        return n;
    }

    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

TEST_F(Mounter, UnchangedScreensChangeNothing)
{
    screens->list = { display("eDP-1", 0), display("HDMI-A-1", 1512) };
    mounter.mountIfNeeded();
    ASSERT_NE(mounter.island(), nullptr);
    ASSERT_EQ(mounter.secondaryIslands().size(), 1u);
    IslandController* primary = mounter.island();
    for (int i = 0; i < 4; ++i)
        mounter.mountIfNeeded();
    EXPECT_EQ(mounter.island(), primary);
    EXPECT_EQ(made.size(), 2u);
    EXPECT_EQ(primaries, std::vector<IslandController*> { primary });
    EXPECT_EQ(adoptLines(), 0);
    EXPECT_EQ(menuIslands.back(), primary);
    EXPECT_EQ(made[1]->primaryController(), primary);
    EXPECT_EQ(made[1]->services().store, primary->services().store);
}

TEST_F(Mounter, AMovedScreenIsAdoptedOnce)
{
    screens->list = { display("eDP-1", 0) };
    mounter.mountIfNeeded();
    screens->list = { display("eDP-1", 0, 1920, 1080) };
    mounter.mountIfNeeded();
    mounter.mountIfNeeded();
    EXPECT_EQ(adoptLines(), 1);
    EXPECT_EQ(made.size(), 1u);
    EXPECT_EQ(mounter.island()->notch().frame.width, 1920);
}

TEST_F(Mounter, UnpluggingDropsTheFurtherIslandAndReplugginBuildsANewOne)
{
    screens->list = { display("eDP-1", 0), display("HDMI-A-1", 1512) };
    mounter.mountIfNeeded();
    QPointer<IslandController> first = mounter.secondaryIslands().at(QStringLiteral("HDMI-A-1")).data();

    screens->list = { display("eDP-1", 0) };
    mounter.mountIfNeeded();
    EXPECT_TRUE(mounter.secondaryIslands().empty());
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->window()->isVisible());
    EXPECT_EQ(first->displayTimer(), nullptr);
    settle();
    EXPECT_FALSE(first);

    screens->list = { display("eDP-1", 0), display("HDMI-A-1", 1512) };
    mounter.mountIfNeeded();
    ASSERT_EQ(mounter.secondaryIslands().size(), 1u);
    EXPECT_EQ(made.size(), 3u);
    EXPECT_EQ(mounter.secondaryIslands().at(QStringLiteral("HDMI-A-1")).data(), made[2]);
}

TEST_F(Mounter, BuiltInWithoutOneKeepsThePrimaryHiddenOnTheFirstScreen)
{
    policy = RuntimePrefs::Display::builtIn;
    screens->list = { display("HDMI-A-1", 0), display("DP-1", 1512) };
    mounter.mountIfNeeded();
    ASSERT_NE(mounter.island(), nullptr);
    EXPECT_EQ(mounter.island()->notch().displayID, QStringLiteral("HDMI-A-1"));
    EXPECT_TRUE(mounter.island()->inspect().motion().hiddenByDisplayPolicy());
    EXPECT_FALSE(mounter.island()->window()->isVisible());
    EXPECT_TRUE(mounter.secondaryIslands().empty());

    // The laptop comes back: the same primary moves onto it and shows again.
    IslandController* primary = mounter.island();
    screens->list = { display("HDMI-A-1", 0), display("eDP-1", 1512) };
    mounter.mountIfNeeded();
    EXPECT_EQ(mounter.island(), primary);
    EXPECT_FALSE(primary->inspect().motion().hiddenByDisplayPolicy());
}

TEST_F(Mounter, NoScreenStopsEveryIslandAndClearsTheMenu)
{
    screens->list = { display("eDP-1", 0), display("HDMI-A-1", 1512) };
    mounter.mountIfNeeded();
    QPointer<IslandController> primary = mounter.island();
    screens->list = {};
    mounter.mountIfNeeded();
    EXPECT_EQ(mounter.island(), nullptr);
    EXPECT_TRUE(mounter.secondaryIslands().empty());
    EXPECT_EQ(menuIslands.back(), nullptr);
    settle();
    EXPECT_FALSE(primary);

    // The next mount builds a new primary.
    screens->list = { display("eDP-1", 0) };
    mounter.mountIfNeeded();
    ASSERT_NE(mounter.island(), nullptr);
    EXPECT_EQ(primaries.size(), 2u);
}

TEST_F(Mounter, TheHiddenKeyOrdersEveryWindowOutAfterEachMount)
{
    defaults.setBool("tarnlight.island.hidden", true);
    screens->list = { display("eDP-1", 0), display("HDMI-A-1", 1512) };
    mounter.mountIfNeeded();
    EXPECT_FALSE(mounter.island()->window()->isVisible());
    EXPECT_FALSE(made[1]->window()->isVisible());
    mounter.island()->window()->orderFront();
    mounter.mountIfNeeded();
    EXPECT_FALSE(mounter.island()->window()->isVisible());
}

}
