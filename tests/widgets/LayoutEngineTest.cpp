#include "widgets/LayoutEngine.h"

#include "widgets/TerminalsPlacer.h"
#include "widgets/WidgetContext.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>

namespace {

using K = WidgetKind;
using S = WidgetSize;

// The terminals widget's layout, answering a fixed height and remembering what it was asked.
class FakePlacer final : public TerminalsPlacer {
public:
    double height = 120;
    std::vector<std::pair<double, double>> asked;

    TerminalsPlace place(double width, double limit, const WidgetContext&) override
    {
        asked.emplace_back(width, limit);
        TerminalsPlace place;
        place.height = height;
        return place;
    }
};

class LayoutEngineTest : public ::testing::Test {
protected:
    FakePlacer placer;
    WidgetContext ctx;
    LayoutEnv env;

    void SetUp() override
    {
        ctx.safeTop = 32;
        ctx.menuBar = 37;
        env.holeWidth = 200;
        env.holeLeft = [](double w) { return (w - 200) / 2; };
        env.maxWidth = 1000;
        env.collapsed = { 300, 37 };
        env.maxHeight = 900;
        env.bandTop = 100;
        env.bandWidth = 500;
    }

    LayoutResult compute(const LayoutModel& m) { return LayoutEngine::compute(m, env, ctx, &placer); }

    static LayoutModel withCells(std::vector<std::tuple<K, S, std::optional<GridPos>>> entries)
    {
        LayoutModel m;
        for (auto [kind, size, cell] : entries) {
            m.body.push_back(kind);
            m.sizes.set(kind, size);
            if (cell)
                m.cells.set(kind, *cell);
        }
        return m;
    }
};

TEST_F(LayoutEngineTest, TheStandardLayoutWorkedThrough)
{
    LayoutResult r = compute(LayoutModel::standard());
    EXPECT_EQ(r.maxCols, 20);
    EXPECT_EQ(r.bodyTop, 100);
    EXPECT_EQ(r.width, 804);
    EXPECT_EQ(r.holeLeft, 302);
    EXPECT_EQ(r.holeRight, 502);
    EXPECT_EQ(r.leftEarSlot, RectF(10, 3, 284, 31));
    EXPECT_EQ(r.rightEarSlot, RectF(510, 3, 284, 31));
    EXPECT_TRUE(r.leftShown.empty() && r.rightShown.empty());
    std::map<K, RectF> frames { { K::terminals, { 22, 100, 376, 184 } }, { K::usage, { 406, 100, 184, 184 } },
        { K::pomodoro, { 598, 100, 184, 184 } }, { K::clock, { 22, 292, 184, 184 } },
        { K::battery, { 214, 292, 184, 184 } }, { K::launcher, { 406, 292, 184, 184 } },
        { K::music, { 598, 292, 184, 184 } } };
    EXPECT_EQ(r.frames, frames);
    for (auto [kind, frame] : frames)
        EXPECT_EQ(r.placements[kind], Placement::body);
    ASSERT_EQ(placer.asked.size(), 1u);
    EXPECT_EQ(placer.asked[0], std::make_pair(376.0, 184.0));
    ASSERT_TRUE(r.terminals);
    EXPECT_EQ(r.terminalsHeight, 184);
    EXPECT_FALSE(r.terminalsRow);
    for (auto [kind, cell] : LayoutModel::standard().cells)
        EXPECT_EQ(r.positions[kind], cell);
    EXPECT_EQ(r.usedCols, 16);
    EXPECT_EQ(r.usedRows, 8);
    EXPECT_EQ(r.contentHeight, 494);
    EXPECT_EQ(r.height, 494);
    EXPECT_EQ(r.editRows, 8);
    EXPECT_EQ(r.editCols, 16);
    EXPECT_FALSE(r.emptyZone);

    env.maxHeight = 400;
    EXPECT_EQ(compute(LayoutModel::standard()).height, 400);
}

TEST_F(LayoutEngineTest, ThePendingApprovalTurnsThePanelIntoTheStrip)
{
    ctx.terminals.approval = ApprovalView {};
    LayoutResult r = compute(LayoutModel::standard());
    ASSERT_EQ(r.terminalsRow, 0);
    EXPECT_EQ(r.frames[K::terminals], RectF(22, 100, 760, 120));
    EXPECT_EQ(r.frames[K::usage], RectF(406, 100 + 120 + 8, 184, 184));
    EXPECT_EQ(r.terminalsHeight, 120);
    EXPECT_FALSE(r.positions.count(K::terminals));

    LayoutModel alone;
    alone.body = { K::terminals };
    alone.sizes.set(K::terminals, S::large);
    alone.cells.set(K::terminals, { 0, 0 });
    EXPECT_EQ(compute(alone).width, 520);
}

TEST_F(LayoutEngineTest, EmptyModelsAndEars)
{
    LayoutResult r = compute(LayoutModel {});
    EXPECT_EQ(r.width, 300);
    EXPECT_EQ(r.height, 37);
    EXPECT_TRUE(r.frames.empty());
    // holeLeft(300) is 50: 36 points beside the hole on each side.
    EXPECT_EQ(r.leftEarSlot, RectF(10, 3, 32, 31));
    EXPECT_EQ(r.rightEarSlot, RectF(258, 3, 32, 31));
    env.maxHeight = 20;
    EXPECT_EQ(compute(LayoutModel {}).height, 20);

    env.maxHeight = 900;
    env.editing = true;
    r = compute(LayoutModel {});
    EXPECT_EQ(r.width, 520);
    EXPECT_EQ(r.emptyZone, RectF(22, 100, 476, 88));
    EXPECT_EQ(r.editRows, 2);
    EXPECT_EQ(r.contentHeight, 206);

    // A left ear of 30 points shows no widget and offers a 26-point slot.
    env.editing = false;
    env.holeLeft = [](double) { return 44.0; };
    LayoutModel ears;
    ears.left = { K::clock };
    ears.right = { K::photos, K::battery };
    r = compute(ears);
    EXPECT_TRUE(r.leftShown.empty());
    EXPECT_FALSE(r.frames.count(K::clock));
    EXPECT_EQ(r.leftEarSlot, RectF(10, 3, 26, 31));
    // The first kind that fits an ear shows; the other is not shown at all.
    EXPECT_EQ(r.rightShown, std::vector { K::battery });
    EXPECT_EQ(r.placements[K::battery], Placement::rightEar);
    // The band sets the width: 500.
    EXPECT_EQ(r.frames[K::battery], RectF(250, 0, 500 - 8 - 250, 37));
    EXPECT_EQ(r.rightEarSlot, RectF());
    // Ears only: the content reaches the band.
    EXPECT_EQ(r.contentHeight, 100);
}

TEST_F(LayoutEngineTest, CellsAndColumns)
{
    struct Case {
        const char* name;
        LayoutModel model;
        double maxWidth;
        std::map<K, GridPos> positions;
    } cases[] = {
        { "two kinds on one stored cell",
            withCells({ { K::clock, S::small, GridPos { 3, 0 } }, { K::battery, S::small, GridPos { 3, 0 } } }), 1000,
            { { K::clock, { 3, 0 } }, { K::battery, { 6, 0 } } } },
        { "a full row sends a new kind two rows down",
            withCells({ { K::usage, S::medium, GridPos { 0, 0 } }, { K::clock, S::small, std::nullopt } }), 200,
            { { K::usage, { 0, 0 } }, { K::clock, { 0, 2 } } } },
        { "past the right edge is pulled back", withCells({ { K::usage, S::medium, GridPos { 30, 0 } } }), 1000,
            { { K::usage, { 16, 0 } } } },
        { "a negative row is searched from row 0",
            withCells({ { K::usage, S::large, GridPos { 0, 0 } }, { K::clock, S::small, GridPos { 0, -2 } } }), 1000,
            { { K::usage, { 0, 0 } }, { K::clock, { 4, 0 } } } },
        { "new kinds land on the first free even column",
            withCells({ { K::usage, S::small, GridPos { 1, 0 } }, { K::clock, S::small, std::nullopt } }), 1000,
            { { K::usage, { 1, 0 } }, { K::clock, { 4, 0 } } } },
        { "flow with an old row mark",
            withCells({ { K::usage, S::medium, std::nullopt }, { K::clock, S::small, std::nullopt },
                { K::music, S::large, std::nullopt } }),
            1000, { { K::usage, { 0, 0 } }, { K::clock, { 4, 0 } }, { K::music, { 0, 2 } } } },
        { "flow wraps at the search width",
            withCells({ { K::usage, S::large, std::nullopt }, { K::clock, S::large, std::nullopt },
                { K::music, S::large, std::nullopt }, { K::battery, S::large, std::nullopt },
                { K::wechat, S::small, std::nullopt } }),
            1000,
            { { K::usage, { 0, 0 } }, { K::clock, { 4, 0 } }, { K::music, { 8, 0 } }, { K::battery, { 12, 0 } },
                { K::wechat, { 0, 4 } } } },
    };
    cases[5].model.legacyRowStarts = { K::music };
    for (const Case& c : cases) {
        env.maxWidth = c.maxWidth;
        EXPECT_EQ(compute(c.model).positions, c.positions) << c.name;
    }

    env.maxWidth = 200;
    EXPECT_EQ(compute(LayoutModel::standard()).maxCols, 4);

    // Seven columns cannot hold the 8-column panel: it goes where the search stops.
    env.maxWidth = 400;
    LayoutResult r = compute(LayoutModel::standard());
    EXPECT_EQ(r.maxCols, 7);
    EXPECT_EQ(r.positions[K::terminals], (GridPos { 0, 400 }));
    EXPECT_EQ(r.height, 900);

    env.maxWidth = 1000;
    env.editing = true;
    env.dragWidth = 60;
    r = compute(LayoutModel::standard());
    EXPECT_EQ(r.maxCols, 2);
    EXPECT_EQ(r.width, 60);
}

TEST_F(LayoutEngineTest, TheStripBetweenRows)
{
    ctx.terminals.count = 1;
    LayoutModel alone;
    alone.body = { K::terminals };
    LayoutResult r = compute(alone);
    EXPECT_EQ(r.terminalsRow, 0);
    EXPECT_EQ(r.width, 520);
    EXPECT_EQ(r.frames[K::terminals], RectF(22, 100, 476, 120));
    EXPECT_EQ(placer.asked.back(), std::make_pair(476.0, 900.0 - 100 - 18));
    EXPECT_EQ(r.contentHeight, std::ceil(220.0 + 18));

    // No sessions, no approval, no editing: the strip is not shown, and nothing asks it for a layout.
    ctx.terminals.count = 0;
    placer.asked.clear();
    r = compute(alone);
    EXPECT_FALSE(r.terminalsRow);
    EXPECT_FALSE(r.frames.count(K::terminals));
    EXPECT_TRUE(placer.asked.empty());

    // The strip closes the row it meets; the widgets after it move below it.
    ctx.terminals.count = 2;
    LayoutModel flow = withCells({ { K::usage, S::medium, std::nullopt }, { K::terminals, S::wide, std::nullopt },
        { K::clock, S::small, std::nullopt } });
    r = compute(flow);
    EXPECT_EQ(r.positions[K::usage], (GridPos { 0, 0 }));
    EXPECT_EQ(r.positions[K::clock], (GridPos { 0, 2 }));
    ASSERT_EQ(r.terminalsRow, 2);
    EXPECT_EQ(r.frames[K::terminals].y, 96 + 100);
    EXPECT_EQ(r.frames[K::clock].y, 96 + 100 + 120 + 8);
    EXPECT_EQ(r.usedRows, 4);
    // Room left for the strip after the two rows below it.
    EXPECT_EQ(placer.asked.back().second, 900.0 - 196 - 18 - 96);

    // Editing offers two more rows under the strip's shifted rows, when they fit.
    env.editing = true;
    r = compute(flow);
    EXPECT_EQ(r.editRows, 6);
    EXPECT_EQ(r.height, std::ceil(100 + 48 * 4 + 128 + 106.0));
}

TEST_F(LayoutEngineTest, AStripStoredBetweenRowsLiftsTheWidgetItCrosses)
{
    LayoutModel m
        = withCells({ { K::usage, S::large, GridPos { 0, 2 } }, { K::terminals, S::wide, GridPos { 0, 4 } } });
    LayoutEngine::Resolved explicitSpan = LayoutEngine::resolve(m, 20, [](K kind) {
        return kind == K::terminals ? GridSpan { 0, 0 } : GridSpan { 4, 4 };
    });
    EXPECT_EQ(explicitSpan.positions, (KindMap<GridPos> { { K::usage, { 0, 4 } } }));
    EXPECT_EQ(explicitSpan.terminalsRow, 4);

    // Through compute, the strip's stored row cuts the widget to 4 × 2 first: nothing to lift.
    ctx.terminals.count = 1;
    LayoutResult r = compute(m);
    EXPECT_EQ(r.positions[K::usage], (GridPos { 0, 2 }));
    EXPECT_EQ(r.frames[K::usage].height, 88);
    EXPECT_EQ(r.terminalsRow, 4);
}

TEST_F(LayoutEngineTest, PinningSqueezesOutEmptyRows)
{
    const WidgetContext plain;
    auto pin = [&](const LayoutModel& m) {
        return LayoutEngine::pinned(m, 20, [&](K kind) { return m.span(kind, plain); });
    };
    LayoutModel m = withCells({ { K::clock, S::small, GridPos { 0, 0 } }, { K::battery, S::small, GridPos { 2, 6 } },
        { K::terminals, S::wide, GridPos { 0, 8 } } });
    m.left = { K::music };
    m.legacyRowStarts = { K::battery };
    LayoutModel p = pin(m);
    EXPECT_EQ(
        p.cells, (KindMap<GridPos> { { K::clock, { 0, 0 } }, { K::battery, { 2, 2 } }, { K::terminals, { 0, 4 } } }));
    EXPECT_TRUE(p.legacyRowStarts.empty());
    EXPECT_EQ(p.left, m.left);
    EXPECT_EQ(p.body, m.body);
    EXPECT_EQ(p.sizes, m.sizes);

    LayoutModel flow = withCells({ { K::usage, S::medium, std::nullopt }, { K::clock, S::small, std::nullopt },
        { K::music, S::large, std::nullopt } });
    flow.legacyRowStarts = { K::music };
    for (const LayoutModel& model : { m, flow, LayoutModel::standard() }) {
        LayoutModel once = pin(model);
        EXPECT_EQ(pin(once), once);
    }
    EXPECT_EQ(
        pin(flow).cells, (KindMap<GridPos> { { K::usage, { 0, 0 } }, { K::clock, { 4, 0 } }, { K::music, { 0, 2 } } }));
}

// Random arrangements, widths and states: the grid never overlaps below the search limit, the height
// stays under the cap, and every frame has a placement.
TEST_F(LayoutEngineTest, PropertiesOfRandomModels)
{
    std::mt19937 random(20261216);
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    for (int round = 0; round < 400; ++round) {
        LayoutModel m;
        for (K kind : WidgetKinds::allCases) {
            int where = pick(5);
            if (where == 0)
                m.left.push_back(kind);
            else if (where == 1)
                m.right.push_back(kind);
            else if (where >= 3)
                m.body.push_back(kind);
            if (pick(3) > 0)
                m.sizes.set(kind, WidgetSizes::allCases[pick(4)]);
            if (pick(2) == 0)
                m.cells.set(kind, GridPos { pick(24) - 2, pick(5) == 0 ? 396 + pick(8) : pick(30) - 2 });
        }
        std::shuffle(m.body.begin(), m.body.end(), random);
        env.maxWidth = 200 + pick(1801);
        env.editing = pick(2) == 0;
        env.dragWidth = env.editing && pick(3) == 0 ? std::optional<double>(100 + pick(900)) : std::nullopt;
        env.maxHeight = 300 + pick(1000);
        ctx.terminals.count = pick(3);
        ctx.terminals.approval = pick(4) == 0 ? std::optional<ApprovalView>(ApprovalView {}) : std::nullopt;

        LayoutResult r = compute(m);
        SCOPED_TRACE(round);
        EXPECT_LE(r.height, env.maxHeight);
        EXPECT_TRUE(std::isfinite(r.width) && std::isfinite(r.height));
        ASSERT_EQ(r.frames.size(), r.placements.size());
        for (auto [kind, frame] : r.frames) {
            EXPECT_TRUE(r.placements.count(kind));
            EXPECT_TRUE(std::isfinite(frame.x) && std::isfinite(frame.y) && frame.width >= 0 && frame.height >= 0);
        }
        for (auto [a, pa] : r.positions) {
            for (auto [b, pb] : r.positions) {
                if (a >= b || pa.row >= 400 || pb.row >= 400)
                    continue;
                RectF fa = r.frames[a];
                RectF fb = r.frames[b];
                bool apart = fa.maxX() <= fb.minX() || fb.maxX() <= fa.minX() || fa.maxY() <= fb.minY()
                    || fb.maxY() <= fa.minY();
                EXPECT_TRUE(apart) << WidgetKinds::rawValue(a).toStdString() << " "
                                   << WidgetKinds::rawValue(b).toStdString();
            }
        }
    }
}

TEST_F(LayoutEngineTest, BadNumbersGiveAResult)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (double width : { nan, inf, -inf }) {
        env.maxWidth = width;
        env.dragWidth.reset();
        env.editing = false;
        LayoutResult r = compute(LayoutModel::standard());
        EXPECT_EQ(r.maxCols, 4);
        EXPECT_EQ(r.width, 0);
        env.maxWidth = 1000;
        env.editing = true;
        env.dragWidth = width;
        r = compute(LayoutModel::standard());
        EXPECT_EQ(r.maxCols, 2);
        EXPECT_EQ(r.width, 0);
        for (auto [kind, frame] : r.frames)
            EXPECT_TRUE(std::isfinite(frame.x) && std::isfinite(frame.y));
    }

    // Every kind large on four columns, every kind stored at the search limit.
    env = {};
    env.maxWidth = 200;
    env.maxHeight = 600;
    LayoutModel crowded;
    LayoutModel atLimit;
    for (K kind : WidgetKinds::allCases) {
        crowded.body.push_back(kind);
        crowded.sizes.set(kind, S::large);
        atLimit.body.push_back(kind);
        atLimit.cells.set(kind, { 400, 400 });
    }
    for (const LayoutModel& m : { crowded, atLimit }) {
        LayoutResult r = compute(m);
        EXPECT_LE(r.height, 600);
        EXPECT_TRUE(std::isfinite(r.height));
        EXPECT_EQ(r.frames.size(), r.placements.size());
    }

    // Spans of no or negative size take no cells and still land somewhere.
    for (GridSpan odd : { GridSpan { 0, 0 }, GridSpan { -4, -2 }, GridSpan { 2, 0 } }) {
        LayoutEngine::Resolved grid = LayoutEngine::resolve(crowded, 4, [odd](K) { return odd; });
        EXPECT_EQ(grid.positions.size(), crowded.body.size());
    }
}

}
