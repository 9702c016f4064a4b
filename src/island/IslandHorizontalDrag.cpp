// The sideways drag of the island along the top of its screen: it follows the pointer, resists with a
// rubber band beyond the screen's edges, eases back inside on release and stays there on that display.

#include "foundation/ReduceMotion.h"
#include "island/IslandLayout.h"
#include "island/IslandController.h"
#include "island/IslandWidgetSnapshot.h"
#include "island/IslandGeometry.h"
#include "island/IslandHorizontalOffset.h"
#include "island/IslandInput.h"
#include "platform/UserDefaults.h"

#include <algorithm>
#include <cmath>

namespace {

// Beyond its range a pull is compressed: 70 points of pull give 35 of travel, and never 70.
double rubberBand(double raw, double limit)
{
    double clamp = std::clamp(raw, -limit, limit);
    double excess = raw - clamp;
    return excess / (std::fabs(excess) / 70 + 1) + clamp;
}

std::string offsetKey(const IslandController& c)
{
    return "island.horizontalOffset." + c.notch().displayID.toStdString();
}

} // namespace

double storedHorizontalOffset(const UserDefaults& defaults, const NotchScreen& notch)
{
    double offset = defaults.number("island.horizontalOffset." + notch.displayID.toStdString()).value_or(0);
    if (!std::isfinite(offset))
        return 0;
    // The panel spans the screen, so no offset beyond half its width keeps any of the island on it.
    double half = std::isfinite(notch.frame.width) ? std::max(0.0, notch.frame.width / 2) : 0.0;
    return std::clamp(offset, -half, half);
}

double horizontalOffsetLimit(IslandController& c)
{
    double w = c.geometry().collapsedRect(c).width;
    if (c.open().wantsOpen())
        w = std::max(w, c.layout().result().width);
    // 10 points from either edge of the panel.
    return std::max(0.0, (IslandGeometry::panelSize(c).width - w) / 2 - 10);
}

void keepHorizontalOffsetOnScreen(IslandController& c)
{
    const double current = c.input().horizontalOffset();
    double limit = horizontalOffsetLimit(c);
    double offset = std::clamp(std::isfinite(current) ? current : 0.0, -limit, limit);
    if (offset == current)
        return;
    c.input().placeAt(c, offset);
}

double IslandInput::horizontalLimit(IslandController& c)
{
    return horizontalOffsetLimit(c);
}

bool IslandInput::beginHorizontalDrag(IslandController& c, PointF p)
{
    if (!c.defaults().boolean("island.horizontalDrag").value_or(false) || c.editor().editing()
        || !c.geometry().contains(c, p))
        return false;
    // A closed island drags from anywhere inside it; an open one only by the strip of its closed height
    // along the top, so the widgets keep their presses.
    if (IslandGeometry::visualT(c) >= 0.2) {
        RectF island = c.geometry().currentIsland(c);
        if (!(p.y > island.maxY() - IslandGeometry::closedHeight(c)))
            return false;
    }
    m_state.horizontalDrag = HorizontalDrag { p, m_state.horizontalOffset };
    m_state.horizontalReturn = Tween::resting(m_state.horizontalOffset);
    c.requests().request(Need::look);
    return true;
}

bool IslandInput::moveHorizontalDrag(IslandController& c, PointF p)
{
    if (!m_state.horizontalDrag)
        return false;
    double raw = p.x + m_state.horizontalDrag->offset - m_state.horizontalDrag->point.x;
    if (!std::isfinite(raw))
        return true;
    double offset = rubberBand(raw, horizontalLimit(c));
    m_state.horizontalOffset = offset;
    m_state.horizontalReturn = Tween::resting(offset);
    c.requests().request(Need::look);
    c.motion().noteInteraction(c, c.now());
    c.repaintInFull();
    c.widgetSnapshot().dropCache(c);
    return true;
}

bool IslandInput::finishHorizontalDrag(IslandController& c, PointF p)
{
    InputState& s = m_state;
    if (!s.horizontalDrag)
        return false;
    double pressX = s.horizontalDrag->point.x;
    s.horizontalDrag.reset();
    c.requests().request(Need::look);
    if (std::fabs(p.x - pressX) <= 3) {
        clickOpen(c, p);
        return true;
    }
    double limit = horizontalLimit(c);
    double target = std::clamp(s.horizontalOffset, -limit, limit);
    const double now = c.now();
    s.horizontalReturn = Tween::resting(s.horizontalOffset);
    s.horizontalReturn.damping = 0.6;
    s.horizontalReturn.retarget(target, now,
        { .duration = ReduceMotion::on() ? 0.0 : 0.22, .curve = CubicBezier::standard(), .springy = false });
    c.requests().keepWhile(Need::look, s.horizontalReturn);
    // The stored offset is where the island comes to rest, not where it was let go.
    c.defaults().setNumber(offsetKey(c), target);
    return true;
}
