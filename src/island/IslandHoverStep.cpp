// The island's hover: what hover-to-open reads of the island each frame, and the highlight target under
// the pointer in the open island.

#include "foundation/RuntimePrefs.h"
#include "island/IslandLayout.h"
#include "island/IslandController.h"
#include "island/IslandGeometry.h"
#include "island/IslandInput.h"
#include "island/IslandMotion.h"
#include "island/IslandPreferences.h"
#include "island/SessionAreaPort.h"

#include <algorithm>
#include <cmath>

void IslandMotion::updateHover(IslandController& c, bool inside, double now)
{
    const RuntimePrefs::CloseMode closeMode
        = m_closeMode.get(c.defaults(), [](const UserDefaults& d) { return RuntimePrefs::closeMode(d); });
    const OpenHover hovered { .inside = inside, .sidewaysDrag = c.input().horizontalDrag().has_value(), .closeMode = closeMode };
    // A pointer that left closes the island, and the answer shown for a row is done with.
    if (c.open().step(now, hovered, c.preferences().behavior()))
        c.sessionArea().forgetAnswer(c);
}

std::optional<IslandHover> IslandMotion::hoverCandidate(IslandController& c, PointF m)
{
    // The pointer belongs to an open context menu, not to what lies under it: the highlight would show
    // through the menu.
    if (!(IslandGeometry::visualT(c) > 0.95) || c.editor().editing() || c.editor().dragging() || c.sessionArea().approvalRequest()
        || c.input().menuOpen() || !c.geometry().contains(c, m))
        return std::nullopt;

    // Rows first: a row lies inside the terminals widget, whose own highlight would hide it. While the
    // widget shows a session's detail page its rows are laid out but hidden under the page: no row there.
    auto terminals = c.layout().result().placements.find(WidgetKind::terminals);
    if (terminals != c.layout().result().placements.end() && terminals->second == Placement::body && c.layout().result().terminals
        && !c.layout().result().terminals->detail) {
        if (std::optional<PlacedCanvas> placed = c.geometry().widgetCanvas(c, WidgetKind::terminals, 1)) {
            for (const BarPlace& bar : c.layout().result().terminals->bars) {
                if (!bar.visible)
                    continue;
                RectF r = placed->canvas.rect(bar.hit);
                if (r.contains(m))
                    return IslandHover { bar.id, r, 8 };
            }
        }
    }

    LayoutModel model = c.layout().displayModel(c).value_or(c.layout().model());
    RectF island = c.geometry().currentIsland(c);
    auto tryKinds = [&](const std::vector<WidgetKind>& kinds, bool ear) -> std::optional<IslandHover> {
        for (WidgetKind kind : kinds) {
            if (kind == WidgetKind::terminals)
                continue;
            auto f = c.layout().shownFrames().find(kind);
            if (f == c.layout().shownFrames().end() || !c.layout().result().placements.contains(kind))
                continue;
            RectF frame = f->second.current();
            // Widget frames are kept from the island's top centre, y downward.
            RectF r { island.midX() + frame.minX(), island.maxY() - frame.maxY(), frame.width, frame.height };
            if (!ear) {
                if (r.contains(m))
                    return IslandHover { kind, r, std::min(r.height / 2, 18.0) };
                continue;
            }
            // Ear widgets are small: the hit area reaches 6 points beside and 4 above and below, and the
            // highlight a little further.
            if (r.insetBy(-6, -4).contains(m))
                return IslandHover { kind, r.insetBy(-8, -5), 12 };
        }
        return std::nullopt;
    };
    if (auto hover = tryKinds(model.left, true))
        return hover;
    if (auto hover = tryKinds(model.right, true))
        return hover;
    return tryKinds(model.body, false);
}

void IslandMotion::stepIslandHover(IslandController& c, PointF mouse)
{
    c.input().followHover(c, hoverCandidate(c, mouse), mouse);
}
