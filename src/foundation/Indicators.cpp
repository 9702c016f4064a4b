/*
 * Draws a text badge, an equalizer and a progress bar as rounded paths on a Surface, with
 * proportions derived from the height or rectangle passed in. Time and fraction come from the
 * caller, so no animation state is kept here.
 */
#include "foundation/Indicators.h"

#include "foundation/DrawOpacity.h"
#include "foundation/Palette.h"
#include "foundation/SystemFont.h"
#include "foundation/TextMeasure.h"
#include "platform/Surface.h"
#include "platform/ViewPath.h"

#include <array>
#include <cmath>

RectF drawBadge(Surface& surface, const QString& text, PointF center, double height, double alpha)
{
    static const QFont base = systemFont(11, FontWeight::semibold);
    QFont font = scaledFont(base, 0.66 * height);
    double tw = std::ceil(measureText(text, font).width);
    // At height 20, text 6 wide needs only 18.4 and the badge stays a circle; text 12 wide
    // stretches it to 24.4.
    double w = std::max(height, 0.62 * height + tw);
    RectF capsule { center.x - w / 2, center.y - height / 2, w, height };
    // The text shares the badge's cut-off: a badge fading out leaves no floating number behind.
    if (!(alpha > DrawCutoff::image))
        return capsule;
    surface.save();
    surface.setShadow(Shadow { blackAt(0.4 * alpha), 2, { 0, -0.5 } });
    surface.fillPath(roundedRectPath(capsule, height / 2), scaledAlpha(Card::badgeRed(), alpha));
    // Restoring before the text is drawn keeps the shadow on the capsule alone.
    surface.restore();
    double lh = lineBox(font);
    surface.drawText(text, font, whiteAt(alpha), { capsule.midX() - tw / 2, capsule.midY() - lh / 2 + 0.25 });
    return capsule;
}

void drawEqualizer(
    Surface& surface, const RectF& rect, const QColor& color, double t, EqualizerMotion motion, double alpha)
{
    if (!(alpha > DrawCutoff::image) || !(rect.width > 3))
        return;
    struct Bar {
        double a, p, b, q, still;
    };
    static constexpr std::array<Bar, 3> bars { {
        { 2.3, 0.0, 5.1, 0.0, 0.55 },
        { 3.0, 0.9, 6.4, 1.7, 0.9 },
        { 3.7, 1.8, 7.7, 3.4, 0.7 },
    } };
    double gap = 0.16 * rect.width;
    double bw = (rect.width - 2 * gap) / 3;
    // The given alpha replaces the colour's own instead of multiplying it.
    QColor fill = replacedAlpha(color, alpha);
    for (int i = 0; i < 3; ++i) {
        const Bar& bar = bars[size_t(i)];
        // The two sines swing the level between 0.2 and 1.0, so the clamp below trims only the low
        // end, to 0.3.
        double level = motion == EqualizerMotion::animated
            ? 0.6 + 0.12 * std::sin(bar.a * t + bar.p) + 0.28 * std::sin(bar.b * t + bar.q)
            : bar.still;
        level = std::isnan(level) ? 0.3 : std::clamp(level, 0.3, 1.0);
        // A bar is never shorter than it is wide, which leaves room for its rounded ends.
        double h = std::max(rect.height * level, bw);
        surface.fillPath(roundedRectPath({ rect.minX() + i * (bw + gap), rect.minY(), bw, h }, bw / 2), fill);
    }
}

void drawProgress(Surface& surface, const RectF& rect, double fraction, const QColor& color, double alpha)
{
    if (!(alpha > DrawCutoff::image) || !(rect.width > 2))
        return;
    surface.fillPath(roundedRectPath(rect, rect.height / 2), whiteAt(0.16 * alpha));
    // NaN needs its own test because clamp would pass it through.
    double f = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
    // At fraction 0 a round dot as wide as the track is high remains.
    double fw = std::max(rect.height, rect.width * f);
    surface.fillPath(
        roundedRectPath({ rect.minX(), rect.minY(), fw, rect.height }, rect.height / 2), replacedAlpha(color, alpha));
}
