/*
 * Checks the volume and brightness display first as a plain model and then as drawn output. The
 * model tests pass every time in as an argument, so a present, a drag or a step can be placed at
 * an exact second without a running clock. A present or a drag sets the level, the fill, the
 * overflow spring and the hide time, and later steps settle the spring and start the fade. The
 * drawing tests skip that path: they set the level and resting tweens directly, then read recorded
 * calls, rendered pixels or the geometry text.
 */
#include "foundation/ReduceMotion.h"
#include "foundation/SystemFont.h"
#include "foundation/TextMeasure.h"
#include "island/LevelHUD.h"
#include "platform/QPainterSurface.h"
#include "platform/RecordingSurface.h"
#include "support/ViewImage.h"

#include <QPainter>

#include <gtest/gtest.h>
#include <cmath>
#include <type_traits>

namespace {

// Reduce Motion forced for one test, and put back afterwards.
class ReduceMotionScope {
public:
    explicit ReduceMotionScope(bool on)
        : m_before(ReduceMotion::forced())
    {
        // The member initialiser has already saved the earlier state by now; saving it after this
        // call would keep the test's own value.
        ReduceMotion::setForced(on);
    }
    ~ReduceMotionScope() { ReduceMotion::setForced(m_before); }

private:
    // Optional, so that a state with nothing forced can be put back as well as a forced on or off.
    std::optional<bool> m_before;
};

// Fails the build if the spring gains a member that needs its own copying, such as a string or an
// owning pointer.
static_assert(std::is_trivially_copyable_v<OverflowSpring>);

TEST(LevelHUDModel, ChangesShowBounceAndFill)
{
    // Forced off, because with Reduce Motion on the bounce expected in the first and third rows
    // does not happen.
    ReduceMotionScope motion(false);
    struct Row {
        const char* name;
        double previous, value;
        int region;
        double overflow;
    };
    const Row rows[] = {
        { "reaching the top bounces the high end", 0.94, 1.0, 1, LevelHUD::bounce },
        { "already at the top does not", 1.0, 1.0, 0, 0 },
        { "reaching the bottom bounces the low end", 0.2, 0.0, -1, LevelHUD::bounce },
        { "a middle change does not", 0.2, 0.5, 0, 0 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LevelHUD hud;
        // The arguments are the kind, the new level, muted, the previous level and the time. A
        // bounce needs a change that arrives at an end, so 0.94 to 1.0 bounces while 1.0 to 1.0
        // does not.
        hud.present(LevelKind::volume, row.value, false, row.previous, 10);
        EXPECT_EQ(hud.region, row.region);
        EXPECT_DOUBLE_EQ(hud.overflow.value, row.overflow);
        EXPECT_EQ(hud.until, 10 + 1.05);
        EXPECT_EQ(hud.presence.to, 1);
        EXPECT_NEAR(hud.fill.value(10), row.previous, 1e-9) << "hidden: the fill starts at the old level";
        EXPECT_NEAR(hud.fill.value(20), row.value, 1e-9);
    }

    // Muted: the slashed speaker, 0 % and an empty fill, while the target keeps the volume.
    LevelHUD hud;
    hud.present(LevelKind::volume, 0.6, true, 0.6, 10);
    EXPECT_STREQ(hud.symbolName(), "speaker.slash.fill");
    EXPECT_STREQ(hud.leftSymbol(), "speaker.slash.fill");
    EXPECT_EQ(hud.displayValue(), 0);
    EXPECT_EQ(hud.fill.to, 0);
    EXPECT_EQ(hud.target, 0.6);

    // A brightness change over the visible volume animates the fill from the volume's.
    hud = LevelHUD();
    hud.present(LevelKind::volume, 0.8, false, 0.7, 10);
    // At 11 the volume display is still up, as it stays until 11.05, and its own fill has reached
    // 0.8. The previous brightness of 0.35 is therefore not used as the starting point.
    hud.present(LevelKind::brightness, 0.3, true, 0.35, 11);
    EXPECT_FALSE(hud.muted) << "never for brightness";
    EXPECT_STREQ(hud.symbolName(), "sun.max.fill");
    EXPECT_NEAR(hud.fill.from, 0.8, 1e-9) << "from the volume's fill";
    EXPECT_GT(hud.fill.value(11), 0.7);
    EXPECT_NEAR(hud.fill.value(11.14), 0.3, 1e-9);
    EXPECT_EQ(hud.fill.duration, 0.14);

    // Ignored while dragging, and for values that are no numbers.
    hud.beginDrag(LevelKind::volume, 0.5, false, 12);
    // A full copy, so the comparison below catches a change in any field that equality covers.
    const LevelHUD held = hud;
    hud.present(LevelKind::brightness, 0.9, false, 0.5, 12.5);
    hud.present(LevelKind::volume, NAN, false, 0.5, 12.5);
    EXPECT_EQ(hud, held);
}

TEST(LevelHUDModel, ScrubStretchesBeyondTheEnds)
{
    ReduceMotionScope motion(false);
    LevelHUD hud;
    hud.beginDrag(LevelKind::volume, 0.5, false, 1);
    // A drag holds the display for 60 s from its start, 1 + 60, instead of the 1.05 s of a plain
    // change.
    EXPECT_EQ(hud.until, 61);
    EXPECT_EQ(hud.heat.to, 1);
    // The first argument is the position as a fraction of the track and the second the track's
    // width, so this is 100 points below the low end. The target stops at 0 and the excess goes
    // into the stretch.
    hud.scrub(-100.0 / 100, 100, 2);
    EXPECT_EQ(hud.target, 0);
    EXPECT_EQ(hud.region, -1);
    // The stretch is positive at both ends; the region tells the side. It grows ever more slowly:
    // 10 points beyond give 4.95, but 100 points give only 26.47.
    EXPECT_NEAR(hud.overflow.value, 26.47, 0.01);
    hud.scrub(1 + 10.0 / 100, 100, 2);
    EXPECT_EQ(hud.region, 1);
    EXPECT_NEAR(hud.overflow.value, 4.95, 0.01);
    EXPECT_EQ(hud.overflow.target, hud.overflow.value) << "held still";
    // The target stays at the 1 left by the scrub to 1.1, which was limited to the top.
    hud.scrub(0.4, 1, 2);
    EXPECT_EQ(hud.target, 1) << "a track of 1 point takes no scrub";
    hud.scrub(0.4, 100, 2);
    EXPECT_EQ(hud.region, 0);
    EXPECT_EQ(hud.overflow, OverflowSpring());

    hud.scrub(1.5, 100, 3);
    hud.endDrag(3);
    EXPECT_FALSE(hud.dragging);
    EXPECT_EQ(hud.overflow.target, 0);
    EXPECT_EQ(hud.until, 3 + 1.05);
    // A 0.1 s frame moves the spring by 0.032 s only.
    OverflowSpring spring = hud.overflow;
    const double v0 = spring.value;
    spring.step(0.1);
    // The velocity is updated first and the value then moves by the new velocity. Starting at rest
    // from 10, the velocity becomes 0.032 × −2200 = −70.4 and the value about 7.75.
    EXPECT_NEAR(spring.velocity, 0.032 * (-220 * v0), 1e-9);
    EXPECT_NEAR(spring.value, v0 + 0.032 * spring.velocity, 1e-9);
    double now = 3;
    // The count ends the loop after 10 simulated seconds if the spring never comes to rest, so a
    // failure shows in the checks below instead of hanging.
    for (int i = 0; i < 600 && hud.region != 0; ++i)
        hud.step(now += 1.0 / 60, 1.0 / 60);
    EXPECT_EQ(hud.region, 0) << "back at rest";
    EXPECT_EQ(hud.overflow.value, 0);
    // The drag ended at 3, so the display is due to go at 4.05 and 5 is past that.
    hud.step(5, 1.0 / 60);
    EXPECT_EQ(hud.presence.to, 0) << "fading after 1.05 s";
    EXPECT_EQ(hud.presence.duration, 0.22);
}

TEST(LevelHUDModel, ReduceMotionHasNoBounceOrStretch)
{
    ReduceMotionScope motion(true);
    LevelHUD hud;
    hud.present(LevelKind::volume, 1.0, false, 0.94, 1);
    EXPECT_EQ(hud.region, 0);
    EXPECT_EQ(hud.presence.duration, 0.1);
    hud.beginDrag(LevelKind::volume, 0.5, false, 2);
    hud.scrub(-1, 100, 2);
    EXPECT_EQ(hud.overflow, OverflowSpring());
    hud.endDrag(2);
    // The drag ended at 2, so the hide time is 3.05 and this step starts the shorter fade.
    hud.step(4, 0.016);
    EXPECT_EQ(hud.presence.duration, 0.12);
}

TEST(LevelHUDModel, PercentRoundsHalvesAwayFromZero)
{
    LevelHUD hud;
    // 0.125 is 12.5 % and tells the rounding modes apart: halves to even would give 12. The last
    // two pairs lie outside 0 to 1 and are limited to 100 and 0.
    for (auto [target, want] : { std::pair { 0.005, 1 }, std::pair { 0.125, 13 }, std::pair { 0.994, 99 },
             std::pair { 1.7, 100 }, std::pair { -0.2, 0 } }) {
        hud.target = target;
        EXPECT_EQ(hud.displayValue(), want) << target;
    }
    hud.kind = LevelKind::brightness;
    hud.target = 0;
    EXPECT_STREQ(hud.symbolName(), "sun.min.fill");
    EXPECT_STREQ(hud.rightSymbol(), "sun.max.fill");
}

TEST(LevelHUDModel, BadNumbersChangeNothingOrSettle)
{
    LevelHUD hud;
    // One bad level and one bad time, each with its other arguments valid. Either one has to leave
    // the display equal to a new one.
    hud.present(LevelKind::volume, INFINITY, false, 0, 1);
    hud.present(LevelKind::volume, 0.5, false, 0.5, NAN);
    EXPECT_EQ(hud, LevelHUD());
    hud.beginDrag(LevelKind::volume, NAN, false, 1);
    EXPECT_EQ(hud.target, 0);
    hud.scrub(NAN, 100, 1);
    hud.scrub(0.5, INFINITY, 1);
    EXPECT_EQ(hud.target, 0);
    // A stretched spring gives the bad frame times something to spoil; a spring at rest could stay
    // at 0 whatever the step.
    hud.overflow = { 10, 0, 0 };
    hud.step(2, NAN);
    hud.step(2, -1);
    hud.step(2, INFINITY);
    EXPECT_TRUE(std::isfinite(hud.overflow.value));
}


// ---- drawing and the report

using Kind = RecordingSurface::Kind;

// A display shown at rest: presence 1, the given level, filled.
LevelHUD shown(double level)
{
    LevelHUD hud;
    hud.target = level;
    // Resting tweens hold their value, so the time of 5 handed to the drawing and the report has
    // no effect on the result.
    hud.presence = Tween::resting(1);
    hud.fill = Tween::resting(level);
    return hud;
}

TEST(LevelHUDDrawing, TrackAndPercentFollowTheFill)
{
    const RectF frame { 10, 20, 180, 52 };
    const RectF track = levelTrackFrame(frame, 0);
    // The track leaves 40 points at each side of the frame: 10 + 40 = 50, and 180 − 80 = 100.
    EXPECT_EQ(track.x, 50);
    EXPECT_EQ(track.width, 100);
    EXPECT_EQ(track.height, 6);
    EXPECT_EQ(track.midY(), frame.midY() - 2);
    EXPECT_EQ(levelTrackFrame(frame, 1).height, 10);

    for (auto [level, fillWidth] : { std::pair { 0.25, 25.0 }, std::pair { 0.0, 0.0 } }) {
        RecordingSurface s;
        drawLevelHUD(s, shown(level), frame, 5, true);
        auto fills = s.callsOf(Kind::fill);
        // Asserted rather than expected, since the indexing below would run past the end of a
        // shorter list. At level 0 there is no lit part, which leaves two fills.
        ASSERT_EQ(fills.size(), fillWidth > 0 ? 3u : 2u) << "capsule, track and the lit part";
        EXPECT_EQ(fills[0].bounds.width, 180);
        EXPECT_TRUE(fills[0].shadow) << "the capsule casts the shadow";
        EXPECT_EQ(fills[0].shadow->blur, 12);
        EXPECT_NEAR(fills[0].shadow->color.alphaF(), 0.45, 0.01);
        if (fillWidth > 0)
            EXPECT_NEAR(fills[2].bounds.width, fillWidth, 0.01);
        auto texts = s.callsOf(Kind::text);
        ASSERT_EQ(texts.size(), 1u);
        const QString percent = QString::number(int(level * 100));
        EXPECT_EQ(texts[0].text, percent);
        const double tw = measureText(percent, systemFont(11, FontWeight::medium)).width;
        // Centred on the fill's end, but never nearer the track's end than half its height.
        const double centre = 50 + std::max(3.0, fillWidth);
        EXPECT_NEAR(texts[0].bounds.x + tw / 2, centre, 0.01);
        EXPECT_EQ(s.callsOf(Kind::stroke).size(), 1u) << "the rim";
    }

    LevelHUD gone = shown(0.5);
    // A presence this close to 0 counts as gone and must produce no drawing calls at all.
    gone.presence = Tween::resting(0.01);
    RecordingSurface s;
    drawLevelHUD(s, gone, frame, 5, false);
    EXPECT_TRUE(s.drawings().empty());
}

TEST(LevelHUDDrawing, RenderedAtScale2)
{
    testsupport::ViewImage view(200, 100);
    const RectF frame { 10, 20, 180, 52 };
    {
        // The inner block ends the painter before the pixels are read from the image it paints on.
        QPainter painter(&view.image());
        QPainterSurface surface(painter, view.height());
        drawLevelHUD(surface, shown(0.5), frame, 5, true);
    }
    const QColor body = view.at(30, 30);
    EXPECT_GT(body.alpha(), 240);
    EXPECT_LT(body.red(), 30) << "a black capsule";
    // The track runs from x 50 to 150 and half of it is lit, so 60 is inside the fill and 140
    // beyond its end at 100.
    const QColor lit = view.at(60, frame.midY() - 2);
    EXPECT_GT(lit.red(), 220) << "the fill, half of the track from x 50";
    const QColor unlit = view.at(140, frame.midY() - 2);
    EXPECT_LT(unlit.red(), 120) << "the track past the fill";
    // Sampled at mid-height, where the rounded end reaches the frame's left edge at x 10.
    EXPECT_GT(view.at(10.6, 46).red(), 20) << "the rim at the left end";
}

TEST(LevelHUDReport, GeometryLine)
{
    LevelHUD hud = shown(0.5);
    hud.muted = true;
    // The rectangle is reported on the screen from the top: x is 300 + 10 = 310 and y is 1080 −
    // (900 + 20 + 52) = 108.
    const QString line = levelGeometryLine(hud, { 10, 20, 180, 52 }, { 300, 900, 200, 160 }, 1080, 5);
    EXPECT_EQ(line,
        "level=kind:volume,on:1,target:0.500,fill:0.500,presence:1.000,mute:1,icon:speaker.slash.fill,"
        "rect:310.0,108.0,180.0,52.0,window:160.0");
}

}
