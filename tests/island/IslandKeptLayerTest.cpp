// The kept layer's steps repaint where its picture now differs visibly from what the screen shows of
// it: a change of a level or two is left until changes add up, and changed pixels close together are
// repainted as one rectangle, far apart as two.

#include "island/IslandKeptLayer.h"

#include "platform/layers/BasicAnimation.h"
#include "platform/layers/MediaClock.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

using layers::Color;
using layers::Layer;
using layers::LayerPtr;

namespace {

constexpr double viewWidth = 200;
constexpr double viewHeight = 40;
constexpr double start = 50;

// A view of three hosts filling the root; the kept layer, in the lowest, holds white squares whose
// opacity rises by one level of 255 a second, from 100.
struct KeptTree {
    std::shared_ptr<layers::ManualMediaClock> clock = std::make_shared<layers::ManualMediaClock>(start);
    layers::ScopedMediaClock installed { clock };
    LayerPtr root = Layer::create();
    LayerPtr host = Layer::create();
    IslandKeptLayer kept;

    // Squares of 10 points at these left edges (widget points), 10 points from the top.
    explicit KeptTree(const std::vector<int>& lefts)
        : KeptTree(squaresAt(lefts))
    {
    }

    // White rectangles (widget points, y down).
    struct Rectangles {
        std::vector<QRect> list;
    };
    static Rectangles squaresAt(const std::vector<int>& lefts)
    {
        Rectangles squares;
        for (int left : lefts)
            squares.list.emplace_back(left, 10, 10, 10);
        return squares;
    }

    explicit KeptTree(const Rectangles& squares)
    {
        root->setAnchorPoint({ 0, 0 });
        root->setFrame({ 0, 0, viewWidth, viewHeight });
        std::vector<LayerPtr> hosts;
        for (int i = 0; i < 3; ++i) {
            LayerPtr slot = Layer::create();
            slot->setAnchorPoint({ 0, 0 });
            slot->setFrame({ 0, 0, viewWidth, viewHeight });
            root->addSublayer(slot);
            hosts.push_back(slot);
        }
        host->setAnchorPoint({ 0, 0 });
        host->setFrame({ 0, 0, viewWidth, viewHeight });
        for (const QRect& r : squares.list) {
            LayerPtr square = Layer::create();
            square->setAnchorPoint({ 0, 0 });
            square->setFrame({ double(r.x()), viewHeight - r.y() - r.height(), double(r.width()), double(r.height()) });
            square->setBackgroundColor(Color::rgb(1, 1, 1));
            host->addSublayer(square);
        }
        layers::BasicAnimation rise("opacity");
        rise.setFromValue(100 / 255.0);
        rise.setToValue(200 / 255.0);
        rise.setDuration(100);
        rise.setBeginTime(start);
        host->setOpacity(100 / 255.0);
        host->addAnimation(rise, "rise");
        hosts[0]->addSublayer(host);
        kept.setTree(root, {});
        kept.setLayer(host);
        kept.setGeometry({ int(viewWidth), int(viewHeight) }, 1);
    }

    // A step `seconds` after the start: the squares are that many levels brighter.
    IslandKeptLayer::Step stepAt(double seconds)
    {
        clock->set(start + seconds);
        return kept.step(start + seconds, {});
    }
};

struct LevelsCase {
    const char* name;
    std::vector<double> steps; // seconds after the first step, each a level
    bool repaints;
};

class IslandKeptLayerLevels : public testing::TestWithParam<LevelsCase> { };

} // namespace

TEST_P(IslandKeptLayerLevels, RepaintsOnceTheChangeOnScreenIsVisible)
{
    KeptTree tree({ 20 });
    const IslandKeptLayer::Step first = tree.stepAt(0.2);
    ASSERT_TRUE(first.kept.contains(QRect(20, 10, 10, 10))) << "the first step shows the whole picture";
    tree.kept.painted();
    QRegion repainted;
    for (double seconds : GetParam().steps)
        repainted += tree.stepAt(0.2 + seconds).kept;
    if (GetParam().repaints)
        EXPECT_TRUE(repainted.contains(QRect(20, 10, 10, 10)));
    else
        EXPECT_TRUE(repainted.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Steps, IslandKeptLayerLevels,
    testing::Values(LevelsCase { "OneLevel", { 1 }, false }, LevelsCase { "FiveLevelsAtOnce", { 5 }, true },
        // Each step a level from the last: the screen still shows the first until they add up.
        LevelsCase { "StepsOfALevelAddUp", { 1, 2, 3, 4, 5 }, true }),
    [](const testing::TestParamInfo<LevelsCase>& info) { return std::string(info.param.name); });

struct GapCase {
    const char* name;
    int secondLeft;
    int rects;
};

class IslandKeptLayerGaps : public testing::TestWithParam<GapCase> { };

TEST_P(IslandKeptLayerGaps, ChangedPixelsCloseTogetherRepaintAsOne)
{
    // Besides the squares, far out on the right, one whose pixels change in every column up to the
    // picture's edge: the scan of a row reaches its end.
    KeptTree tree({ 20, GetParam().secondLeft, 190 });
    tree.stepAt(0.2);
    tree.kept.painted();
    const IslandKeptLayer::Step later = tree.stepAt(10.2);
    const QRegion inRow = later.kept.intersected(QRect(0, 14, 180, 2));
    EXPECT_EQ(inRow.rectCount(), GetParam().rects);
    EXPECT_TRUE(later.kept.contains(QRect(20, 10, 10, 10)));
    EXPECT_TRUE(later.kept.contains(QRect(GetParam().secondLeft, 10, 10, 10)));
    EXPECT_TRUE(later.kept.contains(QRect(190, 10, 10, 10)));
    EXPECT_FALSE(later.kept.contains(QPoint(100, 2))) << "above the squares nothing changed";
}

INSTANTIATE_TEST_SUITE_P(Gaps, IslandKeptLayerGaps,
    testing::Values(GapCase { "FourPointsApart", 34, 1 }, GapCase { "TwentyPointsApart", 50, 2 },
        // Neighbours across a multiple of 64 pixels, where the row's marks pass from one word to the next.
        GapCase { "AcrossTheSixtyFourthPixel", 66, 2 }),
    [](const testing::TestParamInfo<GapCase>& info) { return std::string(info.param.name); });

struct BandsCase {
    const char* name;
    std::vector<QRect> squares;
    int rects;
};

class IslandKeptLayerBands : public testing::TestWithParam<BandsCase> { };

TEST_P(IslandKeptLayerBands, StretchesThatWanderFromBandToBandRepaintAsOne)
{
    // The side of a glow changes in stretches whose ends wander a few points from one band of rows to
    // the next: each rectangle is a paint and a put of its own, so they are repainted as one, unless
    // that repaints much that did not change.
    KeptTree tree(KeptTree::Rectangles { GetParam().squares });
    tree.stepAt(0.2);
    tree.kept.painted();
    const IslandKeptLayer::Step later = tree.stepAt(10.2);
    EXPECT_EQ(later.kept.rectCount(), GetParam().rects);
    for (const QRect& square : GetParam().squares)
        EXPECT_TRUE(later.kept.contains(square)) << square.x() << ", " << square.y();
    // Rows are looked at in bands of four points, and a stretch's ends may wander by a few: nothing
    // repainted lies further than that from what changed.
    QRegion near;
    for (const QRect& square : GetParam().squares)
        near += square.adjusted(-4, -4, 4, 4);
    EXPECT_TRUE((later.kept - near).isEmpty()) << "repainted far from what changed";
}

INSTANTIATE_TEST_SUITE_P(Bands, IslandKeptLayerBands,
    testing::Values(
        // A column four points a band, its left edge wandering by up to three points.
        BandsCase { "AWanderingColumn",
            { QRect(20, 4, 30, 4), QRect(22, 8, 30, 4), QRect(20, 12, 30, 4), QRect(23, 16, 30, 4),
                QRect(21, 20, 30, 4), QRect(20, 24, 30, 4) },
            1 },
        // Two such columns far apart stay two.
        BandsCase { "TwoColumnsFarApart",
            { QRect(20, 4, 20, 4), QRect(22, 8, 20, 4), QRect(21, 12, 20, 4), QRect(120, 4, 20, 4),
                QRect(118, 8, 20, 4), QRect(121, 12, 20, 4) },
            2 },
        // A thin post over a wide bar: one rectangle round both would be mostly unchanged.
        BandsCase { "APostOverABar", { QRect(20, 4, 4, 16), QRect(20, 20, 120, 4) }, 2 }),
    [](const testing::TestParamInfo<BandsCase>& info) { return std::string(info.param.name); });
