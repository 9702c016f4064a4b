// The volume and brightness display under the island: the primary island's system changes, every
// island's step, poll and drawing, the press and drag that set the level, and the window's growth.

#include "foundation/ReduceMotion.h"
#include "island/FrameRequests.h"
#include "island/IslandBand.h"
#include "island/IslandController.h"
#include "island/IslandGeometry.h"
#include "island/IslandPanel.h"
#include "island/IslandPreferences.h"
#include "island/LevelHUD.h"
#include "island/SessionAreaPort.h"
#include "island/SystemLevels.h"

#include <algorithm>
#include <cmath>

namespace {

QString kindName(LevelKind kind)
{
    return kind == LevelKind::brightness ? QStringLiteral("brightness") : QStringLiteral("volume");
}

} // namespace

// ---- Neighbours ----

void IslandBandSources::presentLevel(IslandController& c, LevelKind kind, double value, bool muted, double previous, double now)
{
    c.band().showLevel(c, kind, value, muted, previous, now);
}

SystemLevels* IslandBandSources::systemLevels(IslandController& c)
{
    return c.levels();
}

// Grows the window so the display fits beneath the island. It never shrinks it, and it leaves the
// height alone in the layout editor, until that editor's transition has fallen below 0.01, and
// when the display needs no room.
void IslandBandSources::accommodateLevelHUD(IslandController& c)
{
    const double now = c.now();
    if (c.editor().editing() || c.editor().editT().value(now) >= 0.01 || !c.band().levelNeedsRoom(c))
        return;
    const double screen = c.notch().frame.height;
    // The smaller of the two limits wins: on a 900-point screen with a ratio of 0.8, that is
    // min(720, 836) = 720.
    const double cap = std::min(std::floor(screen * c.preferences().behavior().maxHeightRatio), std::floor(screen - 64));
    double base = cap;
    // An approval card raises the base height: a cap of 400 becomes 470 and a cap of 720 becomes
    // 750, neither going past the screen. The two branches meet at 440, so the height does not
    // jump there.
    if (c.sessionArea().approvalCard())
        base = cap <= 440 ? std::min(470.0, screen) : std::min(cap + 30, screen);
    const std::optional<SizeF> detailPage = c.inspect().sessions().detailPage();
    // The detail page counts only while it is active and has a known size; otherwise its 0 drops
    // out of the maximum below.
    const double page = detailPageActive(c) && detailPage ? detailPage->height : 0;
    // The least height that holds the display is the island's current height plus 68, so an island
    // 32 high needs 100.
    const double floor = c.geometry().currentIsland(c).height + 8 + 52 + 8;
    const double need = std::min(std::max({ floor, base, page }), screen);
    // The half-point margin keeps rounding differences from resizing the window on every step.
    if (std::isfinite(need) && need > IslandGeometry::panelSize(c).height + 0.5)
        c.geometry().setWindowHeight(c, need);
}

// ---- State ----

bool IslandBand::levelNeedsRoom(const IslandController& c) const
{
    // Looks at where the presence is heading as well as where it is, so room is made as soon as a
    // show begins, before anything is visible, and is kept until the fade has passed 0.02.
    const LevelHUD& hud = m_state.levelHUD;
    return hud.dragging || hud.presence.to > 0.02 || hud.presence.value(c.now()) > 0.02;
}

bool IslandBand::levelBusy(IslandController& c)
{
    // Outlasts levelShown while the stretch is still springing back, so the steps go on until the
    // overflow rests.
    return levelShown(c) || !m_state.levelHUD.overflow.atRest();
}

bool IslandBand::levelShown(IslandController& c)
{
    const LevelHUD& hud = m_state.levelHUD;
    return hud.dragging || hud.presence.value(c.now()) > 0.02;
}

bool IslandBand::levelDragging(IslandController& c)
{
    return m_state.levelHUD.dragging;
}

RectF IslandBand::levelFrame(IslandController& c)
{
    return IslandGeometry::levelHUDFrame(c, c.geometry().currentIsland(c));
}

bool IslandBand::levelHit(IslandController& c, PointF point)
{
    if (!levelNeedsRoom(c) || !std::isfinite(point.x) || !std::isfinite(point.y))
        return false;
    // The frame is widened by 4 points on each side, so a press just outside the display still
    // takes hold of it.
    const RectF f = levelFrame(c);
    return RectF { f.minX() - 4, f.minY() - 4, f.width + 8, f.height + 8 }.contains(point);
}

// ---- Changes and steps ----

void IslandBand::keepLevel(IslandController& c)
{
    // Every change to the display ends here. It asks for the level stage now, for as long as the
    // presence, fill or heat still moves, and once more at the time the display is due to leave,
    // so a still display needs no frames in between. Changing the state without this call could
    // leave it undrawn or never faded.
    FrameRequests& requests = c.requests();
    requests.request(Need::level);
    requests.keepWhile(Need::level, m_state.levelHUD.presence);
    requests.keepWhile(Need::level, m_state.levelHUD.fill);
    requests.keepWhile(Need::level, m_state.levelHUD.heat);
    if (m_state.levelHUD.presence.to > 0 && m_state.levelHUD.until > c.now())
        requests.requestAt(Need::level, m_state.levelHUD.until);
}

void IslandBand::showLevel(IslandController& c, LevelKind kind, double value, bool muted, double previous, double now)
{
    m_state.levelHUD.present(kind, value, muted, previous, now);
    keepLevel(c);
}

void IslandBand::beginLevelDrag(IslandController& c, LevelKind kind, double value, bool muted, double now)
{
    m_state.levelHUD.beginDrag(kind, value, muted, now);
    keepLevel(c);
}

void IslandBand::scrubLevelTo(IslandController& c, double raw, double trackWidth, double now)
{
    m_state.levelHUD.scrub(raw, trackWidth, now);
    keepLevel(c);
}

void IslandBand::endLevelDrag(IslandController& c, double now)
{
    m_state.levelHUD.endDrag(now);
    keepLevel(c);
}

void IslandBand::hideLevel(IslandController& c)
{
    m_state.levelHUD.hide();
    keepLevel(c);
}

void IslandBand::dismissLevel(IslandController& c, double now)
{
    m_state.levelHUD.beginDismiss(now);
    keepLevel(c);
}

void IslandBand::noteSystemLevel(IslandController& c, const LevelChange& change)
{
    LevelHUD& hud = m_state.levelHUD;
    // While the user drags, the pointer owns the level. A reading taken now, perhaps an echo of
    // levelScrub's own writes, would otherwise replace the value under the pointer.
    if (hud.dragging)
        return;
    hud.present(change.kind, change.value, change.muted, change.previous, c.now());
    keepLevel(c);
    c.logInput(QStringLiteral("level %1 %2 mute=%3")
                   .arg(kindName(change.kind), QString::asprintf("%.2f", double(change.value)))
                   .arg(change.muted ? 1 : 0));
    // Comes after present, because the room check reads the presence that present has just set.
    m_sources->accommodateLevelHUD(c);
}

void IslandBand::stepLevelHUD(IslandController& c, double dt)
{
    // The brightness read is a reading of the system, as the battery's is: its time asks the readings
    // stage. A change it finds asks the display's own stage (noteSystemLevel); a display that has faded
    // asks for nothing.
    if (SystemLevels* levels = m_sources->systemLevels(c)) {
        const double now = c.now();
        // While the display shows, a held key's steps are followed thirty times a second; between displays
        // the island's brightness timer reads it, and no frame is asked for that.
        if (levelBusy(c)) {
            if (m_state.brightnessPoll.due(now)) {
                levels->pollBrightness();
                m_state.brightnessPoll.ran(now);
            }
            // Asked after ran, so the time is that of the next poll and not the one just done.
            c.requests().requestAt(Need::readings, m_state.brightnessPoll.dueFrom());
        }
    }
    // Runs even without system levels, so a display already up still fades and settles.
    m_state.levelHUD.step(c.now(), dt);
    // While it shows, the step holds it, fades it out at its time and springs its stretch back.
    if (levelBusy(c))
        keepLevel(c);
    m_sources->accommodateLevelHUD(c);
}

// ---- Pressing and dragging ----

bool IslandBand::levelMouseDown(IslandController& c, PointF point)
{
    if (!levelHit(c, point))
        return false;
    LevelHUD& hud = m_state.levelHUD;
    SystemLevels* levels = m_sources->systemLevels(c);
    // The drag starts from a fresh system reading where there is one; the display's last target,
    // and for volume its last mute state, stand in when the reading fails.
    double value = hud.target;
    bool muted = false;
    if (hud.kind == LevelKind::brightness) {
        if (std::optional<float> brightness = levels ? levels->currentBrightness() : std::nullopt)
            value = *brightness;
    } else if (std::optional<SystemLevels::VolumeReading> volume = levels ? levels->currentVolume() : std::nullopt) {
        value = volume->value;
        muted = volume->muted;
    } else {
        muted = hud.muted;
    }
    hud.beginDrag(hud.kind, value, muted, c.now());
    keepLevel(c);
    // The press itself moves the level to the pointer, without waiting for a drag. The drag has to
    // begin first, since this call scrubs the state that beginDrag sets up.
    levelScrub(c, point.x);
    m_sources->accommodateLevelHUD(c);
    c.logInput(QStringLiteral("level scrub begin ") + kindName(hud.kind));
    return true;
}

void IslandBand::levelScrub(IslandController& c, double x)
{
    LevelHUD& hud = m_state.levelHUD;
    const double now = c.now();
    // The track's frame depends on the heat, which is animated, so it is worked out again for
    // every pointer position.
    const RectF track = levelTrackFrame(levelFrame(c), hud.heat.value(now));
    // Written as a negation so that a NaN width is turned away along with one too narrow to divide
    // by.
    if (!(track.width > 1) || !std::isfinite(x))
        return;
    // The position becomes a fraction of the track: with the track starting at 100 and 200 wide, x
    // = 150 gives 0.25 and x = 320 gives 1.1. Values outside 0 to 1 are passed on as they are,
    // with the width.
    hud.scrub((x - track.minX()) / track.width, track.width, now);
    keepLevel(c);
    SystemLevels* levels = m_sources->systemLevels(c);
    if (!levels)
        return;
    // The system gets the display's target after the scrub, not the raw fraction. Without system
    // levels the display still follows the pointer and nothing is written.
    if (hud.kind == LevelKind::brightness)
        levels->writeBrightness(float(hud.target));
    else
        levels->writeVolume(float(hud.target));
}

void IslandBand::levelMouseUp(IslandController& c, double x)
{
    LevelHUD& hud = m_state.levelHUD;
    if (!hud.dragging)
        return;
    // The release point is applied before the drag ends, so the final level matches where the
    // pointer let go. An x that is not finite skips the scrub, but the drag still ends.
    levelScrub(c, x);
    hud.endDrag(c.now());
    keepLevel(c);
    c.logInput(QStringLiteral("level scrub end ") + kindName(hud.kind) + QLatin1Char(' ')
        + QString::asprintf("%.2f", hud.target));
    m_sources->accommodateLevelHUD(c);
}

QString IslandBand::levelGeometryLine(IslandController& c) const
{
    // The report's screen is y-up; the panel's geometry is Qt's, y down from the screen's top.
    const RectF screen = c.notch().frame;
    const double top = screen.height;
    RectF window { 0, 0, 0, 0 };
    if (c.window()) {
        const QRect g = c.window()->geometry();
        // Flips y to measure from the screen's bottom to the window's lower edge: on a screen 1000
        // high, a window 120 high at the very top gets 1000 - 0 - 120 = 880. With no window the
        // rectangle stays all zeros.
        window = { double(g.x()), top - (double(g.y()) - screen.y) - double(g.height()), double(g.width()),
            double(g.height()) };
    }
    // The leading :: reaches the free function; the bare name would find this method instead.
    return ::levelGeometryLine(m_state.levelHUD, levelFrame(c), window, top, c.now());
}
