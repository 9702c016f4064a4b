/*
 * Checks that PromoIslandAdapter passes the film's look on to a real island's chrome. The fixture
 * builds a controller and a chrome driver that share one set of layers, and dresses them in a
 * different look first, so that each change made by styleChrome can be read from the driver. Call
 * start before using c or driver.
 */
#include "cat/CatRig.h"
#include "devtools/PromoIslandAdapter.h"
#include "island/IslandBackdrop.h"
#include "island/IslandChromeDriver.h"
#include "island/IslandFixture.h"

#include <gtest/gtest.h>

namespace {

class PromoDress : public ::testing::Test, public IslandFixture {
protected:
    std::shared_ptr<IslandChromeDriver> driver;
    std::unique_ptr<IslandController> c;

    void start(IslandPrefs::Background background)
    {
        IslandChrome::Environment chromeEnv = IslandChrome::Environment::standard();
        // Captured by value, because the chrome keeps this callback after start has returned.
        chromeEnv.background = [background] { return background; };
        driver = std::make_shared<IslandChromeDriver>(chromeEnv);
        IslandController::Environment parts = env();
        parts.chrome = driver;
        c = island(parts);
        // The user's own look: glass with a border, no hover glow, the cat drawn at scale 2.
        driver->apply(*c, IslandStyle::glass, true, false, true, 2);
    }
};

}

TEST_F(PromoDress, TheChromeTakesThePlainLookAndARigRemadeAtTheFilmsScale)
{
    start(IslandPrefs::Background::blur);
    // Valid only until styleChrome, which may replace the rig, so do not read through it
    // afterwards.
    const CatRig* before = driver->layers().cat();
    ASSERT_NE(before, nullptr);
    ASSERT_EQ(driver->layers().glassMaterial(), IslandChrome::popoverMaterial);

    PromoIslandAdapter stage(*c);
    stage.styleChrome(IslandStyle::classic, false, true, true, 3);
    const IslandChrome& chrome = driver->layers();
    EXPECT_EQ(chrome.style(), IslandStyle::classic);
    EXPECT_FALSE(chrome.borderOn());
    EXPECT_TRUE(chrome.hoverEnabled());
    EXPECT_EQ(chrome.scale(), 3);
    ASSERT_NE(chrome.cat(), nullptr);
    EXPECT_EQ(chrome.cat()->scale(), 3) << "a rig drawn for the old scale would blur in the film";
    EXPECT_EQ(chrome.glassMaterial(), IslandChrome::hudMaterial) << "the blur background takes the heads-up glass";
    // A remade rig must also be hung in the layer tree, or it would not be drawn.
    EXPECT_EQ(chrome.cat()->root()->superlayer(), chrome.over().get());
}

TEST_F(PromoDress, WithoutACatOneIsMade)
{
    start(IslandPrefs::Background::black);
    driver->apply(*c, IslandStyle::classic, true, false, false, 2);
    ASSERT_EQ(driver->layers().cat(), nullptr);
    // The scale stays at 2, so it is the absent cat and not a change of scale that calls for a
    // rig. The look outlives the temporary adapter.
    PromoIslandAdapter(*c).styleChrome(IslandStyle::classic, false, true, true, 2);
    ASSERT_NE(driver->layers().cat(), nullptr);
    EXPECT_EQ(driver->layers().cat()->scale(), 2);
}
