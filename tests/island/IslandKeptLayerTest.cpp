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
        for (int left : lefts) {
            LayerPtr square = Layer::create();
            square->setAnchorPoint({ 0, 0 });
            square->setFrame({ double(left), viewHeight - 20, 10, 10 });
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
