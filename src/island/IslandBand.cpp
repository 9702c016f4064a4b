/*
 * Drives the island's closed band: how far it has swelled, how its row of modules scrolls and
 * splits, and where and how strongly each module is drawn. The state is a swell tween, a split
 * tween and a scroll offset with its own return tween; methods that change them end in keepBand(),
 * which asks for the frames the motion needs. stepBand() turns hover into a swell target of 0 or
 * 1, and the geometry methods then read the tween to blend between the closed outline, the band
 * and the open island. Reads of music, weather, widgets and revisions go through a sources object,
 * whose program version here forwards to the shared stores.
 */
#include "island/IslandBand.h"

#include "island/IslandBackdrop.h"

#include "foundation/IslandPrefs.h"
#include "foundation/ReduceMotion.h"
#include "island/Band.h"
#include "island/IslandController.h"
#include "island/IslandChromeDriver.h"
#include "island/CompactDisplay.h"
#include "island/FrameRequests.h"
#include "island/IslandGeometry.h"
#include "island/IslandInput.h"
#include "island/IslandNotices.h"
#include "island/IslandPreferences.h"
#include "island/SessionAreaPort.h"
#include "sessions/GrokSessionLog.h"
#include "shelf/FileShelfStore.h"
#include "widgets/WidgetRegistry.h"
#include "widgets/music/MusicCenter.h"
#include "widgets/pomodoro/Pomodoro.h"
#include "widgets/system/SystemStats.h"
#include "widgets/weather/WeatherCenter.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// Clamped to 0 … 1; not a number gives 0.
double unit(double v)
{
    return v > 0 ? std::min(v, 1.0) : 0;
}

// Longer than narrowDuration() at every speed, so the band widens more slowly than it narrows. The
// return after the switch repeats the medium value for a speed outside the enumerators.
double widenDuration(ExpandSpeed speed)
{
    switch (speed) {
    case ExpandSpeed::verySlow:
        return 0.9;
    case ExpandSpeed::slow:
        return 0.7;
    case ExpandSpeed::medium:
        return 0.52;
    case ExpandSpeed::fast:
        return 0.3;
    case ExpandSpeed::veryFast:
        return 0.2;
    }
    return 0.52;
}

double narrowDuration(ExpandSpeed speed)
{
    switch (speed) {
    case ExpandSpeed::verySlow:
        return 0.66;
    case ExpandSpeed::slow:
        return 0.58;
    case ExpandSpeed::medium:
        return 0.44;
    case ExpandSpeed::fast:
        return 0.24;
    case ExpandSpeed::veryFast:
        return 0.14;
    }
    return 0.44;
}

// Narrowing never springs and ignores the bounce setting; widening springs only for normal and
// bouncy, where the lower damping of 0.5 swings further than 0.72. Reduced motion replaces both
// the speed and the bounce with a short plain curve.
TweenMotion swellMotion(IslandController& c, double target)
{
    const bool reduce = ReduceMotion::on();
    const ExpandSpeed speed = c.preferences().behavior().speed;
    if (target == 0)
        return { .duration = reduce ? 0.1 : narrowDuration(speed), .curve = CubicBezier::standard(), .springy = false };
    if (reduce)
        return { .duration = 0.12, .curve = CubicBezier::standard(), .springy = false };
    switch (IslandPrefs::bounce(c.defaults())) {
    case IslandPrefs::Bounce::normal:
        return { .duration = widenDuration(speed), .curve = CubicBezier::standard(), .springy = true, .damping = 0.72 };
    case IslandPrefs::Bounce::bouncy:
        return { .duration = widenDuration(speed), .curve = CubicBezier::standard(), .springy = true, .damping = 0.5 };
    case IslandPrefs::Bounce::classic:
    // Classic and subtle leave the switch for the plain curve below, still at the chosen speed.
    case IslandPrefs::Bounce::subtle:
        break;
    }
    return { .duration = widenDuration(speed), .curve = CubicBezier::standard(), .springy = false };
}

bool fitContent(const IslandController& c)
{
    return IslandPrefs::widthMode(c.defaults()) == IslandPrefs::WidthMode::fitContent;
}

}

int IslandBandSources::dropProgressStep(IslandController& c)
{
    return c.motion().dropProgressStep(c);
}

NowPlayingSource* ProgramBandSources::music()
{
    return &MusicCenter::shared();
}

IslandWidget* ProgramBandSources::widget(WidgetKind kind)
{
    return &WidgetRegistry::widget(kind);
}

std::int64_t ProgramBandSources::compactRevision()
{
    // Without the live minute: the readouts draw the readings' minute, which the key has already, and
    // the live one turns before the readings' timer asks the frame that draws it.
    return CompactDisplay::revision(false);
}

bool ProgramBandSources::compactAnimating()
{
    return CompactDisplay::isAnimating();
}

std::vector<QString> ProgramBandSources::changeNotices()
{
    return { Pomodoro::didChange, QString::fromLatin1(SystemStats::didChange), WeatherCenter::didChange,
        FileShelfStore::didChange };
}

std::uint64_t ProgramBandSources::grokRevision()
{
    return GrokSessionLog::shared().revision();
}

// A new configuration, or media arriving or going, changes how the open body is filled.
std::uint64_t ProgramBandSources::backdropRevision(IslandController& c)
{
    const IslandBackdrop& b = c.chrome().backdrop();
    // Doubling leaves the lowest bit free for the media flag, so the two parts can't collide:
    // revision 3 gives 6 without media and 7 with it, and revision 4 starts at 8.
    return std::uint64_t(b.revision()) * 2 + (b.hasMedia() ? 1 : 0);
}

std::optional<WeatherNow> ProgramBandSources::weather()
{
    return WeatherCenter::shared().now();
}

QString ProgramBandSources::degrees(std::optional<double> celsius)
{
    return WeatherCenter::shared().degrees(celsius);
}

bool ProgramBandSources::togglePomodoro()
{
    Pomodoro& pomodoro = Pomodoro::shared();
    pomodoro.toggle();
    // Read after the toggle, so the caller gets the new state.
    return pomodoro.running();
}

std::optional<QString> ProgramBandSources::musicPlayer()
{
    std::optional<MusicChoice> choice = MusicCenter::shared().current();
    if (!choice)
        return std::nullopt;
    return MusicPlayerIDs::rawValue(choice->player);
}

void ProgramBandSources::activateMusic()
{
    MusicCenter& music = MusicCenter::shared();
    if (std::optional<MusicChoice> choice = music.current())
        music.activate(choice->player);
}

IslandBand::IslandBand(std::shared_ptr<IslandBandSources> sources)
    : m_sources(std::move(sources))
{
}

// Retargets the swell only when the wanted end differs from the current one, so calling it every
// frame doesn't restart a running motion.
void IslandBand::stepBand(IslandController& c, bool inside, double now)
{
    // A clock that is not a number can neither stamp a rest nor start a motion.
    if (!std::isfinite(now))
        return;
    // Any of these keeps the band from widening and also narrows one that is already wide, even
    // while it is held. A notice counts until its widening has all but run back, at 0.02.
    bool blocked = c.editor().editing() || c.editor().dragging() || c.input().horizontalDrag() || c.input().menuOpen()
        || c.notices().notice() || c.notices().widening().value(now) > 0.02;
    // The band stays wide while the island opens from it.
    bool held = m_state.swellT.to == 1 && (c.open().wantsOpen() || c.open().openTween().to == 1);
    // The pointer must be inside a fully closed island that isn't about to open.
    // suppressHoverUntilExit holds the band back even though the pointer is inside.
    bool resting = inside && !c.open().wantsOpen() && c.open().progress() == 0 && !blocked
        && !c.open().openIntent().suppressHoverUntilExit;

    double target = 0;
    if (resting) {
        if (!m_state.bandSince)
            m_state.bandSince = now;
        // The delay is at least 0.05, which also replaces a setting that is not a number. With a
        // delay of 0.2 and a rest begun at 10.0, the target stays 0 until 10.2.
        const double hoverDelay = c.preferences().behavior().hoverDelay;
        double delay = hoverDelay >= 0.05 ? hoverDelay : 0.05;
        target = (now - *m_state.bandSince >= delay || held) ? 1 : 0;
    } else {
        // Leaving or being blocked forgets the rest, so the next hover waits the whole delay
        // again.
        m_state.bandSince.reset();
        target = held && !blocked ? 1 : 0;
    }
    if (target == m_state.swellT.to)
        return;
    m_state.swellT.retarget(target, now, swellMotion(c, target));
    keepBand(c);
}

// Requests one frame at once, so that a value set without motion is drawn too, then keeps frames
// coming while a tween runs. The scroll return counts only while its flag is set.
void IslandBand::keepBand(IslandController& c)
{
    FrameRequests& requests = c.requests();
    requests.request(Need::band);
    requests.keepWhile(Need::band, m_state.swellT);
    requests.keepWhile(Need::band, m_state.splitT);
    if (m_state.bandScrollReturning)
        requests.keepWhile(Need::band, m_state.bandScrollReturn);
}

// The caller gives the duration, and the curve is openClose() instead of the one swellMotion()
// picks, so the band can narrow in step with the island.
void IslandBand::narrowWithIsland(IslandController& c, double now, double duration)
{
    m_state.swellT.retarget(0, now, { .duration = duration, .curve = CubicBezier::openClose(), .springy = false });
    keepBand(c);
}

void IslandBand::splitIntoDrops(IslandController& c, double now)
{
    // A repeated call must not restart the spring that is already heading for 1.
    if (m_state.splitT.to == 1)
        return;
    if (ReduceMotion::on())
        m_state.splitT.retarget(1, now, { .duration = 0.2, .curve = CubicBezier::standard(), .springy = false });
    else
        m_state.splitT.retarget(
            1, now, { .duration = 1, .curve = CubicBezier::standard(), .springy = true, .damping = 0.6 });
    keepBand(c);
}

void IslandBand::joinDrops(IslandController& c, double now)
{
    if (m_state.splitT.to == 0)
        return;
    m_state.splitT.retarget(
        0, now, { .duration = ReduceMotion::on() ? 0.15 : 0.3, .curve = CubicBezier::standard(), .springy = false });
    keepBand(c);
}

void IslandBand::restSwell(IslandController& c, double value)
{
    m_state.swellT = Tween::resting(value);
    keepBand(c);
}

void IslandBand::restSplit(IslandController& c, double value)
{
    m_state.splitT = Tween::resting(value);
    keepBand(c);
}

// Offset, return tween and flag are set together; a flag left on would let the next
// stepScrollReturn() overwrite the new offset.
void IslandBand::restScroll(IslandController& c, double value)
{
    m_state.bandScroll = value;
    m_state.bandScrollReturn = Tween::resting(value);
    m_state.bandScrollReturning = false;
    keepBand(c);
}

// Takes over from a running return by clearing its flag. `maximum` must not be negative, since
// std::clamp needs its bounds in order.
void IslandBand::scrollBy(IslandController& c, double delta, double maximum)
{
    m_state.bandScrollReturning = false;
    // Starts from the offset as already damped, so pulls past the end get steadily harder: from 0,
    // a delta of 70 gives -35, and a second one makes raw -105 and the offset -42.
    double raw = m_state.bandScroll - delta;
    double clamp = std::clamp(raw, 0.0, maximum);
    double excess = raw - clamp;
    // Inside the range the band follows exactly; beyond it 70 points of pull give 35 of travel.
    m_state.bandScroll = excess / (std::fabs(excess) / 70 + 1) + clamp;
    keepBand(c);
}

void IslandBand::easeScrollBack(IslandController& c, double target, double now)
{
    // Starts the return from where the band is now, which may lie beyond the range after a pull.
    m_state.bandScrollReturn = Tween::resting(m_state.bandScroll);
    m_state.bandScrollReturn.damping = 0.6;
    m_state.bandScrollReturn.retarget(target, now,
        { .duration = ReduceMotion::on() ? 0.0 : 0.22, .curve = CubicBezier::standard(), .springy = false });
    m_state.bandScrollReturning = true;
    keepBand(c);
}

void IslandBand::stepScrollReturn(IslandController& c, double now)
{
    if (!m_state.bandScrollReturning)
        return;
    // The value is taken before the finish test, so the last step still writes the tween's end
    // into the offset.
    m_state.bandScroll = m_state.bandScrollReturn.value(now);
    if (m_state.bandScrollReturn.finished(now))
        m_state.bandScrollReturning = false;
    keepBand(c);
}

// Adapts the offset to a new scroll range and returns whether it was set anew. Fitted content has
// nothing to scroll and goes to 0; otherwise a reset goes to 0 and a changed range clamps, so
// offset 120 becomes 80 when the maximum drops from 150 to 80.
bool IslandBand::fitScroll(IslandController& c, double maximum, bool reset, bool fitContent)
{
    const double moved = std::fabs(maximum - m_state.bandScrollMaximum);
    m_state.bandScrollMaximum = maximum;

    std::optional<double> next;
    if (fitContent) {
        // Already resting at 0 with an unchanged range: returning false here avoids asking for a
        // frame on every call.
        bool atRest = !reset && m_state.bandScroll == 0 && !m_state.bandScrollReturning && moved <= 0.001
            && m_state.bandScrollReturn.to == 0;
        if (!atRest)
            next = 0.0;
    } else if (reset) {
        next = 0.0;
    } else if (moved > 0.001) {
        // With the range unchanged nothing is touched, so an overpull or a running return carries
        // on.
        next = std::clamp(m_state.bandScroll, 0.0, maximum);
    }
    if (!next)
        return false;
    m_state.bandScroll = *next;
    m_state.bandScrollReturn = Tween::resting(*next);
    m_state.bandScrollReturning = false;
    keepBand(c);
    return true;
}

// A preview draw state overrides the tween: 1 means fully wide, any other value closed. The result
// can pass 1 while the swell springs.
double IslandBand::bandValue(IslandController& c)
{
    if (const std::optional<int> preview = c.motion().previewDrawState())
        return *preview == 1 ? 1 : 0;
    return m_state.swellT.value(c.now());
}

std::vector<BandItem> IslandBand::bandItems(IslandController&)
{
    return Band::items();
}

double IslandBand::bandScale(IslandController&)
{
    return Band::scale();
}

double IslandBand::bandWidth(IslandController& c)
{
    if (fitContent(c)) {
        std::vector<double> widths = Band::widths();
        double sum = std::accumulate(widths.begin(), widths.end(), 0.0);
        double gaps = widths.empty() ? 0 : Band::gap * double(widths.size() - 1);
        return sum + gaps + 2 * sideMargin;
    }
    // A panel 500 wide gives 480, and a maxWidth of 400 then gives 400. The limit applies only
    // here, not to fitted content.
    double w = std::min(640.0, IslandGeometry::panelSize(c).width - 20);
    if (const std::optional<double>& limit = c.preferences().behavior().maxWidth)
        w = std::min(w, *limit);
    return w;
}

// Blends the given outline towards the full band by the swell: from 200 wide to a band of 400, a
// swell of 0.5 gives 300.
RectF IslandBand::banded(IslandController& c, const RectF& r)
{
    double v = 1;
    if (const std::optional<int> preview = c.motion().previewDrawState()) {
        if (*preview != 1)
            return r;
    } else {
        v = m_state.swellT.value(c.now());
        // Not clamped above: a springing swell overshoots the band for a moment.
        if (!(v > 0.001))
            return r;
    }
    // The band is never smaller than the outline it starts from, so swelling can't shrink it.
    double w = std::max(r.width, bandWidth(c));
    double x = IslandGeometry::clampedCardX(c, w);
    double h = std::max(r.height,
        IslandGeometry::closedHeight(c) + topGap + moduleHeight * Band::scale() + bottomSpace);
    double width = r.width + (w - r.width) * v;
    double height = r.height + (h - r.height) * v;
    double minX = r.minX() + (x - r.minX()) * v;
    // y grows upwards, so subtracting the height from maxY keeps the top edge in place and the
    // band grows downwards.
    return { minX, r.maxY() - height, width, height };
}

// Uses the full band width whatever the swell, so the modules stay put while the outline widens
// around them.
PointF IslandBand::bandRowOrigin(IslandController& c)
{
    double x = IslandGeometry::clampedCardX(c, bandWidth(c)) + sideMargin;
    double y = IslandGeometry::panelSize(c).height - IslandGeometry::closedHeight(c) - topGap;
    return { x, y };
}

bool IslandBand::cardOrPage(IslandController& c)
{
    return c.sessionArea().approvalCard().has_value() || m_sources->detailPageActive(c);
}

// Left edges relative to originX. The scroll shifts them only when the content isn't fitted;
// fitted rows of two or more also spread out as the island opens, unless a card or page takes the
// space.
std::vector<double> IslandBand::bandLefts(IslandController& c, double originX)
{
    const bool fit = fitContent(c);
    std::vector<double> lefts = Band::lefts();
    if (!fit) {
        for (double& left : lefts)
            left -= m_state.bandScroll;
    }
    if (cardOrPage(c) || !fit || lefts.size() < 2)
        return lefts;

    std::vector<double> widths = Band::widths();
    const double count = double(widths.size());
    const double sum = std::accumulate(widths.begin(), widths.end(), 0.0);
    RectF open = c.geometry().targetExpandedRect(c);
    // Spreads only if there is more than a point to spare. Widths of 100, 80 and 120 in a usable
    // 500 leave 200 for two gaps, so 100 each.
    if (!(Band::gap * (count - 1) + sum + 1 < open.width - 2 * sideMargin))
        return lefts;
    // Spread over the open island's width, blended in as the island opens.
    const double gap = (open.width - 2 * sideMargin - sum) / (count - 1);
    const double p = IslandGeometry::visualT(c);
    double spread = open.minX() + sideMargin - originX;
    for (std::size_t i = 0; i < lefts.size(); ++i) {
        lefts[i] += (spread - lefts[i]) * p;
        spread += widths[i] + gap;
    }
    return lefts;
}

// How far the box lies inside the island's sides and bottom; negative means it sticks out. The top
// edge isn't measured.
double IslandBand::depthInside(const RectF& island, double bottomRadius, const RectF& box)
{
    double depth = std::min({ box.minX() - island.minX(), island.maxX() - box.maxX(), box.minY() - island.minY() });
    // Near a rounded bottom corner the arc is what the box must keep inside.
    const double r = std::clamp(bottomRadius, 0.0, std::min(island.width, island.height) / 2);
    if (r > 0.5) {
        const double cy = island.minY() + r;
        const double left = island.minX() + r, right = island.maxX() - r;
        // With radius 20, a box corner 5 from the side and 5 from the bottom has dx and dy of 15,
        // about 21.2 from the arc's centre, so the depth is about -1.2 although both straight
        // edges give 5.
        const double dy = cy - box.minY();
        for (const double dx : { left - box.minX(), box.maxX() - right })
            if (dx > 0 && dy > 0)
                depth = std::min(depth, r - std::hypot(dx, dy));
    }
    return depth;
}

double IslandBand::bandModuleAlpha(IslandController& c, int index)
{
    // Capped at 1 so a springing swell can't bring late modules in early. Module 0 fades in from
    // 0.28 to 0.62, module 1 from 0.35 to 0.69.
    const double swell = std::min(bandValue(c), 1.0);
    const double p = IslandGeometry::visualT(c);
    // Left to right, each module fades in over its own stretch of the swell.
    const double a = (swell - 0.28 - 0.07 * index) / 0.34;
    // A card or page replaces the row, so the modules fade out as the island opens.
    if (cardOrPage(c))
        return unit(a) * (1 - p);
    // While the island opens the modules appear too, staggered, and stay in the open island.
    const double e = (p - 0.3 - 0.05 * index) / 0.4;
    // The stronger fade wins, so modules already shown by the band don't dip during opening.
    // std::max would return a first argument that is not a number, hence the test.
    return unit(std::isnan(a) ? e : std::max(a, e));
}
