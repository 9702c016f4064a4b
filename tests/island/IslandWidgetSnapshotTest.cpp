#include "island/IslandWidgetSnapshot.h"

#include "IslandFixture.h"
#include "foundation/Palette.h"
#include "island/IslandLayout.h"
#include "island/IslandBand.h"
#include "island/IslandGeometry.h"
#include "island/IslandPreferences.h"
#include "island/IslandView.h"
#include "island/PagelessSources.h"
#include "island/PerfProbe.h"
#include "platform/Surface.h"
#include "platform/layers/Transform3D.h"
#include "support/WidgetAreaEdits.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

// The neighbours the real drawing reads when a snapshot renders the widgets: the glass background
// (blur, a tint of 0.62), the backdrop's strength, and what a widget looks like, which notes what it saw
// of the island's state while it was drawn.
class Neighbours final : public IslandDrawingSources {
public:
    int renders = 0;
    bool sawRendering = false;
    double sawBodyAlpha = -1;
    RectF sawDirty;

    IslandPrefs::Background effectiveBackground(IslandController&) override { return IslandPrefs::Background::blur; }
    double backdropStrength(IslandController&) override { return 0.45; }
    void drawEditingWidget(IslandController& c, Surface& surface, WidgetKind, const WidgetCanvas&, SizeF, Placement) override
    {
        ++renders;
        sawRendering = c.widgetSnapshot().rendering();
        sawBodyAlpha = Ink::bodyAlpha();
        sawDirty = c.frame().dirty;
        // One opaque widget in the open frame's top-left quarter, in view coordinates.
        const RectF open = IslandWidgetSnapshot::openFrame(c);
        QPainterPath square;
        square.addRect(open.minX(), open.midY(), open.width / 2, open.height / 2);
        surface.fillPath(square, QColor(255, 0, 0));
    }
};

class IslandWidgetSnapshotTest : public ::testing::Test, public IslandFixture {
protected:
    // The island moving through `progress`: a long tween starts there, heading the other way. A snapshot
    // is kept only while the island moves.
    void movingThrough(double progress)
    {
        OpenState& open = c->open();
        open.snapTo(progress);
        if (progress >= 1)
            open.requestClose(CloseReason::scripted, c->now());
        else
            open.requestOpen(open.openIntent(), c->now());
        open.move(c->now(), [](bool, double) { return TweenMotion { .duration = 100 }; });
    }

    IslandWidgetSnapshotTest()
    {
        probe.on = true;
        parts.geometry = std::make_shared<IslandGeometry>(geometrySources);
        parts.drawing = std::make_shared<IslandDrawing>(neighbours);
        snapshot = std::make_shared<IslandWidgetSnapshot>(IslandWidgetSnapshot::Environment {
            [](IslandController&) { return 2.0; }, &probe });
        parts.snapshot = snapshot;
        c = island(parts);
        // A settled open frame of 640 × 470 centred on a 1512 wide panel, which is the layout's.
        testsupport::modelEdit(*c)->body = { WidgetKind::clock };
        {
            auto result = testsupport::resultEdit(*c);
            result->placements[WidgetKind::clock] = Placement::body;
            result->frames[WidgetKind::clock] = RectF { 0, 0, 200, 100 };
        }
        (*testsupport::framesEdit(*c))[WidgetKind::clock].w.value = 200;
        settle(640);
    }

    // The layout and the open frame at rest at `width` × 470, centred on the hole.
    void settle(double width)
    {
        testsupport::resultEdit(*c)->width = width;
        testsupport::resultEdit(*c)->height = 470;
        c->motion().jumpShape(*c, c->geometry().targetExpandedRect(*c));
    }

    // What the band draws, as its paint key's content sees it: the drops it holds, one per step past 1.
    void setBandContent(int content)
    {
        std::vector<IslandActivityItem> drops;
        if (content != 1)
            drops.push_back({ IslandActivityKind::agent, QString::number(content) });
        c->band().setPreviousSatellites(*c, drops);
    }

    std::vector<std::string> snapshotLines()
    {
        std::vector<std::string> out;
        for (const std::string& line : logLines())
            if (line.rfind("snapshot", 0) == 0)
                out.push_back(line);
        return out;
    }

    PerfProbe probe;
    std::shared_ptr<Neighbours> neighbours = std::make_shared<Neighbours>();
    std::shared_ptr<PlacedGeometrySources> geometrySources = std::make_shared<PlacedGeometrySources>();
    std::shared_ptr<IslandWidgetSnapshot> snapshot;
    IslandController::Environment parts = env();
    std::unique_ptr<IslandController> c;
};

TEST_F(IslandWidgetSnapshotTest, KeyFollowsContentFrameScaleAndWidgetFrames)
{
    const RectF open = IslandWidgetSnapshot::openFrame(*c);
    EXPECT_EQ(open, (RectF { 436, c->canvas()->bounds().height - 470, 640, 470 }));
    const std::int64_t key = snapshot->snapshotKey(*c, open);
    EXPECT_EQ(snapshot->snapshotKey(*c, open), key);
    setBandContent(2);
    EXPECT_NE(snapshot->snapshotKey(*c, open), key);
    setBandContent(1);
    EXPECT_NE(snapshot->snapshotKey(*c, open.offsetBy(1, 0)), key);
    (*testsupport::framesEdit(*c))[WidgetKind::clock].x.value = 3;
    EXPECT_NE(snapshot->snapshotKey(*c, open), key);
    (*testsupport::framesEdit(*c))[WidgetKind::clock].x.value = 0;
    IslandWidgetSnapshot other({ [](IslandController&) { return 1.0; }, &probe });
    EXPECT_NE(other.snapshotKey(*c, open), key);
}

TEST_F(IslandWidgetSnapshotTest, RenderingDrawsInPlaceAndPutsEverythingBack)
{
    const RectF dirty { 1, 2, 3, 4 };
    const IslandController::PaintArea area(*c, dirty);
    Ink::setBodyAlpha(0.8);
    const RectF open = IslandWidgetSnapshot::openFrame(*c);
    std::optional<QImage> image = snapshot->renderWidgets(*c, open);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(1280, 940));
    EXPECT_EQ(image->devicePixelRatio(), 2);
    EXPECT_TRUE(neighbours->sawRendering);
    EXPECT_NEAR(neighbours->sawBodyAlpha, 0.209, 1e-12);
    EXPECT_GT(neighbours->sawDirty.width, 1e300) << "nothing culled";
    EXPECT_FALSE(c->widgetSnapshot().rendering());
    EXPECT_EQ(c->frame().dirty, dirty);
    EXPECT_EQ(Ink::bodyAlpha(), 0.8);
    // The widget sits in the top-left quarter of the bitmap; the outline's rounded bottom corner is clear.
    EXPECT_EQ(QColor(image->pixel(100, 100)), QColor(255, 0, 0));
    EXPECT_EQ(qAlpha(image->pixel(1000, 800)), 0);
    EXPECT_EQ(qAlpha(image->pixel(0, 939)), 0);

    // A frame with no size gives no bitmap and leaves the state as it was.
    EXPECT_FALSE(snapshot->renderWidgets(*c, { 0, 0, 0, 100 }));
    EXPECT_FALSE(c->widgetSnapshot().rendering());
    EXPECT_EQ(c->frame().dirty, dirty);
    EXPECT_EQ(Ink::bodyAlpha(), 0.8);
    Ink::setBodyAlpha(1);
}

TEST_F(IslandWidgetSnapshotTest, FreshRendersOncePerKey)
{
    ASSERT_TRUE(snapshot->fresh(*c));
    ASSERT_TRUE(snapshot->fresh(*c));
    EXPECT_EQ(neighbours->renders, 1);
    setBandContent(5);
    snapshot->fresh(*c);
    EXPECT_EQ(neighbours->renders, 2);
    EXPECT_EQ(c->widgetSnapshot().cache()->expanded, IslandWidgetSnapshot::openFrame(*c));
    ASSERT_FALSE(snapshotLines().empty());
    EXPECT_EQ(snapshotLines()[0].rfind("snapshot render ", 0), 0u);
    EXPECT_NE(snapshotLines()[0].find(" open=0.000 wants=0 inside=0"), std::string::npos);
}

TEST_F(IslandWidgetSnapshotTest, LayerFollowsTheIslandAndFadesWithProgress)
{
    const RectF open = IslandWidgetSnapshot::openFrame(*c);
    struct Row {
        double progress;
        double opacity;
    };
    for (Row row : { Row { 1, 1 }, Row { 0.36, 0.5 }, Row { 0.0145, 0.0145 / 0.72 }, Row { 0.0144, 0 }, Row { 0, 0 } }) {
        SCOPED_TRACE(row.progress);
        movingThrough(row.progress);
        snapshot->stepSnapshot(*c);
        ASSERT_TRUE(snapshot->snap());
        EXPECT_NEAR(snapshot->snap()->layer()->model().opacity, row.opacity, 1e-9);
    }
    // Half the open width: half the horizontal scale, hung from the island's top centre. The island is
    // closed by now, so it is the closed island.
    geometrySources->closed = RectF { open.midX() - 160, open.maxY() - 100, 320, 100 };
    snapshot->stepSnapshot(*c);
    const layers::LayerPtr& layer = snapshot->snap()->layer();
    EXPECT_EQ(layer->model().transform, layers::Transform3D::scale(0.5, 100.0 / 470, 1));
    EXPECT_EQ(layer->model().position, (PointF { open.midX(), open.maxY() }));
    EXPECT_EQ(layer->model().anchorPoint, (PointF { 0.5, 1 }));
    EXPECT_EQ(layer->model().bounds, (RectF { 0, 0, 640, 470 }));
    EXPECT_EQ(layer->contentsScale(), 2);
    EXPECT_EQ(layer->contents().size(), QSize(1280, 940));
    EXPECT_TRUE(c->widgetSnapshot().holdsSnapshot());
    // The host is the lowest layer of the view's snapshot slot.
    EXPECT_EQ(c->canvas()->slot(IslandView::Slot::snapshot)->sublayers().front(), snapshot->snap()->host());
    EXPECT_EQ(neighbours->renders, 1);
}

// Regression: a cached picture of the same open frame was shown without checking its key, so an
// island opening into an approval card showed the widgets of the last opening over the card.
TEST_F(IslandWidgetSnapshotTest, AnOpeningShowsThePictureOfWhatItOpensIntoNotAnEarlierOne)
{
    ASSERT_TRUE(snapshot->fresh(*c));
    const std::int64_t widgets = c->widgetSnapshot().cache()->key;
    // The content the island opens into changes (an approval arrives) while the frame stays the same.
    setBandContent(9);
    movingThrough(0.2);
    snapshot->stepSnapshot(*c);
    ASSERT_TRUE(snapshot->snap());
    EXPECT_EQ(neighbours->renders, 2);
    EXPECT_NE(c->widgetSnapshot().cache()->key, widgets);
    EXPECT_EQ(c->widgetSnapshot().cache()->key, snapshot->snapshotKey(*c, IslandWidgetSnapshot::openFrame(*c)));
    EXPECT_EQ(snapshot->snap()->layer()->contents().cacheKey(), c->widgetSnapshot().cache()->image.cacheKey());
}

TEST_F(IslandWidgetSnapshotTest, DropsWithTheirReasonsAndReplacesAMovedFrameAtOnce)
{
    movingThrough(0.5);
    snapshot->stepSnapshot(*c);
    ASSERT_TRUE(snapshot->snap());

    // The settled open frame changes size: dropped and made again in the same frame.
    settle(600);
    snapshot->stepSnapshot(*c);
    ASSERT_TRUE(snapshot->snap());
    EXPECT_EQ(snapshot->snap()->expanded.width, 600);

    enterEditMode(c->editor());
    snapshot->stepSnapshot(*c);
    EXPECT_FALSE(snapshot->snap());
    // Left, and its fade-out over. Leaving lays the card out again through the real engine, and the open
    // frame comes to rest at what it laid out.
    c->editor().endEdit(QStringLiteral("test"));
    c->motion().jumpShape(*c, c->geometry().targetExpandedRect(*c));
    uptime += 1;
    snapshot->stepSnapshot(*c);
    ASSERT_TRUE(snapshot->snap());
    // The island comes to rest open.
    c->open().snapTo(1);
    snapshot->stepSnapshot(*c);
    EXPECT_FALSE(snapshot->snap());
    EXPECT_FALSE(c->widgetSnapshot().holdsSnapshot());

    std::vector<std::string> drops;
    for (const std::string& line : snapshotLines())
        if (line.rfind("snapshot drop: ", 0) == 0)
            drops.push_back(line);
    EXPECT_EQ(drops,
        (std::vector<std::string> { "snapshot drop: open frame moved 640.0,470.0 -> 600.0,470.0 open=0.500",
            "snapshot drop: not allowed open=0.500", "snapshot drop: settled open=1.000" }));
}

TEST_F(IslandWidgetSnapshotTest, NotAllowedWithoutBodyWidgetsOrWhileAnythingIsEdited)
{
    EXPECT_TRUE(snapshot->snapshotAllowed(*c));
    struct Row {
        const char* name;
        std::function<void()> change;
    };
    const Row rows[] = {
        { "no body widget", [this]() { testsupport::modelEdit(*c)->body.clear(); } },
        { "editing", [this]() { enterEditMode(c->editor()); } },
        { "dragging", [this]() { pressAPaletteTile(c->editor()); } },
        { "edit tween running",
            [this]() {
                enterEditMode(c->editor());
                c->editor().endEdit(QStringLiteral("test"));
            } },
        // The edit mode's tween rests high only once the mode has faded fully in.
        { "edit tween resting high",
            [this]() {
                enterEditMode(c->editor());
                uptime += 1;
            } },
        { "springs moving",
            [this]() {
                const RectF target = c->geometry().targetExpandedRect(*c);
                c->motion().jumpShape(*c, target.offsetBy(-1, 0));
                c->motion().stepShape(*c, target, false, 0.42, 1.0 / 60);
                ASSERT_GE(c->motion().shapeSpeed(), 0.5);
            } },
        { "frame off target",
            [this]() {
                c->motion().jumpShape(*c, c->geometry().targetExpandedRect(*c).offsetBy(0.6, 0));
            } },
        // Regression: a request holds the island open before its card is built; the picture taken then
        // was of the widgets and was shown shrunken in the opening's first frame.
        { "approval card not built yet",
            [this]() {
                sessionsOf(*c).request = ApprovalRequest {};
                sessionsOf(*c).request->id = "req-2";
            } },
        { "another request's card still shown",
            [this]() {
                sessionsOf(*c).request = ApprovalRequest {};
                sessionsOf(*c).request->id = "req-2";
                sessionsOf(*c).card = ApprovalView { .id = QStringLiteral("req-1") };
            } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The widget area as it stands, put back after the row (the edit mode lays the island out).
        const LayoutModel savedModel = c->layout().model();
        const LayoutResult savedLayout = c->layout().result();
        const auto savedFrames = c->layout().shownFrames();
        row.change();
        EXPECT_FALSE(snapshot->snapshotAllowed(*c));
        movingThrough(0.5);
        snapshot->stepSnapshot(*c);
        EXPECT_FALSE(snapshot->snap());
        // The edit mode left and faded out before the next row.
        c->editor().endEdit(QStringLiteral("test"));
        uptime += 1;
        sessionsOf(*c).request.reset();
        sessionsOf(*c).card.reset();
        c->layout().adoptModel(c->requests(), savedModel);
        c->layout().showResult(c->requests(), savedLayout);
        c->layout().showFrames(c->requests(), savedFrames);
        settle(640);
    }
    // The card of the request being opened into is a picture of what the island opens into.
    sessionsOf(*c).request = ApprovalRequest {};
    sessionsOf(*c).request->id = "req-2";
    sessionsOf(*c).card = ApprovalView { .id = QStringLiteral("req-2") };
    EXPECT_TRUE(snapshot->snapshotAllowed(*c));
}

TEST_F(IslandWidgetSnapshotTest, PrerendersOnlyInItsTwoMomentsAndAtMostEveryQuarterSecond)
{
    // Resting on the closed island: about to open.
    c->input().notePointer(*c, { 756, 899 }, true);
    snapshot->prerenderSnapshot(*c);
    EXPECT_EQ(neighbours->renders, 1);
    uptime += 0.2;
    setBandContent(2);
    snapshot->prerenderSnapshot(*c);
    EXPECT_EQ(neighbours->renders, 1) << "within 0.25 s";
    uptime += 0.1;
    snapshot->prerenderSnapshot(*c);
    EXPECT_EQ(neighbours->renders, 2);
    uptime += 0.3;
    snapshot->prerenderSnapshot(*c);
    EXPECT_EQ(neighbours->renders, 2) << "same key: no rendering";

    // Neither moment: half open, or open with the pointer still inside.
    setBandContent(3);
    uptime += 0.3;
    c->open().snapTo(0.5);
    snapshot->prerenderSnapshot(*c);
    c->open().snapTo(1);
    c->open().requestOpen(c->open().openIntent(), c->now());
    snapshot->prerenderSnapshot(*c);
    EXPECT_EQ(neighbours->renders, 2);
    // The pointer left the open island: about to close.
    c->open().step(uptime, OpenHover {}, c->preferences().behavior());
    ASSERT_TRUE(c->inspect().open().outsideSince());
    snapshot->prerenderSnapshot(*c);
    EXPECT_EQ(neighbours->renders, 3);
}

}
