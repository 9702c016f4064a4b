// The session detail page in the running program against the hover highlight: the rows lie hidden under
// the page, and none of them is lit there.

#include "island/IslandLayout.h"
#include "island/IslandController.h"
#include "island/IslandGeometry.h"
#include "island/IslandInput.h"
#include "island/SessionAreaPort.h"
#include "program/ProgramFixture.h"

#include <gtest/gtest.h>

namespace {

// How strongly a session row's highlight is drawn this frame; 0 for a widget's or none.
double rowHighlight(IslandController& c)
{
    const IslandInput& input = c.inspect().input();
    if (!input.hover() || input.hover()->isWidget())
        return 0;
    return input.hoverFade().value(c.now()) * IslandGeometry::visualT(c);
}

}

// Regression: the row that opened the page left its box fading over the page where the row had been, and
// a pointer resting on the page lit the hidden row under it, a box across the page's first lines.
TEST(ProgramDetailHover, NoRowBoxIsDrawnOnTheDetailPage)
{
    ProgramFixture program;
    IslandController& c = program.island();
    const SessionAreaPort& area = c.inspect().sessions();
    ProgramFixture::writeRunningSession("0b7d2f6e-detail-hover", "Tidy the release notes");
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return !area.terminals().empty(); }, 30000)) << "no session row";
    ASSERT_TRUE(program.openIsland());
    const std::uint32_t row = area.terminals().front().id;
    // Where the row's bar lies now, shown or hidden under the page.
    auto rowPoint = [&]() -> std::optional<PointF> {
        if (!c.layout().result().terminals)
            return std::nullopt;
        for (const BarPlace& bar : c.layout().result().terminals->bars)
            if (bar.id == row && bar.visible)
                return program.terminalsPoint(bar.hit);
        return std::nullopt;
    };
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return rowPoint() && IslandGeometry::visualT(c) >= 1; }))
        << "the row is not laid out";
    const PointF onRow = *rowPoint();
    program.moveTo(onRow);
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return rowHighlight(c) > 0.99; })) << "the hovered row is not lit";

    program.click(onRow);
    double opening = 0;
    ASSERT_TRUE(ProgramFixture::turnUntil([&] {
        // From the first frame laid out as the page.
        if (c.layout().result().terminals && c.layout().result().terminals->detail)
            opening = std::max(opening, rowHighlight(c));
        return area.detailRow() == row && area.detailProgress(c.now()) > 0.999;
    })) << "the row's page did not open";
    EXPECT_LT(opening, 0.01) << "the opening row's box is drawn over the page";

    // The pointer on the page where the row lies hidden under it.
    const std::optional<PointF> hidden = rowPoint();
    ASSERT_TRUE(hidden) << "the rows are no longer laid out under the page";
    ASSERT_TRUE(c.geometry().contains(c, *hidden)) << "the hidden row lies off the island";
    program.moveTo(*hidden);
    double resting = 0;
    ProgramFixture::turnUntil(
        [&] {
            resting = std::max(resting, rowHighlight(c));
            return false;
        },
        500);
    EXPECT_LT(resting, 0.01) << "a row box is lit on the page";
}
