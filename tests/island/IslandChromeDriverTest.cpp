#include "island/IslandChromeDriver.h"

#include "IslandFixture.h"
#include "cat/CatLabel.h"
#include "cat/CatRig.h"
#include "island/FrameRequests.h"

#include <QColor>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

// The real chrome of an island in the classic look with the cat on, at 1×: what its verbs change and
// which frames they ask of the island.
class ChromeFrameRequests : public ::testing::Test, public IslandFixture {
protected:
    std::shared_ptr<IslandChromeDriver> chrome = testsupport::quietChrome(&center);
    std::unique_ptr<IslandController> c = made();

    std::unique_ptr<IslandController> made()
    {
        IslandController::Environment parts = env();
        parts.chrome = chrome;
        auto island = this->island(std::move(parts));
        chrome->apply(*island, IslandStyle::classic, false, true, true, 1);
        return island;
    }

    // The stages this island's next frame at island time `at` would run; the look forgets what was asked.
    NeedSet frameAt(double at) { return c->requests().take(at); }
};

TEST_F(ChromeFrameRequests, EachChangeOfWhatAFrameShowsAsksTheLookStage)
{
    BackgroundConfig image;
    image.kind = BackgroundKind::image;
    struct Row {
        const char* name;
        std::function<void(IslandChromeDriver&, IslandController&)> change;
        // Whether it asks the look stage, and whether the same change made again asks once more.
        bool asks;
        bool againAsks;
    };
    const std::vector<Row> rows = {
        { "a new look", [](IslandChromeDriver& k, IslandController& c) { k.apply(c, IslandStyle::frosted, true, true, true, 1); },
            true, true },
        { "a background", [&](IslandChromeDriver& k, IslandController& c) { k.applyBackground(c, image); }, true, true },
        { "the cat's state", [](IslandChromeDriver& k, IslandController& c) { k.setCatState(c, CatState::working, false); },
            true, false },
        { "the cat's eyes", [](IslandChromeDriver& k, IslandController& c) { k.followWithCat(c, PointF { 0.5, 0.2 }); },
            true, false },
        { "the cat's eyes let go", [](IslandChromeDriver& k, IslandController& c) { k.followWithCat(c, std::nullopt); },
            true, false },
        // The label's layer draws itself; the room it takes is the cat's to ask for.
        { "the label's text",
            [](IslandChromeDriver& k, IslandController& c) { k.showCatLabel(c, QStringLiteral("Working"), Qt::white, true, 1); },
            false, false },
        { "the aura", [](IslandChromeDriver& k, IslandController& c) { k.setAura(c, AuraKind::working); }, true, false },
        { "the music tint", [](IslandChromeDriver& k, IslandController& c) { k.setMusicTint(c, QColor(200, 40, 40)); },
            true, false },
        { "a stopped pulse", [](IslandChromeDriver& k, IslandController& c) { k.stopPulse(c); }, true, true },
        { "the backdrop stills' consumer shown", [](IslandChromeDriver& k, IslandController&) { k.setStillConsumerVisible(true); },
            false, false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        frameAt(c->now());
        row.change(*chrome, *c);
        EXPECT_EQ(frameAt(c->now()).has(Need::look), row.asks);
        row.change(*chrome, *c);
        EXPECT_EQ(frameAt(c->now()).has(Need::look), row.againAsks);
    }
    // What the rows changed shows in the chrome.
    EXPECT_EQ(chrome->layers().style(), IslandStyle::frosted);
    EXPECT_EQ(chrome->backdrop().config(), image);
    EXPECT_EQ(chrome->catRig()->state(), CatState::working);
    EXPECT_FALSE(chrome->catRig()->following());
    EXPECT_EQ(chrome->catLabel().current(), QStringLiteral("Working"));
    EXPECT_EQ(chrome->layers().auraKind(), AuraKind::working);
    EXPECT_TRUE(chrome->backdrop().snapshotConsumerVisible());
}

// A notice pulse keeps the look stage on every frame of it and on the one it ends at, and no longer.
TEST_F(ChromeFrameRequests, APulseKeepsTheLookStageUntilItEnds)
{
    frameAt(1000);
    chrome->pulse(*c, NoticeTone::waiting, 7.24, 1000);
    EXPECT_EQ(chrome->pulseSpan(), (Tween { .from = 0, .to = 1, .start = 1000, .duration = 7.24 }));
    EXPECT_DOUBLE_EQ(chrome->layers().haloUntil(), 1007.24);
    EXPECT_TRUE(chrome->layers().halo()->animation("fade"));
    EXPECT_EQ(c->requests().next(1000), 1000);
    EXPECT_TRUE(frameAt(1003).has(Need::look));
    EXPECT_TRUE(frameAt(1007.24).has(Need::look)) << "the frame the pulse ends at";
    EXPECT_FALSE(frameAt(1007.3).has(Need::look));

    // A burst of sparks keeps it through its delay and its ring.
    c->requests().take(c->now());
    chrome->celebrate(*c, { 700, 990 }, 0.62);
    EXPECT_TRUE(frameAt(c->now() + 1.4).has(Need::look));
    EXPECT_TRUE(frameAt(c->now() + 1.47).has(Need::look));
    EXPECT_FALSE(frameAt(c->now() + 1.5).has(Need::look));
}

// The hover glow fades in over 0.35 s and out over 0.16 s; its loops stop on the first band step a
// little after the fade, so the fade keeps the band stage, which steps the hover, until then.
TEST_F(ChromeFrameRequests, TheHoverFadeKeepsTheBandStageUntilItsLoopsStop)
{
    frameAt(1000);
    chrome->setHover(*c, true, 1000);
    EXPECT_TRUE(chrome->layers().hoverOn());
    EXPECT_EQ(chrome->hoverFade(), (Tween { .from = 0, .to = 1, .start = 1000, .duration = 0.35 }));
    EXPECT_TRUE(frameAt(1000.2).has(Need::band));
    EXPECT_TRUE(frameAt(1000.35).has(Need::band));
    EXPECT_FALSE(frameAt(1000.4).has(Need::band));
    // Hovering on asks nothing more.
    chrome->setHover(*c, true, 1000.5);
    EXPECT_FALSE(frameAt(1000.5).has(Need::band));

    chrome->setHover(*c, false, 1001);
    EXPECT_EQ(chrome->hoverFade(), (Tween { .from = 1, .to = 0, .start = 1001, .duration = 0.21 }));
    EXPECT_TRUE(frameAt(1001.1).has(Need::band));
    chrome->setHover(*c, false, 1001.1);
    EXPECT_TRUE(chrome->layers().hoverLoops()) << "still fading";
    EXPECT_TRUE(frameAt(1001.21).has(Need::band));
    chrome->setHover(*c, false, 1001.21);
    EXPECT_FALSE(chrome->layers().hoverLoops());
    EXPECT_FALSE(frameAt(1001.3).has(Need::band));

    // Hovering back part-way through a fade starts from where the fade stood.
    chrome->setHover(*c, true, 1002);
    chrome->setHover(*c, false, 1002.1);
    const Tween fadingIn { .from = 0, .to = 1, .start = 1002, .duration = 0.35 };
    EXPECT_NEAR(chrome->hoverFade().from, fadingIn.value(1002.1), 1e-12);
}

TEST_F(ChromeFrameRequests, TheIslandsInspectionReadsTheChromeItWasGiven)
{
    EXPECT_EQ(&c->inspect().chrome(), chrome.get());
    ASSERT_TRUE(c->inspect().chrome().catRig());
    // The look without the cat drops the rig and its still.
    chrome->apply(*c, IslandStyle::classic, false, true, false, 1);
    EXPECT_FALSE(c->inspect().chrome().catRig());
    EXPECT_FALSE(chrome->catStill(2));
}

} // namespace
