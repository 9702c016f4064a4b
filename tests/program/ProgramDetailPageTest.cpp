// The session detail page in the running program: a session appears as the hook leaves it, a click on
// its row opens its page, and the island's layout, shape, band and panel follow the page until its back
// button has closed it.

#include "island/IslandBand.h"
#include "island/IslandController.h"
#include "island/IslandGeometry.h"
#include "island/IslandLayout.h"
#include "island/SessionAreaPort.h"
#include "program/ProgramFixture.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>

namespace {

// The island shape the user set: at most 40 % of the screen high, so a page is taller than the open
// island. (A stored half stands for the default.)
void limitIslandHeight()
{
    std::filesystem::create_directories(ProgramFixture::configFolder());
    std::ofstream(ProgramFixture::configFolder() + "/defaults.json") << R"({"island.maxHeightRatio":0.4})";
}

std::set<WidgetKind> bodyWidgets(const IslandLayout& area)
{
    std::set<WidgetKind> body;
    for (const auto& [kind, placement] : area.result().placements)
        if (placement == Placement::body)
            body.insert(kind);
    return body;
}

struct Looks {
    double radius = 0;
    double bandAlpha = 0;
    double bandTop = 0;
    double panelHeight = 0;
};

Looks looks(IslandController& c)
{
    Looks l;
    l.radius = c.geometry().currentRadius(c);
    l.bandAlpha = c.band().bandModuleAlpha(c, 0);
    l.bandTop = c.layout().layoutEnv(c, false).bandTop;
    l.panelHeight = IslandGeometry::panelSize(c).height;
    return l;
}

} // namespace

TEST(ProgramDetailPage, ARowsPageTakesTheIslandAndGivesItBackWhenClosed)
{
    limitIslandHeight();
    ProgramFixture program;
    IslandController& c = program.island();
    const SessionAreaPort& area = c.inspect().sessions();
    const SizeF screen = c.notch().frame.size();
    // The base panel of the island, 40 % of the screen high.
    const double base = std::min(std::floor(screen.height * 0.4), std::floor(screen.height - 64));

    ProgramFixture::writeRunningSession("0b7d2f6e-detail-page", "Tidy the release notes");
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return !area.terminals().empty(); }, 30000)) << "no session row";
    ASSERT_TRUE(program.openIsland());
    const std::uint32_t row = area.terminals().front().id;
    auto rowPoint = [&]() -> std::optional<PointF> {
        if (!c.layout().result().terminals)
            return std::nullopt;
        for (const BarPlace& bar : c.layout().result().terminals->bars)
            if (bar.id == row && bar.visible)
                return program.terminalsPoint(bar.hit);
        return std::nullopt;
    };
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return rowPoint().has_value() && IslandGeometry::visualT(c) >= 1; }))
        << "the row is not laid out";

    // The open island as it stands without a page: its widgets, the band's row, the wide radius.
    const std::set<WidgetKind> widgets = bodyWidgets(c.layout());
    ASSERT_GT(widgets.size(), 1u) << "the island shows more than the session rows";
    const Looks before = looks(c);
    EXPECT_DOUBLE_EQ(before.radius, 24);
    EXPECT_GT(before.bandAlpha, 0.99);
    EXPECT_GT(before.bandTop, 0);
    EXPECT_DOUBLE_EQ(before.panelHeight, base);

    program.click(*rowPoint());
    ASSERT_TRUE(
        ProgramFixture::turnUntil([&] { return area.detailRow() == row && area.detailProgress(c.now()) > 0.999; }))
        << "the row's page did not open";
    // A session without a terminal window gets the page of 560 × 480, within the screen.
    ASSERT_TRUE(area.detailPage());
    EXPECT_EQ(*area.detailPage(), SizeF(std::min(560.0, screen.width - 20), std::min(480.0, screen.height - 40)));
    EXPECT_TRUE(ProgramFixture::logHas("detail page 560.0x480.0"));

    // The layout is the page: its size, and only the terminals widget in the body beside the ears.
    EXPECT_TRUE(area.detailLaidOut());
    EXPECT_DOUBLE_EQ(c.layout().result().width, area.detailPage()->width);
    EXPECT_DOUBLE_EQ(c.layout().result().height, area.detailPage()->height);
    EXPECT_EQ(bodyWidgets(c.layout()), std::set<WidgetKind> { WidgetKind::terminals });
    for (const auto& [kind, placement] : c.layout().result().placements)
        EXPECT_TRUE(
            kind == WidgetKind::terminals || placement == Placement::leftEar || placement == Placement::rightEar)
            << "laid out on the page: " << int(kind);
    ASSERT_TRUE(c.layout().result().terminals && c.layout().result().terminals->detail) << "the terminals widget shows the page";

    // The band gives way, the corners narrow and the panel grows to the page's height.
    const Looks page = looks(c);
    EXPECT_DOUBLE_EQ(page.radius, 18);
    EXPECT_LT(page.bandAlpha, 0.01);
    EXPECT_DOUBLE_EQ(page.bandTop, 0);
    EXPECT_DOUBLE_EQ(page.panelHeight, std::max(base, area.detailPage()->height));
    EXPECT_GT(page.panelHeight, before.panelHeight);
    EXPECT_EQ(c.geometry().pinnedWindowHeight(c), page.panelHeight) << "the panel is held at the page";

    // The back button closes the page; once its motion has ended the widgets and the band come back.
    const std::optional<PointF> back = program.terminalsPoint(c.layout().result().terminals->detail->backRect);
    ASSERT_TRUE(back);
    program.click(*back);
    EXPECT_TRUE(ProgramFixture::logHas("detail close"));
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return !area.detailRow() && !area.detailPage(); })) << "the page stays";
    EXPECT_FALSE(area.detailLaidOut());
    EXPECT_EQ(bodyWidgets(c.layout()), widgets);
    EXPECT_GT(c.inspect().open().progress(), 0.99) << "closing the page leaves the island open";
    const Looks after = looks(c);
    EXPECT_DOUBLE_EQ(after.radius, 24);
    EXPECT_GT(after.bandAlpha, 0.99);
    EXPECT_DOUBLE_EQ(after.bandTop, before.bandTop);
    EXPECT_TRUE(ProgramFixture::turnUntil([&] { return IslandGeometry::panelSize(c).height == base; }))
        << "the panel stays at " << IslandGeometry::panelSize(c).height << " once the island has settled";
}
