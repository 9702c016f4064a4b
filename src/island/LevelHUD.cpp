/*
 * Keeps the level display's state and draws it. A system change comes in through present, a
 * pointer drag through beginDrag, scrub and endDrag; they set the level, aim the tweens and load
 * or release the overflow spring. The tweens are worked out from `now` when read, but the spring
 * advances only in step, which also starts the fade once `until` has passed. While `dragging` is
 * set present is ignored, so the pointer alone owns the level, and scrub does nothing without an
 * earlier beginDrag. All calls must use the same clock.
 */
#include "island/LevelHUD.h"

#include "foundation/DrawOpacity.h"
#include "foundation/ImageDrawing.h"
#include "foundation/Palette.h"
#include "foundation/SystemFont.h"
#include "foundation/TextMeasure.h"
#include "foundation/ReduceMotion.h"
#include "platform/Surface.h"
#include "platform/ViewPath.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double maxSpringStep = 0.032;
// With unit mass, critical friction would be 2·√220 ≈ 29.7; at 14 the spring overshoots, so a
// released stretch can briefly go below zero.
constexpr double stiffness = 220;
constexpr double friction = 14;
constexpr double restDistance = 0.08;
constexpr double restSpeed = 0.8;
// The stretch approaches this many points however far the pointer goes.
constexpr double maxStretch = 28;

double clamp01(double v)
{
    // std::clamp hands a NaN back unchanged, so the finite test comes first; infinities give 0 as
    // well, +∞ included.
    return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
}

bool isNumber(double v)
{
    return std::isfinite(v);
}

// Moves a tween along the standard curve, keeping its damping.
void moveTo(Tween& tween, double to, double seconds, double now)
{
    tween.retarget(to, now, TweenMotion { seconds, CubicBezier::standard(), false, std::nullopt });
}

bool reduced()
{
    return ReduceMotion::on();
}

}

void OverflowSpring::step(double dt)
{
    // A value passing through the target at speed is not at rest and keeps moving.
    if (value == target && atRest()) {
        velocity = 0;
        return;
    }
    const double h = isNumber(dt) ? std::clamp(dt, 0.0, maxSpringStep) : 0.0;
    // The updated velocity moves the value, which keeps this stiff spring stable at the capped
    // step. From 8.7 at rest with target 0 and dt 0.016, velocity becomes −30.6 and the value
    // about 8.2.
    velocity += h * (-stiffness * (value - target) - friction * velocity);
    value += h * velocity;
    // Snapping exactly onto the target is what lets LevelHUD::step compare the value with 0.
    if (!isNumber(value) || !isNumber(velocity) || atRest()) {
        value = target;
        velocity = 0;
    }
}

bool OverflowSpring::atRest() const
{
    return std::abs(value - target) < restDistance && std::abs(velocity) < restSpeed;
}

// Mute counts for volume alone, and the upper bounds are exclusive: 0.33 already shows two waves
// and 0.66 three.
const char* LevelHUD::symbolName() const
{
    if (kind == LevelKind::brightness)
        return target <= 0.001 ? "sun.min.fill" : "sun.max.fill";
    if (muted || target <= 0.001)
        return "speaker.slash.fill";
    if (target < 0.33)
        return "speaker.wave.1.fill";
    if (target < 0.66)
        return "speaker.wave.2.fill";
    return "speaker.wave.3.fill";
}

const char* LevelHUD::leftSymbol() const
{
    if (kind == LevelKind::brightness)
        return "sun.min.fill";
    return muted || target <= 0.001 ? "speaker.slash.fill" : "speaker.wave.1.fill";
}

const char* LevelHUD::rightSymbol() const
{
    return kind == LevelKind::brightness ? "sun.max.fill" : "speaker.wave.3.fill";
}

int LevelHUD::displayValue() const
{
    if (muted && kind == LevelKind::volume)
        return 0;
    return int(std::round(clamp01(target) * 100));
}

void LevelHUD::present(LevelKind newKind, double value, bool newMuted, double previous, double now)
{
    if (!isNumber(value) || dragging || !isNumber(now))
        return;
    const double p = presence.value(now);
    const double v = clamp01(value);
    // Must be read before presence is retargeted below. A display that has only begun to fade in
    // has `to` at 1, so it does not count as hidden.
    const bool hidden = p < 0.05 && presence.to < 0.05;
    // Arriving at an end counts, staying there does not: 0.94 to 1 kicks the spring, 1 to 1 does
    // not. A NaN `previous` fails both tests.
    const bool reachedEnd = (v <= 0.001 && previous > 0.001) || (v >= 0.999 && previous < 0.999);
    const bool rm = reduced();

    kind = newKind;
    target = v;
    muted = newMuted && newKind == LevelKind::volume;
    // A hidden display starts its fill at the previous level, so the change shows as movement; a
    // visible one carries on from its current fill.
    if (hidden)
        fill = Tween::resting(clamp01(isNumber(previous) ? previous : v));
    moveTo(presence, 1, rm ? 0.1 : 0.18, now);
    // Muting empties the fill while `target` keeps the real level.
    moveTo(fill, muted ? 0 : v, rm ? 0.08 : 0.14, now);
    moveTo(heat, 0, 0.18, now);
    until = now + shownFor;
    if (reachedEnd && !rm) {
        region = v > 0.001 ? 1 : -1;
        overflow = OverflowSpring { bounce, 0, 0 };
    }
}

void LevelHUD::beginDrag(LevelKind newKind, double value, bool newMuted, double now)
{
    if (!isNumber(now))
        return;
    kind = newKind;
    target = clamp01(value);
    // Mute outlasts the start of a drag only at level 0; grabbed at 0.4, the track shows its true
    // fill at once.
    muted = newKind == LevelKind::volume && newMuted && target <= 0.001;
    dragging = true;
    overflow = {};
    region = 0;
    fill = Tween::resting(muted ? 0 : target);
    moveTo(presence, 1, reduced() ? 0.1 : 0.18, now);
    moveTo(heat, 1, 0.12, now);
    until = now + dragHold;
}

void LevelHUD::scrub(double raw, double trackWidth, double now)
{
    if (!dragging || !(trackWidth > 1) || !isNumber(raw) || !isNumber(trackWidth) || !isNumber(now))
        return;
    target = clamp01(raw);
    muted = false;
    fill = Tween::resting(target);
    double beyond = 0;
    if (!reduced() && raw < 0) {
        region = -1;
        beyond = -raw * trackWidth;
    } else if (!reduced() && raw > 1) {
        region = 1;
        beyond = (raw - 1) * trackWidth;
    } else {
        region = 0;
    }
    // Starts at half the overshoot and levels off: 20 points beyond the end give 28·tanh(20/56) ≈
    // 9.6.
    const double stretch = region == 0 ? 0 : maxStretch * std::tanh(beyond / (2 * maxStretch));
    // Value and target are equal, so step holds the stretch still until endDrag sets the target to
    // 0.
    overflow = OverflowSpring { stretch, 0, stretch };
    until = now + dragHold;
}

void LevelHUD::endDrag(double now)
{
    if (!isNumber(now))
        return;
    dragging = false;
    overflow.target = 0;
    moveTo(heat, 0, 0.2, now);
    until = now + shownFor;
}

void LevelHUD::step(double now, double dt)
{
    if (!isNumber(now))
        return;
    if (reduced()) {
        if (overflow.value != 0)
            overflow = {};
    } else {
        overflow.step(dt);
    }
    // A stretch held by the pointer is at rest too, but its value is not 0, so it keeps its
    // region.
    if (overflow.atRest() && overflow.value == 0)
        region = 0;
    // `dragging` holds the display up whatever `until` says, and the test on presence.to keeps a
    // fade under way from being restarted each frame.
    if (!dragging && presence.to > 0 && now >= until)
        moveTo(presence, 0, reduced() ? 0.12 : 0.22, now);
}

void LevelHUD::hide()
{
    // Fill and heat can stay as they are: the next present or beginDrag sets both.
    presence = Tween::resting(0);
    until = 0;
    overflow = {};
    region = 0;
    dragging = false;
}

void LevelHUD::beginDismiss(double now)
{
    if (!isNumber(now))
        return;
    dragging = false;
    until = now;
    overflow.target = 0;
    moveTo(presence, 0, reduced() ? 0.12 : 0.22, now);
}

RectF levelTrackFrame(const RectF& frame, double heat)
{
    // Taking off half the thickness keeps the centre line fixed as the track thickens: heat 0.5
    // gives 8 points, from 6 below the capsule's middle to 2 above it.
    const double t = 6 + 4 * (std::isfinite(heat) ? std::clamp(heat, 0.0, 1.0) : 0.0);
    return { frame.minX() + 40, frame.midY() - t / 2 - 2, std::max(0.0, frame.width - 80), t };
}

void drawLevelHUD(Surface& surface, const LevelHUD& hud, const RectF& frame, double now, bool reduceMotion)
{
    const double p = hud.presence.value(now);
    if (!(p > 0.01) || !std::isfinite(p) || frame.isEmpty())
        return;
    // Grows out of the middle of the capsule's top edge, next to the island.
    const double s = reduceMotion ? 1 : 0.92 + 0.08 * std::min(p, 1.0);
    const PointF anchor { frame.midX(), frame.maxY() };
    // Maps a settled rect to its place at scale s about the anchor, so the parts grow as one
    // piece; p = 0.5 gives s = 0.96.
    auto scaled = [&](const RectF& r) {
        return RectF { anchor.x + (r.x - anchor.x) * s, anchor.y + (r.y - anchor.y) * s, r.width * s, r.height * s };
    };
    const RectF capsule = scaled(frame);
    const double radius = frame.height / 2 * s;

    surface.save();
    surface.setShadow(Shadow { blackAt(0.45 * p), 12, { 0, -3 } });
    // While it grows the shadow is the settled capsule's, grown with it: one blur serves the whole fade.
    surface.fillGrowingPath(roundedRectPath(capsule, radius), scaledAlpha(Ink::island(), p),
        roundedRectPath(frame, frame.height / 2), s, anchor);
    // Cleared here, or the rim, icons, track and text would cast the shadow too.
    surface.setShadow(std::nullopt);
    surface.strokePath(roundedRectPath(capsule.insetBy(0.5 * s, 0.5 * s), radius), Stroke { whiteAt(0.14 * p), 1 });

    const double v = std::isfinite(hud.overflow.value) ? hud.overflow.value : 0;
    // Growth stops at about 12 %, reached at a stretch of 9.8. A stretch of 8.7 draws a 17.7-point
    // icon, moved 3 points outward.
    const double k = 1 + 0.35 * std::min(v / 28, 0.35);
    const double a = 0.92 * p;
    if (a > DrawCutoff::image) {
        auto icon = [&](const char* name, double centreX, bool stretched) {
            const double side = 16 * (stretched ? k : 1);
            const double offset = stretched ? (hud.region < 0 ? -0.35 * v : 0.35 * v) : 0;
            const RectF box = scaled({ centreX + offset - side / 2, frame.midY() - 2 - side / 2, side, side });
            if (box.width > 2)
                drawSymbol(surface, QString::fromLatin1(name), box, Qt::white, a, FontWeight::semibold);
        };
        icon(hud.leftSymbol(), frame.minX() + 22, hud.region == -1);
        icon(hud.rightSymbol(), frame.maxX() - 22, hud.region == 1);
    }

    const RectF track = levelTrackFrame(frame, hud.heat.value(now));
    double sx = 1, sy = 1;
    if (!reduceMotion) {
        // The width comes out as track width + v, while the thickness loses at most a fifth: v =
        // 14 takes 10 % off.
        sx = track.width < 1 ? 1 : 1 + v / track.width;
        sy = v / 28 >= 1 ? 0.8 : 1 - 0.2 * v / 28;
    }
    const double W = track.width * sx, H = track.height * sy;
    // The end opposite the stretch stays pinned, so the added width shows only on the pulled side.
    const double left = hud.region == -1 ? track.maxX() - W : hud.region == 1 ? track.minX() : track.midX() - W / 2;
    const RectF bar = scaled({ left, track.midY() - H / 2, W, H });
    surface.fillPath(roundedRectPath(bar, bar.height / 2), whiteAt(0.22 * p));
    const double f = std::isfinite(hud.fill.value(now)) ? std::clamp(hud.fill.value(now), 0.0, 1.0) : 0.0;
    const double fw = W * f;
    if (fw > 0.4) {
        const RectF lit = scaled({ left, track.midY() - H / 2, std::min(fw, W), H });
        surface.fillPath(roundedRectPath(lit, lit.height / 2), whiteAt(0.96 * p));
    }

    static const QFont percentFont = systemFont(11, FontWeight::medium);
    const QString percent = QString::number(hud.displayValue());
    const SizeF measured = measureText(percent, percentFont);
    // Centred over the end of the fill but kept half a thickness inside the track: with W 200 and
    // H 6, between 3 and 197. The place follows the animated fill, while the number already shows
    // the final level.
    const double centreX = left + std::max(H / 2, std::min(fw, W - H / 2));
    const double trackTop = track.midY() + H / 2;
    const RectF textBox = scaled({ centreX - measured.width / 2, trackTop + 14 - measured.height, measured.width,
        measured.height });
    const QFont font = s == 1 ? percentFont : scaledFont(percentFont, percentFont.pointSizeF() * s);
    surface.drawText(percent, font, whiteAt(0.78 * p), textBox.origin());
    surface.restore();
}

QString levelGeometryLine(const LevelHUD& hud, const RectF& frame, const RectF& window, double screenTop, double now)
{
    const double presence = hud.presence.value(now);
    // Reports on as soon as the display is asked to show, before it has faded in.
    const bool on = presence > 0.02 || hud.presence.to > 0.02;
    // The rect's y is turned to run down from the screen's top: screenTop 1000, window bottom 900
    // and frame top 60 give 40.
    return QString::asprintf(
        "level=kind:%s,on:%d,target:%.3f,fill:%.3f,presence:%.3f,mute:%d,icon:%s,rect:%.1f,%.1f,%.1f,%.1f,window:%.1f",
        hud.kind == LevelKind::volume ? "volume" : "brightness", on ? 1 : 0, hud.target, hud.fill.value(now), presence,
        hud.muted ? 1 : 0, hud.symbolName(), frame.minX() + window.minX(), screenTop - (frame.maxY() + window.minY()),
        frame.width, levelHUDHeight, window.height);
}
