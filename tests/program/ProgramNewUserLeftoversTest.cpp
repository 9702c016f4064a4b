// What a new user still met after the first round of mends, as the running program shows it: the hover
// highlight of the open island under its context menu.

#include "island/IslandLayout.h"
#include "island/IslandController.h"
#include "island/IslandGeometry.h"
#include "island/IslandInput.h"
#include "program/ProgramFixture.h"

#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

// The hover highlight belongs to what the pointer is over; while the island's context menu is open the
// pointer is over the menu, and the highlight under it showed through.
TEST(ProgramNewUserLeftovers, TheHoverHighlightGoesWhileTheContextMenuIsOpen)
{
    ProgramFixture program;
    IslandController& c = program.island();
    ASSERT_TRUE(program.openIsland());
    // A body widget other than the session list, at its middle.
    std::optional<PointF> onWidget;
    ASSERT_TRUE(ProgramFixture::turnUntil([&] {
        const RectF island = c.geometry().currentIsland(c);
        for (WidgetKind kind : c.layout().model().body) {
            auto frame = c.layout().shownFrames().find(kind);
            if (kind == WidgetKind::terminals || frame == c.layout().shownFrames().end() || !c.layout().result().placements.contains(kind))
                continue;
            const RectF r = frame->second.current();
            onWidget = PointF { island.midX() + r.midX(), island.maxY() - r.midY() };
            return true;
        }
        return false;
    })) << "no body widget to hover";
    program.moveTo(*onWidget);
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return c.inspect().input().hover() && c.inspect().input().hoverFade().value(c.now()) > 0.99;
    }))
        << "the widget under the pointer is not highlighted";

    // Looks at the highlight half a second into the menu, then closes the menu.
    auto lit = std::make_shared<std::optional<double>>();
    auto* poll = new QTimer;
    auto since = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, since, lit, &c] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) {
            if (++*since > 200)
                poll->deleteLater();
            return;
        }
        if (++*since < 25)
            return;
        const IslandInput& input = c.inspect().input();
        *lit = input.hover() ? input.hoverFade().value(c.now()) : 0.0;
        poll->deleteLater();
        menu->close();
    });
    poll->start(20);
    program.rightClick(*onWidget);
    ASSERT_TRUE(lit->has_value()) << "no context menu came";
    EXPECT_LT(**lit, 0.01) << "the highlight stayed under the open menu";
}
