#include "island/IslandSnapshotGeometry.h"

#include "IslandFixture.h"
#include "foundation/IslandPrefs.h"
#include "foundation/Palette.h"
#include "island/IslandLayout.h"
#include "island/IslandBand.h"
#include "island/IslandCat.h"
#include "island/IslandController.h"
#include "island/IslandView.h"
#include "platform/Surface.h"
#include "support/WidgetAreaEdits.h"

#include <QPainterPath>
#include <gtest/gtest.h>

namespace {

TEST(IslandSnapshotGeometry, AreaGrowsAroundDropsAndRectanglesAreMeasuredFromTheTopLeft)
{
    struct Row {
        const char* name;
        RectF island;
        std::optional<RectF> satellites;
        RectF area;
        RectF islandRect;
        RectF holeRect;
    };
    const RectF hole { 650, 862, 200, 38 };
    const Row rows[] = {
        { "island alone", { 600, 800, 300, 100 }, std::nullopt, { 600, 800, 300, 100 }, { 0, 0, 300, 100 },
            { 50, 0, 200, 38 } },
        { "fractional island made whole", { 600.5, 800.5, 299.25, 99.5 }, std::nullopt, { 600, 800, 300, 100 },
            { 0.5, 0, 299.25, 99.5 }, { 50, 0, 200, 38 } },
        // 0.55 × 30 + 1 < 30: the margin is 30.
        { "low drop, margin 30", { 600, 800, 300, 100 }, RectF { 700, 760, 100, 30 }, { 600, 730, 300, 170 },
            { 0, 0, 300, 100 }, { 50, 0, 200, 38 } },
        // 0.55 × 100 + 1 = 56.
        { "tall drop, margin 56", { 600, 800, 300, 100 }, RectF { 560, 700, 40, 100 }, { 504, 644, 396, 256 },
            { 96, 0, 300, 100 }, { 146, 0, 200, 38 } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const IslandSnapshotGeometry g(row.island, hole, row.satellites);
        EXPECT_EQ(g.area, row.area);
        EXPECT_EQ(g.islandRect, row.islandRect);
        EXPECT_EQ(g.holeRect, row.holeRect);
    }
}

TEST(IslandSnapshotGeometry, FixedWidthShiftsBodyWidgetsByTheBandScrollOnly)
{
    const RectF frame { 100, 50, 160, 80 };
    EXPECT_EQ(previewWidgetCanvas(frame, Placement::body, 400, 40, true).originX, 60);
    EXPECT_EQ(previewWidgetCanvas(frame, Placement::leftEar, 400, 40, true).originX, 100);
    EXPECT_EQ(previewWidgetCanvas(frame, Placement::body, 400, 40, false).originX, 100);
    EXPECT_EQ(previewWidgetCanvas(frame, Placement::body, 400, 40, true).topY, 350);
}

// The neighbours the preview renders read: the geometry's closed island, which a preview short of open
// shows, and what the real drawing reads beside the island: the glass background (blur, a tint of 0.62)
// and the backdrop's strength. The band's drawing, which every frame reaches, notes the preview state it
// was drawn in and changes the live values a drawing may change, so a test sees them put back.
class PreviewNeighbours final : public IslandDrawingSources {
public:
    std::shared_ptr<PlacedGeometrySources> geometrySources = [] {
        auto sources = std::make_shared<PlacedGeometrySources>();
        sources->closed = RectF { 600, 900, 300, 100 };
        return sources;
    }();
    IslandPrefs::Background background = IslandPrefs::Background::blur;
    double backdrop = 0.45;
    std::optional<int> sawState;

    IslandPrefs::Background effectiveBackground(IslandController&) override { return background; }
    double backdropStrength(IslandController&) override { return backdrop; }
    void drawBand(IslandController& c, Surface&) override
    {
        sawState = c.motion().previewDrawState();
        IslandPrefs::setLiveTopRadius(99);
        Ink::setBodyAlpha(0.01);
    }
};

class IslandPreviewTest : public ::testing::Test, public IslandFixture {
protected:
    IslandPreviewTest()
    {
        parts.geometry = std::make_shared<IslandGeometry>(neighbours->geometrySources);
        parts.drawing = std::make_shared<IslandDrawing>(neighbours);
        c = island(parts);
        IslandPrefs::setLiveTopRadius(7);
        Ink::setBodyAlpha(0.9);
    }
    ~IslandPreviewTest() override
    {
        IslandPrefs::setLiveTopRadius(0);
        Ink::setBodyAlpha(1);
    }

    void expectRestored()
    {
        EXPECT_FALSE(c->motion().previewDrawState());
        EXPECT_EQ(IslandPrefs::liveTopRadius(), 7);
        EXPECT_EQ(Ink::bodyAlpha(), 0.9);
    }

    std::shared_ptr<PreviewNeighbours> neighbours = std::make_shared<PreviewNeighbours>();
    IslandController::Environment parts = env();
    std::unique_ptr<IslandController> c;
};

TEST_F(IslandPreviewTest, RuntimeStateRendersTheAreaAndPutsTheLiveValuesBack)
{
    const double viewHeight = c->canvas()->bounds().height;
    neighbours->geometrySources->closed = RectF { 600, viewHeight - 100, 300, 100 };
    std::optional<IslandSnapshot> shot = c->snapshotRuntimeState(1, 2);
    ASSERT_TRUE(shot);
    EXPECT_EQ(neighbours->sawState, 1);
    expectRestored();
    EXPECT_EQ(shot->size, (SizeF { 300, 100 }));
    EXPECT_EQ(shot->image.size(), QSize(600, 200));
    EXPECT_EQ(shot->islandBounds, (RectF { 0, 0, 300, 100 }));
    // The fixture's hole: x 654 on the screen, 38 high, hanging from the top.
    EXPECT_EQ(shot->hole, (RectF { 54, 0, 204, 38 }));
    EXPECT_EQ(QColor::fromRgba(shot->image.pixel(300, 100)).alpha(), 255);

    // An island with no area gives nothing, and restores all the same.
    neighbours->geometrySources->closed = RectF { 600, 900, 1, 100 };
    EXPECT_FALSE(c->snapshotRuntimeState(0, 2));
    expectRestored();
}

TEST_F(IslandPreviewTest, OpenIslandWithoutWidgetsIsTheExpandedRuntimeImage)
{
    *testsupport::modelEdit(*c) = {};
    std::optional<IslandSnapshot> open = c->snapshotOpenIsland(2);
    ASSERT_TRUE(open);
    EXPECT_EQ(neighbours->sawState, 2);
    std::optional<IslandSnapshot> expanded = c->snapshotRuntimeState(2, 2);
    ASSERT_TRUE(expanded);
    EXPECT_EQ(open->size, expanded->size);
    EXPECT_EQ(open->hole, expanded->hole);
    EXPECT_EQ(open->signature, expanded->signature);
    expectRestored();
}

TEST_F(IslandPreviewTest, OpenCardIsFilledAtTheGlassAndBackdropBodyAlpha)
{
    testsupport::modelEdit(*c)->body = { WidgetKind::clock };
    testsupport::resultEdit(*c)->width = 400;
    testsupport::resultEdit(*c)->height = 200;
    testsupport::resultEdit(*c)->holeLeft = 100;
    testsupport::resultEdit(*c)->holeRight = 300;
    std::optional<IslandSnapshot> shot = c->snapshotOpenIsland(1);
    ASSERT_TRUE(shot);
    expectRestored();
    EXPECT_EQ(shot->size, (SizeF { 400, 200 }));
    EXPECT_EQ(shot->hole, (RectF { 100, 0, 200, 38 }));
    EXPECT_EQ(shot->islandBounds, (RectF { 0, 0, 400, 200 }));
    // (1 − 0.62) × (1 − 0.45) = 0.209.
    EXPECT_NEAR(qAlpha(shot->image.pixel(200, 150)), 0.209 * 255, 1.5);
    // The notch hole is black and opaque; the rounded bottom corner is clear.
    EXPECT_EQ(qAlpha(shot->image.pixel(200, 10)), 255);
    EXPECT_EQ(qAlpha(shot->image.pixel(0, 199)), 0);

    testsupport::resultEdit(*c)->width = 1;
    EXPECT_FALSE(c->snapshotOpenIsland(1));
    expectRestored();
}

TEST_F(IslandPreviewTest, SignatureChangesWithEachInput)
{
    testsupport::resultEdit(*c)->frames[WidgetKind::clock] = { 10, 10, 100, 100 };
    std::uint64_t last = c->snapshotSignature();
    EXPECT_EQ(c->snapshotSignature(), last);
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        { "paint content",
            [&] { c->band().setPreviousSatellites(*c, { { IslandActivityKind::agent, QStringLiteral("job") } }); } },
        { "glass tint", [&] { neighbours->background = IslandPrefs::Background::simulatedLiquid; } },
        { "widget frame", [&] { testsupport::resultEdit(*c)->frames[WidgetKind::clock].x = 11; } },
        { "band scroll", [&] { c->band().restScroll(*c, 5); } },
        { "split", [&] { c->band().restSplit(*c, 0.5); } },
        { "music ear", [&] { c->cat().showState(*c, CatState::music); } },
        { "layout width", [&] { testsupport::resultEdit(*c)->width = 500; } },
        { "layout height", [&] { testsupport::resultEdit(*c)->height = 300; } },
        { "island prefs", [&] { defaults.setString("island.shape", "capsule"); } },
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        change();
        const std::uint64_t next = c->snapshotSignature();
        EXPECT_NE(next, last);
        last = next;
    }
}

}
