/*
 * Checks the key=value lines that describe an open island's terminals widget: its rows, the
 * approval card and the detail page. The fixture writes a made-up layout straight into the
 * controller's result, so the positions follow from the numbers in its constructor.
 * SessionGeometry::lines turns that layout into text, and the test compares the order of the keys
 * first, then single values. Expected positions go through at(), which maps a point of the widget
 * to the canvas.
 */
#include "devtools/GeometryText.h"
#include "devtools/SessionGeometry.h"
#include "island/IslandLayout.h"
#include "island/IslandFixture.h"
#include "island/IslandGeometry.h"
#include "support/WidgetAreaEdits.h"

#include <QStringList>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

class OpenGeometry final : public IslandGeometrySources {
public:
    // Answers no although the fixture sets a detail place, so the detail lines expected below come
    // from that place and not from this answer.
    bool detailPageActive(IslandController&) override { return false; }
};

// An open island whose terminals widget holds a visible row with a jump button, one without, and one
// scrolled out of sight, and a detail page with an approval card and a copy button out of its viewport.
class SessionLines : public ::testing::Test, public IslandFixture {
protected:
    std::shared_ptr<IslandGeometry> geometry = std::make_shared<IslandGeometry>(std::make_shared<OpenGeometry>());
    std::unique_ptr<IslandController> c;

    SessionLines()
    {
        IslandController::Environment parts = env();
        parts.geometry = geometry;
        c = island(parts);
        c->open().snapTo(1);
        // The frame is given twice with the same numbers, once as the layout's result and once as
        // the damped rectangle.
        const RectF frame { 22, 40, 300, 200 };
        testsupport::resultEdit(*c)->frames[WidgetKind::terminals] = frame;
        testsupport::resultEdit(*c)->placements[WidgetKind::terminals] = Placement::body;
        testsupport::placeFrame(*c, WidgetKind::terminals,
            DampedRect { { frame.minX() }, { frame.minY() }, { frame.width }, { frame.height } });

        TerminalsPlace t;
        BarPlace jump;
        jump.id = 1;
        jump.visible = true;
        // Both odd characters matter to the output: "|" also separates the fields of a row line,
        // and a line feed would cut the line in two.
        jump.title = QStringLiteral("tarnlight | two\nlines");
        jump.statusText = QStringLiteral("Running");
        jump.state = SessionState::running;
        jump.hit = { 0, 0, 300, 40 };
        jump.jumpRect = RectF { 260, 8, 24, 24 };
        // The rows are copies of one another, so title, status text and state carry through, and
        // only what is set afterwards differs.
        BarPlace plain = jump;
        plain.id = 2;
        plain.jumpRect.reset();
        plain.hit = { 0, 40, 300, 40 };
        // Keeps the second row's hit rectangle; the visible flag alone marks this row as out of
        // sight.
        BarPlace hidden = plain;
        hidden.id = 3;
        hidden.visible = false;
        t.bars = { jump, plain, hidden };
        t.viewport = { 0, 0, 300, 160 };
        DetailPlace d;
        d.id = 2;
        d.viewport = { 0, 30, 300, 150 };
        d.backRect = { 4, 4, 20, 20 };
        d.copyCommandRect = RectF { 250, 200, 30, 20 }; // below the viewport
        // Runs from y 60 to 80, inside the viewport's 30 to 180, so this button gets a line; the
        // one above starts at 200 and gets none.
        d.copyOutputRect = RectF { 250, 60, 30, 20 };
        // Only the approve button is given a rectangle, yet the reject, jump and diff lines are
        // still expected.
        ApprovalPlace a;
        a.id = QStringLiteral("req-1");
        a.title = QStringLiteral("Edit");
        a.meta = QStringLiteral("main.cpp");
        a.approveRect = { 10, 100, 80, 24 };
        d.approval = a;
        t.detail = d;
        testsupport::resultEdit(*c)->terminals = t;
    }

    std::vector<std::string> lines()
    {
        // Points are compared as text, so this formatter and at() must both use one decimal and a
        // comma.
        return SessionGeometry::lines(
            *c,
            [](PointF v) { return GeometryText::fixed(v.x, 1) + ',' + GeometryText::fixed(v.y, 1); },
            SessionGeometry::Sources {});
    }
    // A widget-local point as the view point the canvas draws it at.
    std::string at(double lx, double ly)
    {
        // Dereferenced without a check, so a test has to assert that the canvas exists first. The
        // y axis flips: a larger y in the widget gives a smaller y in the view.
        WidgetCanvas canvas = *geometry->terminalsCanvas(*c);
        return GeometryText::fixed(canvas.originX + lx * canvas.scaleX, 1) + ','
            + GeometryText::fixed(canvas.topY - ly * canvas.scaleY, 1);
    }
    static std::vector<std::string> keysOf(const std::vector<std::string>& lines)
    {
        std::vector<std::string> out;
        for (const std::string& line : lines)
            out.push_back(line.substr(0, line.find('=')));
        return out;
    }
    static std::string valueOf(const std::vector<std::string>& lines, const std::string& key)
    {
        // The "=" is part of the match, so "detail" does not find "detail.back". The first
        // matching line wins, and an absent key gives "(none)", which shows up in the failure
        // message.
        for (const std::string& line : lines)
            if (line.rfind(key + "=", 0) == 0)
                return line.substr(key.size() + 1);
        return "(none)";
    }
};

TEST_F(SessionLines, RowsApprovalAndDetailPage)
{
    ASSERT_TRUE(geometry->terminalsCanvas(*c));
    const std::vector<std::string> l = lines();
    // The order counts as well as the names. Row 2 has no rowjump line because it has no jump
    // button, and the hidden row 3 has no rowblank line either.
    EXPECT_EQ(keysOf(l),
        (std::vector<std::string> { "sessions", "approvalConfig", "ttymap", "automationDenied", "rows", "visibleRows",
            "scroll", "viewport", "row.1", "rowjump.1", "rowblank.1", "rowfit.1", "row.2", "rowblank.2", "rowfit.2",
            "row.3", "rowfit.3", "approval", "approval.approve", "approval.reject", "approval.jump", "approval.diff",
            "diffScroll", "detail", "detail.back", "detail.copyout", "detailScroll" }));
    EXPECT_EQ(valueOf(l, "rows"), "3");
    EXPECT_EQ(valueOf(l, "visibleRows"), "2");
    // The title keeps its "|" but not its line feed.
    EXPECT_EQ(valueOf(l, "row.1"), "running|1|tarnlight | two lines|Running");
    EXPECT_EQ(valueOf(l, "row.3"), "running|0|tarnlight | two lines|Running");
    // 40 points left of the jump button, or of the row's right edge, at the row's middle.
    EXPECT_EQ(valueOf(l, "rowblank.1"), at(220, 20));
    // Row 1 gives 260 − 40 = 220 from its jump button. Row 2 has none, so its right edge gives 300
    // − 40 = 260, and its middle is 40 + 20 = 60.
    EXPECT_EQ(valueOf(l, "rowblank.2"), at(260, 60));
    EXPECT_EQ(valueOf(l, "rowjump.1"), at(272, 20));
    EXPECT_EQ(valueOf(l, "approval"), "req-1|Edit|main.cpp|lines:0");
    // A button is reported by its centre: 10 + 80 / 2 = 50 and 100 + 24 / 2 = 112.
    EXPECT_EQ(valueOf(l, "approval.approve"), at(50, 112));
    // rfind from position 0 matches only at the start, so just the row ID and the beginning of the
    // next field are checked.
    EXPECT_EQ(valueOf(l, "detail").rfind("2|t:", 0), 0u);
}

}
