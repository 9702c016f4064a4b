// The scroll wheel over the island: the content under the pointer scrolls, or, on a fixed-width island
// whose band is wider than its room, the band scrolls sideways with a rubber band and eases back.

#include "foundation/IslandPrefs.h"
#include "island/IslandBand.h"
#include "island/IslandController.h"
#include "island/IslandGeometry.h"
#include "island/IslandInput.h"
#include "island/IslandLayout.h"
#include "island/IslandPreferences.h"
#include "island/SessionAreaPort.h"

#include <algorithm>
#include <cmath>

namespace {

// A wheel mouse counts lines; one line is 12 points.
constexpr double lineHeight = 12;

} // namespace

double IslandInput::bandContentWidth(IslandController& c)
{
    double natural = IslandLayout::bandWidth(c.band().bandItems(c), c.band().bandScale(c));
    return std::max(m_state.runtimeContentWidth, natural);
}

double IslandInput::bandWidthLimit(IslandController& c)
{
    double limit = std::min(IslandGeometry::panelSize(c).width - 20, 640.0);
    if (std::optional<double> maxWidth = c.preferences().behavior().maxWidth)
        limit = std::min(limit, *maxWidth);
    return limit;
}

void IslandInput::scrollWheel(IslandController& c, const ScrollInput& scroll, PointF p)
{
    if (!std::isfinite(scroll.dx) || !std::isfinite(scroll.dy) || !c.geometry().contains(c, p))
        return;
    const double now = c.now();
    // The island stays open for half a second after the last scroll, also when the pointer has left.
    c.open().holdUntil(now + 0.5, OpenHold::interaction);
    c.motion().noteInteraction(c, now);
    double dx = scroll.dx, dy = scroll.dy;
    if (!scroll.precise) {
        dx *= lineHeight;
        dy *= lineHeight;
    }
    if (IslandPrefs::widthMode(c.defaults()) == IslandPrefs::WidthMode::fitContent) {
        c.sessionArea().scrollBy(c, p, dy);
        return;
    }
    double limit = bandWidthLimit(c);
    double content = bandContentWidth(c);
    bool sideways = std::fabs(dx) > std::fabs(dy) || (scroll.shift && dy != 0);
    if (!(content > limit) || !sideways) {
        c.sessionArea().scrollBy(c, p, dy);
        return;
    }
    // A plain wheel with Shift scrolls sideways.
    double delta = scroll.shift && dx == 0 ? dy : dx;
    IslandBand& band = c.band();
    band.scrollBy(c, delta, std::max(0.0, content - limit));
    bool over = (scroll.phase & (ScrollInput::ended | ScrollInput::cancelled))
        || (scroll.momentumPhase & ScrollInput::ended)
        || (scroll.phase == ScrollInput::none && scroll.momentumPhase == ScrollInput::none);
    if (over)
        band.easeScrollBack(c, std::clamp(band.scroll(), 0.0, std::max(0.0, bandContentWidth(c) - limit)), now);
    c.repaintInFull();
}
