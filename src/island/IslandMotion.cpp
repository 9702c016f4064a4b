// The island's per-frame motion: open and close, the split of the activity drops, the widget springs,
// and what the frame loop repaints while nothing else changes.

#include "island/IslandLayout.h"
#include "island/IslandMotion.h"
#include "island/IslandNotices.h"
#include "island/IslandPreferences.h"
#include "island/PaintKeyHasher.h"

#include "foundation/IslandPrefs.h"
#include "foundation/ReduceMotion.h"
#include "island/CompactDisplay.h"
#include "island/IslandBand.h"
#include "island/IslandCat.h"
#include "island/IslandController.h"
#include "island/IslandWidgetSnapshot.h"
#include "island/IslandPanel.h"
#include "platform/ScreenState.h"
#include "platform/WindowServer.h"
#include "records/MonotonicClock.h"
#include "widgets/IslandWidget.h"
#include "widgets/WidgetRegistry.h"
#include "widgets/music/NowPlayingSource.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// A desktop without windows.
class DesktopWithoutWindows final : public WindowServer {
public:
    // An empty list is still an answer, unlike an empty optional, which would mean no list at all.
    std::optional<std::vector<ServerWindow>> windows() const override { return std::vector<ServerWindow> {}; }
};

}

void IslandMotionSources::setCompactVisible(bool visible)
{
    CompactDisplay::setRuntimeVisible(visible);
    CompactDisplay::updateConsumers();
}

const ScreenState& IslandMotionSources::screenState()
{
    return ScreenState::shared();
}

const WidgetSet& IslandMotionSources::widgets()
{
    return WidgetRegistry::set();
}

std::int64_t IslandMotionSources::ownPID()
{
    return QCoreApplication::applicationPid();
}

double IslandMotionSources::systemUptime()
{
    return monotonicNow();
}

IslandMotion::IslandMotion(std::shared_ptr<IslandMotionSources> sources)
    : m_sources(std::move(sources))
{
    // The check vanishes in builds without Qt's debug asserts, so the caller has to keep to a
    // non-null pointer.
    Q_ASSERT(m_sources);
}

IslandMotion::~IslandMotion() = default;

const WindowServer& LoneMotionSources::windowServer()
{
    // Static, so the returned reference stays valid after the sources object is gone; it holds no
    // state that sharing could mix up.
    static const DesktopWithoutWindows none;
    return none;
}

// The velocity is updated first and the new one moves the value. From rest at 0 toward 100 with a
// response of 0.5 s and a step of 0.01 s, omega is about 12.57, the velocity becomes about 158 and
// the value about 1.58.
void IslandMotion::springStep(double& value, double& velocity, double target, double response, double dt)
{
    double omega = 2 * std::numbers::pi / response;
    // A long pause counts as 0.05 s, since a large step would make the integration unstable. A
    // zero, negative or NaN `dt` gives a step of 0.
    double h = dt > 0 ? std::min(dt, 0.05) : 0;
    velocity += (-2 * omega * velocity - omega * omega * (value - target)) * h;
    double next = value + h * velocity;
    // From 98 to a next value of 101 with target 100 the product is −2, so the spring lands on 100
    // and never overshoots. The first test lets a value that sits on its target with speed left
    // move off it.
    bool crossed = value != target && (value - target) * (next - target) <= 0;
    if (crossed || (std::fabs(next - target) < 0.4 && std::fabs(velocity) < 8)) {
        value = target;
        velocity = 0;
    } else {
        value = next;
    }
    // A response of 0 makes omega infinite and the sums non-finite; the value then goes straight
    // to the target.
    if (!std::isfinite(value) || !std::isfinite(velocity)) {
        value = target;
        velocity = 0;
    }
}

// Absolute values keep opposite movements from cancelling: −30 and 30 add up to 60. The sum is
// exactly 0 once all three springs have landed, because landing writes a velocity of 0.
double IslandMotion::shapeSpeed() const
{
    return std::fabs(m_state.xVel) + std::fabs(m_state.wVel) + std::fabs(m_state.hVel);
}

void IslandMotion::stepShape(IslandController& c, const RectF& target, bool jump, double response, double dt)
{
    MotionState& s = m_state;
    // A jump leaves no speed, so it asks for no further layout step below. Only a jump marks the
    // shape as placed; a spring step leaves that flag as it is.
    if (jump) {
        s.animX = target.minX();
        s.animW = target.width;
        s.animH = target.height;
        s.xVel = s.wVel = s.hVel = 0;
        s.layoutReady = true;
    } else {
        springStep(s.animX, s.xVel, target.minX(), response, dt);
        springStep(s.animW, s.wVel, target.width, response, dt);
        springStep(s.animH, s.hVel, target.height, response, dt);
    }
    // The finite test comes before the floor because std::max would hand a NaN first argument on.
    // A non-finite target can still arrive here, since the spring falls back to its target.
    s.animW = std::isfinite(s.animW) ? std::max(s.animW, 40.0) : 40;
    s.animH = std::isfinite(s.animH) ? std::max(s.animH, c.notch().safeTop) : c.notch().safeTop;
    // A spring still moving needs the layout stage's next step.
    if (shapeSpeed() != 0)
        c.requests().request(Need::layout);
}

// Takes `r` as given, without the floors that stepShape applies, and asks for layout although
// nothing is left moving, because the shape itself has changed.
void IslandMotion::jumpShape(IslandController& c, const RectF& r)
{
    MotionState& s = m_state;
    s.animX = r.minX();
    s.animW = r.width;
    s.animH = r.height;
    s.xVel = s.wVel = s.hVel = 0;
    s.layoutReady = true;
    c.requests().request(Need::layout);
}

// The placed flag is left alone, so a height set before the first placement does not count as one.
void IslandMotion::jumpHeight(IslandController& c, double height)
{
    m_state.animH = height;
    m_state.hVel = 0;
    c.requests().request(Need::layout);
}

void IslandMotion::setHiddenByDisplayPolicy(IslandController& c, bool hidden)
{
    // Repeating the same value asks for no new frame.
    if (m_state.hiddenByDisplayPolicy == hidden)
        return;
    m_state.hiddenByDisplayPolicy = hidden;
    c.requests().request(Need::look);
}

void IslandMotion::noteInteraction(IslandController& c, double now)
{
    m_state.lastRuntimeInteraction = now;
    // Hiding when idle waits three seconds from the last interaction.
    c.requests().requestAt(Need::look, now + 3);
}

void IslandMotion::drawAsPreview(IslandController& c, std::optional<int> state)
{
    // Two empty optionals compare equal, and an empty one differs from state 0, so going from
    // collapsed preview back to normal drawing is a change.
    if (m_state.previewDrawState == state)
        return;
    m_state.previewDrawState = state;
    c.requests().request(Need::look);
}

void IslandMotion::aimLight(IslandController& c, double target)
{
    if (m_state.lightTarget == target)
        return;
    m_state.lightTarget = target;
    c.requests().request(Need::sessions);
}

// Each step covers `dt` × 12 of the remaining distance. At 60 frames a second that is a fifth: 0,
// 0.2, 0.36 and so on toward 1, with the snap in the 21st step. The cap at 1 makes any step of
// 1/12 s or longer land at once instead of overshooting.
void IslandMotion::easeLight(IslandController& c, double dt)
{
    MotionState& s = m_state;
    if (s.light == s.lightTarget)
        return;
    // The highlight eases toward its target and snaps when close.
    s.light += (s.lightTarget - s.light) * std::min(dt * 12, 1.0);
    if (std::fabs(s.light - s.lightTarget) < 0.01)
        s.light = s.lightTarget;
    // The request is renewed only while the light still moves, so reaching the target ends the
    // chain of frames.
    if (s.light != s.lightTarget)
        c.requests().request(Need::sessions);
}

// Reduced motion overrides the chosen speed. Closing is shorter than opening at every speed, and
// medium uses the values after the switch.
double IslandMotion::durationFactor(ExpandSpeed speed, bool opening, bool reduceMotion)
{
    if (reduceMotion)
        return opening ? 0.12 : 0.1;
    switch (speed) {
    case ExpandSpeed::verySlow:
        return opening ? 0.9 : 0.66;
    case ExpandSpeed::slow:
        return opening ? 0.7 : 0.58;
    case ExpandSpeed::medium:
        break;
    case ExpandSpeed::fast:
        return opening ? 0.3 : 0.24;
    case ExpandSpeed::veryFast:
        return opening ? 0.2 : 0.14;
    }
    return opening ? 0.52 : 0.44;
}

void IslandMotion::stepMotion(IslandController& c, double /*dt*/)
{
    const double now = c.now();
    // The callback receives the direction and the progress the motion starts from, and returns the
    // tween to use for it.
    c.open().move(now, [&](bool opening, double from) {
        IslandWidgetSnapshot& snapshot = c.widgetSnapshot();
        if (snapshot.snapshotAllowed(c))
            snapshot.fresh(c);
        // Without a window manager a window mapped later (the settings window) stays above the panel
        // and would cover the opening island: the panel goes back on top as it opens.
        if (opening && c.window() && c.window()->isVisible())
            c.window()->orderFront();
        const bool reduce = ReduceMotion::on();
        // Travel counts as at least 0.4, so a short reversal still takes a visible time.
        double travel = std::fabs((opening ? 1 : 0) - from);
        // Written as a negated test so that a NaN travel also becomes 0.4.
        if (!(travel >= 0.4))
            travel = 0.4;
        // At medium speed a full opening takes 0.52 s. Opening from 0.75 leaves a travel of 0.25,
        // which counts as 0.4 and takes 0.208 s.
        const double duration = travel * durationFactor(c.preferences().behavior().speed, opening, reduce);
        // The band shrinks together with the island.
        if (!opening)
            c.band().narrowWithIsland(c, now, duration);
        IslandPrefs::Bounce bounce = IslandPrefs::bounce(c.defaults());
        // Only an opening springs; closing, reduced motion and the other bounce settings keep the
        // plain curve set first.
        bool spring
            = opening && !reduce && (bounce == IslandPrefs::Bounce::normal || bounce == IslandPrefs::Bounce::bouncy);
        TweenMotion motion { .duration = duration, .curve = CubicBezier::openClose(), .springy = false };
        if (spring) {
            double damping = bounce == IslandPrefs::Bounce::normal ? 0.72 : 0.5;
            motion = { .duration = duration, .curve = CubicBezier::standard(), .springy = true, .damping = damping };
        }
        return motion;
    });
}

// Works out which drops are wanted, splits them out while the closed island is free to show them,
// and otherwise brings them back. Routing is updated before the band is asked for its satellites.
void IslandMotion::stepSplit(IslandController& c, double now)
{
    IslandBand& band = c.band();
    band.updateActivityRouting(c, now);

    std::vector<IslandActivityItem> wanted;
    if (band.customPlacements()) {
        // With custom placements the band decides the drops. Otherwise the only candidate is
        // music, and only while the cat is on and working, busy or focusing.
        wanted = band.satellites(c);
    } else if (c.cat().catOn()
        && (c.cat().catState() == CatState::working || c.cat().catState() == CatState::busy
            || c.cat().catState() == CatState::focusing)) {
        NowPlayingSource* music = m_sources->music();
        if (music && music->isPlaying() && music->current())
            wanted.push_back({ IslandActivityKind::music, QString() });
    }

    // Each condition alone blocks the split: a notice, an island open or about to open, a swelling
    // band, or the editor in use.
    bool maySplit = !wanted.empty() && !c.notices().notice() && !c.open().wantsOpen() && c.open().progress() <= 0.02
        && band.swell().to == 0 && !c.editor().editing() && !c.editor().dragging();
    if (maySplit) {
        // The list is stored on every step while splitting is allowed, because the retreat needs
        // it when nothing is wanted any more.
        band.setPreviousSatellites(c, wanted);
        band.splitIntoDrops(c, now);
        return;
    }
    // Only a split still aimed outward is joined; once its target is 0, the branch below waits for
    // the movement to finish.
    if (band.split().to != 0) {
        band.joinDrops(c, now);
    } else if (band.split().finished(now) && !band.previousSatellites(c).empty()) {
        // The drops stay drawn while they retract and go once joined.
        band.setPreviousSatellites(c, {});
    }
}

void IslandMotion::stepWidgets(IslandController& c, double dt)
{
    c.layout().stepWidgets(c, dt);
}

// Collects the areas that change by themselves in the open widgets. An island mostly closed gets
// an empty frame, unless it is drawn as the expanded preview or a snapshot is being rendered.
AnimationFrame IslandMotion::animationFrame(IslandController& c)
{
    if (!(m_state.previewDrawState == 2 || c.widgetSnapshot().rendering() || c.open().progress() > 0.3))
        return {};
    AnimationFrame out;
    const WidgetSet& widgets = m_sources->widgets();
    for (const auto& [kind, placement] : c.layout().result().placements) {
        IslandWidget& widget = widgets.widget(kind);
        const bool animating = widget.isAnimating(placement, c.layout().context());
        std::vector<IslandWidget::TickingText> texts;
        std::optional<PlacedCanvas> placed;
        // Only the terminals widget has ticking texts; the canvas is worked out only for a widget that asks.
        if (animating || kind == WidgetKind::terminals)
            placed = c.geometry().widgetCanvas(c, kind, 1);
        // Covers both a widget that asked for no canvas and one that has none.
        if (!placed)
            continue;
        if (animating) {
            // The widget answers in its own coordinates; the canvas maps them to the island, and
            // the negative inset grows each area by 2 on every side.
            for (const RectF& local : widget.animatedRects(placement, placed->size, c.layout().context()))
                out.rects.push_back(placed->canvas.rect(local).insetBy(-2, -2));
        }
        for (const IslandWidget::TickingText& text : widget.tickingTexts(placement, placed->size, c.layout().context()))
            out.texts.push_back({ placed->canvas.rect(text.rect).insetBy(-2, -2), text.text });
    }
    if (!out.rects.empty()) {
        // Fifteen frames a second: at 2.5 s the frame is 37, and 38 begins at about 2.533 s.
        // Ticking texts alone set no frame number and ask for no wake-up here.
        out.frame = int(std::floor(c.now() * 15));
        // The animated widgets' next frame, at the first time that reads as it.
        c.requests().requestAt(Need::widgets, PaintKeyHasher::nextStep(c.now(), 15));
    }
    return out;
}

// A track of 300 s at 100 s gives 100 × 240 / 300 = 80. Positions before the start or past the end
// are held to 0 and 240.
int IslandMotion::dropProgressStep(IslandController& c)
{
    if (c.band().split().to != 1)
        return -1;
    std::vector<IslandActivityItem> drops = c.band().previousSatellites(c);
    bool musicDrop = std::any_of(drops.begin(), drops.end(),
        [](const IslandActivityItem& item) { return item.kind == IslandActivityKind::music; });
    if (!musicDrop)
        return -1;
    NowPlayingSource* music = m_sources->music();
    std::optional<MusicChoice> current = music ? music->current() : std::nullopt;
    if (!current || !current->info)
        return -1;
    // Now-playing records count in system uptime, so island time must not be passed here.
    std::optional<double> elapsed = current->info->elapsed(m_sources->systemUptime());
    double duration = current->info->duration;
    // The negated test rejects a zero, negative or NaN duration. Without these checks a NaN could
    // pass the clamp and reach the conversion to int, which is undefined for it.
    if (!elapsed || !std::isfinite(*elapsed) || !(duration > 0) || !std::isfinite(duration))
        return -1;
    // Multiplied first, so a whole second of a 240 s track is a whole step, not one just below.
    return int(std::clamp(*elapsed * 240 / duration, 0.0, 240.0));
}
