/*
 * Checks the edits the settings can make to the island's layout: switching widgets on and off,
 * ordering the body, filling and clearing the ears, and sizing. Each test puts a known layout into
 * the fake island, performs edits through the model and compares the resulting layout with the
 * reasons recorded in the island's applied list. An edit that has no effect must leave both as
 * they were. Edits also make the cat cheer and queue a preview render, which runs once the fake
 * clock moves.
 */
#include "SettingsModelFixture.h"

namespace {

using K = WidgetKind;
using P = Placement;

class SettingsModelLayout : public SettingsModelFixture {
protected:
    // The layout has to be in the island before make(), because the model takes it over when
    // built. The applied list is cleared afterwards so that it holds only the test's own edits.
    SettingsModel& withLayout(LayoutModel layout)
    {
        island->layoutModel = std::move(layout);
        SettingsModel& m = make();
        island->applied.clear();
        return m;
    }
};

// The widgets get no cells and both ears stay empty.
LayoutModel body(std::vector<K> kinds)
{
    LayoutModel layout;
    layout.body = std::move(kinds);
    return layout;
}

}

TEST_F(SettingsModelLayout, EnablingAWidgetInAnEarDoesNothing)
{
    LayoutModel layout = body({ K::clock });
    layout.left = { K::battery };
    SettingsModel& m = withLayout(layout);
    // The battery already sits in the left ear, so it counts as enabled and is not moved to the
    // body.
    m.setEnabled(K::battery, true);
    EXPECT_EQ(island->applied, QStringList());
    EXPECT_EQ(m.layout(), layout);

    m.setEnabled(K::music, true);
    EXPECT_EQ(island->applied, QStringList { QStringLiteral("settings music on") });
    EXPECT_EQ(m.layout().body, (std::vector<K> { K::clock, K::music }));
    m.setEnabled(K::clock, false);
    EXPECT_EQ(island->applied.back(), QStringLiteral("settings clock off"));
    // The battery in the ear and music in the body are the two widgets still placed; all the
    // others are off.
    EXPECT_EQ(m.offWidgets().size(), WidgetKinds::allCases.size() - 2);
    EXPECT_EQ(m.earWidgets(), (std::vector<std::pair<K, P>> { { K::battery, P::leftEar } }));
}

TEST_F(SettingsModelLayout, BodyOrderIsByRowThenColumnStably)
{
    // The terminals widget is in the body but does not appear in the order below.
    LayoutModel layout = body({ K::music, K::terminals, K::weather, K::clock, K::notes });
    // The first number of a GridPos is the column and the second the row. Music at (4, 0) is
    // therefore in row 0 and comes before weather at (0, 4), which is in row 4.
    layout.cells[K::music] = GridPos { 4, 0 };
    layout.cells[K::weather] = GridPos { 0, 4 };
    layout.cells[K::clock] = GridPos { 0, 0 };
    // notes has no cell: it counts as (0, 0), after clock, which comes first in the body.
    EXPECT_EQ(SettingsModel::bodyOrder(layout), (std::vector<K> { K::clock, K::notes, K::music, K::weather }));
}

TEST_F(SettingsModelLayout, MovesPastTheEndsChangeNothing)
{
    LayoutModel layout = body({ K::clock, K::music });
    layout.cells[K::clock] = GridPos { 0, 0 };
    layout.cells[K::music] = GridPos { 4, 0 };
    SettingsModel& m = withLayout(layout);
    // Three moves without a target: the first widget up, the last one down, and one that is not in
    // the body.
    m.moveBody(K::clock, -1);
    m.moveBody(K::music, 1);
    m.moveBody(K::weather, 1);
    EXPECT_EQ(island->applied, QStringList());
    EXPECT_EQ(m.layout(), layout);

    // The neighbours swap cells: music takes (0, 0) and clock takes (4, 0), and the body list
    // follows the new order.
    m.moveBody(K::music, -1);
    EXPECT_EQ(island->applied, QStringList { QStringLiteral("settings move music -1") });
    EXPECT_EQ(*m.layout().cells.get(K::music), (GridPos { 0, 0 }));
    EXPECT_EQ(*m.layout().cells.get(K::clock), (GridPos { 4, 0 }));
    EXPECT_EQ(m.layout().body.front(), K::music);
}

TEST_F(SettingsModelLayout, MovingPastAWidgetWithoutCellsStillAppliesWithTheKindFirst)
{
    SettingsModel& m = withLayout(body({ K::clock, K::music }));
    // Without cells both widgets count as (0, 0), and the tie goes to the widget that was moved.
    // Clock therefore stays in front although it was moved down, and the edit is still recorded.
    m.moveBody(K::clock, 1);
    EXPECT_EQ(island->applied, QStringList { QStringLiteral("settings move clock 1") });
    EXPECT_EQ(m.layout().body, (std::vector<K> { K::clock, K::music }));
    EXPECT_FALSE(m.layout().cells.contains(K::clock));
    EXPECT_FALSE(m.layout().cells.contains(K::music));

    // The same rule seen from the other side: music is now the moved widget and comes first.
    m.moveBody(K::music, -1);
    EXPECT_EQ(m.layout().body, (std::vector<K> { K::music, K::clock }));
}

TEST_F(SettingsModelLayout, ApplyCheersAndRendersAfterATick)
{
    SettingsModel& m = withLayout(body({ K::clock }));
    m.addPreviewViewers(1);
    m.setWindowVisible(true);
    // A move by 0 shifts nothing but still makes the cat cheer.
    m.moveBody(K::clock, 0);
    EXPECT_EQ(m.catFace(), CatState::happy);
    // Drops renders made while the window became visible, so that only the one queued by the edit
    // is counted.
    island->renders.clear();
    island->signature = 42;
    // The render is still waiting after 0.1 s and has run once 0.13 s have passed.
    advance(0.1);
    EXPECT_EQ(island->renders, QStringList());
    advance(0.03);
    EXPECT_EQ(island->renders.size(), 1);

    // Without an island the settings still show the edit.
    island->alive = false;
    m.setEnabled(K::music, true);
    EXPECT_EQ(m.layout().body, (std::vector<K> { K::clock, K::music }));
}

TEST_F(SettingsModelLayout, PlacementIntoAnOccupiedEarSendsTheOccupantToTheBody)
{
    LayoutModel layout = body({ K::clock, K::music });
    layout.left = { K::battery };
    SettingsModel& m = withLayout(layout);
    // Clock leaves the body, and the battery it displaces is added at the end: clock, music
    // becomes music, battery.
    m.setPlacement(K::clock, P::leftEar);
    EXPECT_EQ(island->applied, QStringList { QStringLiteral("settings clock -> leftEar") });
    EXPECT_EQ(m.layout().left, std::vector<K> { K::clock });
    EXPECT_EQ(m.layout().body, (std::vector<K> { K::music, K::battery }));
    m.setPlacement(K::clock, P::leftEar);
    EXPECT_EQ(island->applied.size(), 1) << "already there";
    // A widget coming back from an ear also goes to the end of the body.
    m.setPlacement(K::clock, P::body);
    EXPECT_EQ(m.layout().body.back(), K::clock);
}

TEST_F(SettingsModelLayout, ToggleEarTable)
{
    struct Case {
        const char* name;
        // An empty optional means the battery starts in neither ear nor the body, so it is off.
        std::optional<P> from;
        P side;
        std::optional<P> to; // nullopt: removed
        bool applies;
    };
    // Choosing the place the battery is already in switches it off, and choosing an ear from
    // anywhere else moves it there. Choosing the body does nothing from an ear or from nowhere.
    const Case cases[] = {
        { "left, left: off", P::leftEar, P::leftEar, std::nullopt, true },
        { "left, right: right", P::leftEar, P::rightEar, P::rightEar, true },
        { "left, body: nothing", P::leftEar, P::body, P::leftEar, false },
        { "right, left: left", P::rightEar, P::leftEar, P::leftEar, true },
        { "right, right: off", P::rightEar, P::rightEar, std::nullopt, true },
        { "right, body: nothing", P::rightEar, P::body, P::rightEar, false },
        { "body, left: left", P::body, P::leftEar, P::leftEar, true },
        { "body, right: right", P::body, P::rightEar, P::rightEar, true },
        { "body, body: off", P::body, P::body, std::nullopt, true },
        { "nowhere, left: left", std::nullopt, P::leftEar, P::leftEar, true },
        { "nowhere, right: right", std::nullopt, P::rightEar, P::rightEar, true },
        { "nowhere, body: nothing", std::nullopt, P::body, std::nullopt, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayoutModel layout = body({ K::music });
        if (c.from == P::leftEar)
            layout.left = { K::battery };
        else if (c.from == P::rightEar)
            layout.right = { K::battery };
        else if (c.from == P::body)
            layout.body.push_back(K::battery);
        SettingsModel& m = withLayout(layout);
        m.toggleEar(K::battery, c.side);
        EXPECT_EQ(island->applied.size(), c.applies ? 1 : 0);
        // Hides the fixture's clock of the same name; here it is the layout after the toggle.
        const LayoutModel& now = m.layout();
        // Stays empty when the battery is found nowhere, which matches an expected removal.
        std::optional<P> where;
        if (std::count(now.left.begin(), now.left.end(), K::battery))
            where = P::leftEar;
        else if (std::count(now.right.begin(), now.right.end(), K::battery))
            where = P::rightEar;
        else if (std::count(now.body.begin(), now.body.end(), K::battery))
            where = P::body;
        EXPECT_EQ(where, c.to);
    }
}

TEST_F(SettingsModelLayout, ClearEar)
{
    LayoutModel layout = body({ K::clock });
    layout.right = { K::battery };
    SettingsModel& m = withLayout(layout);
    // The left ear is empty and the body is not an ear, so neither call may apply anything.
    m.clearEar(P::leftEar);
    m.clearEar(P::body);
    EXPECT_EQ(island->applied, QStringList());
    m.clearEar(P::rightEar);
    EXPECT_EQ(island->applied, QStringList { QStringLiteral("settings clear rightEar") });
    EXPECT_TRUE(m.layout().right.empty());
    auto off = m.offWidgets();
    // Clearing an ear switches its widget off; it does not send it to the body as a displaced
    // widget would be.
    EXPECT_NE(std::find(off.begin(), off.end(), K::battery), off.end());
}

TEST_F(SettingsModelLayout, SizeEndsTheEditorAndARefusedSizeStillReRenders)
{
    SettingsModel& m = withLayout(body({ K::clock }));
    m.addPreviewViewers(1);
    m.setWindowVisible(true);
    // The island is being edited, and setting a size must end that editing, giving its own reason.
    island->isEditing = true;
    // Makes the island refuse the new size.
    island->acceptsSize = false;
    // A copy, so the comparison does not depend on the model's own layout object.
    LayoutModel before = m.layout();
    island->renders.clear();
    m.setSize(K::clock, WidgetSize::small);
    EXPECT_EQ(island->ended, QStringList { QStringLiteral("settings size") });
    EXPECT_EQ(m.layout(), before);
    island->signature = 7;
    // The preview renders again even though the refused size left the layout unchanged.
    advance(0.12);
    EXPECT_EQ(island->renders.size(), 1);

    // The same call again, now accepted: the size is stored and the cat cheers.
    island->acceptsSize = true;
    m.setSize(K::clock, WidgetSize::small);
    EXPECT_EQ(*m.layout().sizes.get(K::clock), WidgetSize::small);
    EXPECT_EQ(m.catFace(), CatState::happy);
}
