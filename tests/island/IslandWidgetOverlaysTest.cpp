/*
 * Checks the layers that cover a widget's card on an open island: where they sit, when they are
 * hidden, and what the cat and the mirror show in them. Each test builds an island through the
 * fixture, changes the open state, layout, screen state or picture, and then calls
 * syncWidgetOverlays, because the tests expect a change to reach the hosts only through that call.
 * The screen state and the widget list are set statically on IslandWidgetOverlays, so they are
 * shared by every island in a test and must be reset after it.
 */
#include "IslandFixture.h"

#include "cat/CatRig.h"
#include "cat/CatWidget.h"
#include "island/IslandInput.h"
#include "widgets/mirror/MirrorWidget.h"
#include "cat/CatWidgetCenter.h"
#include "island/IslandLayout.h"
#include "island/IslandPanel.h"
#include "island/IslandWidgetOverlays.h"
#include "platform/ScreenState.h"
#include "widgets/OverlayPicture.h"
#include "widgets/WidgetOverlay.h"
#include "widgets/WidgetRegistry.h"
#include "support/WidgetAreaEdits.h"

#include <gtest/gtest.h>
#include <map>

namespace {

class OverlayTest : public ::testing::Test {
protected:
    IslandFixture fixture;
    ScreenState screen;

    // The two overlay widgets of their own, whatever the registry was built with.
    CatWidget cat { WidgetRegistry::fields(WidgetKind::cat) };
    MirrorWidget mirror { WidgetRegistry::fields(WidgetKind::mirror) };

    void SetUp() override
    {
        IslandWidgetOverlays::setScreenState(&screen);
        // The callback captures this and hands out the addresses of fixture members, so it must
        // not stay installed once the fixture is gone.
        IslandWidgetOverlays::setWidgets([this] { return std::vector<IslandWidget*> { &mirror, &cat }; });
    }
    // Islands are locals of the test bodies, so they are already destroyed when these two pointers
    // are taken away.
    void TearDown() override
    {
        IslandWidgetOverlays::setScreenState(nullptr);
        IslandWidgetOverlays::setWidgets(nullptr);
    }

    // The parameter cat is the card's size and hides the CatWidget member of the same name. The
    // panel is shown here because a hidden panel alone is enough to hide the overlays. Only the
    // cat gets a canvas; a test that needs the mirror has to place its card itself.
    std::unique_ptr<IslandController> island(SizeF cat = { 300, 120 })
    {
        auto c = fixture.island();
        c->window()->show();
        open(*c);
        placeCard(*c, WidgetKind::cat, cat);
        return c;
    }
    // Sets both the progress (1) and the wish to be open, since overlays need the two together.
    // The placements are written straight into the layout result, without running a layout.
    static void open(IslandController& c)
    {
        c.open().snapTo(1);
        c.open().requestOpen(c.open().openIntent(), c.now());
        testsupport::resultEdit(c)->placements[WidgetKind::cat] = Placement::body;
        testsupport::resultEdit(c)->placements[WidgetKind::mirror] = Placement::body;
    }
    // A card laid out with its top left at (100, 400) in view points.
    static void placeCard(IslandController& c, WidgetKind kind, SizeF size) { placeCanvas(c, kind, 100, 400, size); }
    // The island keeps ownership; the raw pointer is good only while its map holds the entry. Null
    // means no overlay was made for that kind.
    static RuntimeWidgetOverlay* overlay(IslandController& c, WidgetKind kind)
    {
        auto it = c.input().overlays().find(kind);
        return it == c.input().overlays().end() ? nullptr : it->second.get();
    }
    // False both for a missing overlay and for a hidden host, so a test for hiding should first
    // see it return true.
    static bool hostShown(IslandController& c, WidgetKind kind)
    {
        RuntimeWidgetOverlay* o = overlay(c, kind);
        return o && !o->host()->isHidden();
    }
};

// The box is measured from the card's top with y down and is 1.4 times as wide as high, while
// layers have y up. For the 300 × 120 card the box's middle is (2 + 42, 13 + 30) = (44, 43), so
// the rig is expected at (44, 120 - 43) = (44, 77). The host's frame starts at y 400 - 120 = 280.
TEST_F(OverlayTest, TheCatRigTakesItsHeightAndBoxFromTheCard)
{
    const struct {
        SizeF card;
        double height;
        RectF box;
    } cases[] = {
        { { 300, 120 }, 60, { 2, 13, 84, 60 } },
        { { 150, 150 }, 100, { 25, 4, 140, 100 } },
        { { 130, 120 }, 62, { 28, 13, 86.8, 62 } },
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.card.width);
        EXPECT_EQ(IslandWidgetOverlays::catRigHeight(k.card), k.height);
        EXPECT_EQ(IslandWidgetOverlays::catBox(k.card), k.box);
        auto c = island(k.card);
        c->input().syncWidgetOverlays(*c);
        RuntimeWidgetOverlay* o = overlay(*c, WidgetKind::cat);
        ASSERT_TRUE(o && o->cat);
        EXPECT_EQ(o->cat->height(), k.height);
        // The host covers the card (view points, y up); the rig sits at the box's middle in it.
        EXPECT_EQ(o->host()->frame(), (RectF { 100, 400 - k.card.height, k.card.width, k.card.height }));
        EXPECT_EQ(o->host()->cornerRadius(), 18);
        EXPECT_EQ(o->cat->root()->position(), (PointF { k.box.midX(), k.card.height - k.box.midY() }));
        EXPECT_EQ(o->cat->root()->superlayer(), o->host().get());
    }
}

TEST_F(OverlayTest, OverlaysShowOnlyOnAFullyOpenRestingIsland)
{
    const struct {
        const char* name;
        std::function<void(IslandController&, ScreenState&)> change;
    } hidden[] = {
        // The display rules hide an island without a screen; its panel is shown again so only the rule counts.
        { "hidden by runtime",
            [](IslandController& c, ScreenState&) {
                c.motion().setHiddenByDisplayPolicy(c, true);
                c.motion().stepRuntimeDisplay(c, c.now());
                ASSERT_TRUE(c.motion().hiddenByRuntime());
                c.window()->show();
            } },
        { "open 0.98", [](IslandController& c, ScreenState&) { c.open().snapTo(0.98); } },
        { "not wanted open",
            [](IslandController& c, ScreenState&) { c.open().requestClose(CloseReason::scripted, c.now()); } },
        { "editing", [](IslandController& c, ScreenState&) { enterEditMode(c.editor()); } },
        { "in an ear",
            [](IslandController& c, ScreenState&) {
                testsupport::resultEdit(c)->placements[WidgetKind::cat] = Placement::leftEar;
            } },
        { "not laid out",
            [](IslandController& c, ScreenState&) { testsupport::resultEdit(c)->placements.erase(WidgetKind::cat); } },
        { "locked", [](IslandController&, ScreenState& s) { s.noteLocked(true); } },
        { "asleep", [](IslandController&, ScreenState& s) { s.noteAsleep(true); } },
        { "pretended lock", [](IslandController&, ScreenState& s) { s.setSimulatedLock(true); } },
        { "panel hidden", [](IslandController& c, ScreenState&) { c.window()->hide(); } },
    };
    // Each row gets its own screen state and island, so a lock or sleep noted in one row cannot
    // hide the cat in the next. The host must be seen shown before the change, or a row could pass
    // without its rule doing anything.
    for (const auto& k : hidden) {
        SCOPED_TRACE(k.name);
        ScreenState fresh;
        IslandWidgetOverlays::setScreenState(&fresh);
        auto c = island();
        c->input().syncWidgetOverlays(*c);
        ASSERT_TRUE(hostShown(*c, WidgetKind::cat));
        k.change(*c, fresh);
        c->input().syncWidgetOverlays(*c);
        EXPECT_FALSE(hostShown(*c, WidgetKind::cat));
        // fresh ends with this pass of the loop, so the fixture's longer-lived state is put back
        // first.
        IslandWidgetOverlays::setScreenState(&screen);
    }
}

TEST_F(OverlayTest, AHiddenCatIsPausedAndResumesWhereItStopped)
{
    auto c = island();
    c->input().syncWidgetOverlays(*c);
    RuntimeWidgetOverlay* o = overlay(*c, WidgetKind::cat);
    ASSERT_TRUE(o && o->cat);
    // Holding a reference keeps this rig alive, so the later comparison cannot match a new rig
    // that happens to reuse its address.
    const std::shared_ptr<CatRig> rig = o->cat;
    EXPECT_NE(rig->root()->speed(), 0);
    // Moves the layer clock on first, so the rig is stopped partway and not at its start.
    fixture.media->advance(2);
    c->open().requestClose(CloseReason::scripted, c->now());
    c->input().syncWidgetOverlays(*c);
    EXPECT_EQ(rig->root()->speed(), 0);
    const double frozen = rig->root()->currentTime();
    fixture.media->advance(30);
    EXPECT_DOUBLE_EQ(rig->root()->currentTime(), frozen);
    c->open().requestOpen(c->open().openIntent(), c->now());
    c->input().syncWidgetOverlays(*c);
    EXPECT_EQ(o->cat, rig) << "the same rig, not a new one";
    // No time passes between resuming and this check, so a rig that caught up on the 30 hidden
    // seconds would fail it.
    EXPECT_DOUBLE_EQ(rig->root()->currentTime(), frozen);
}

TEST_F(OverlayTest, TheCatIsLiveWhileAnyIslandShowsIt)
{
    auto first = island();
    auto second = fixture.island(first.get(), IslandFixture::screen(1117, 1512, QStringLiteral("HDMI-1")));
    // The second island has no card geometry of its own: it never shows the cat.
    first->input().syncWidgetOverlays(*first);
    // Synced after the first island on purpose: an island without the cat must not clear the live
    // state that another one set.
    second->input().syncWidgetOverlays(*second);
    EXPECT_TRUE(CatWidgetCenter::shared().liveShown());
    first->open().requestClose(CloseReason::scripted, first->now());
    first->input().syncWidgetOverlays(*first);
    EXPECT_FALSE(CatWidgetCenter::shared().liveShown());
}

TEST_F(OverlayTest, TheMirrorHostShowsTheCameraPictureOrStaysEmpty)
{
    auto c = island();
    placeCard(*c, WidgetKind::mirror, { 150, 150 });
    // Taken from the same MirrorWidget that the installed widget list returns, so frames set here
    // are the ones the overlay reads.
    OverlayPicture* picture = mirror.overlayProvider()->overlayPicture();
    ASSERT_NE(picture, nullptr);
    picture->clear();
    c->input().syncWidgetOverlays(*c);
    RuntimeWidgetOverlay* o = overlay(*c, WidgetKind::mirror);
    ASSERT_TRUE(o);
    EXPECT_FALSE(o->host()->isHidden()) << "the empty rounded host";
    ASSERT_TRUE(o->camera);
    EXPECT_TRUE(o->camera->isHidden());

    QImage frame(64, 48, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::green);
    picture->setFrame(frame);
    c->input().syncWidgetOverlays(*c);
    EXPECT_FALSE(o->camera->isHidden());
    // Equal cache keys mean the layer holds the very image of the picture, shared and not redrawn
    // or converted.
    EXPECT_EQ(o->camera->contents().cacheKey(), picture->frame().cacheKey());
    EXPECT_EQ(o->camera->frame(), o->host()->bounds());
    picture->clear();
}

} // namespace
