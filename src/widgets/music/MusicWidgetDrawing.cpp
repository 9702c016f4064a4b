/*
 * Paints one frame of the music widget. drawBody chooses between an empty card, a poster without
 * buttons for a player that cannot be controlled, one of three skins, and the classic layout.
 * Positions are worked out in unscaled widget units and pass through canvas.rect before shapes and
 * images are drawn, while canvas.text takes the widget units directly. The transport buttons go on
 * last, over the rest. Between frames the poster keeps the m_fade members for its cross-fade and a
 * small cache of wrapped lines. drawEar is a separate entry that paints a one-line strip.
 */
#include "widgets/music/MusicWidget.h"

#include "foundation/DisplayText.h"
#include "foundation/DrawingHelpers.h"
#include "foundation/L10n.h"
#include "foundation/TextWrap.h"
#include "foundation/WidgetCanvas.h"
#include "widgets/WidgetContext.h"
#include "widgets/music/MusicCenter.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

const QFont& titleFont()
{
    static const QFont font = systemFont(13.5, FontWeight::semibold);
    return font;
}

const QFont& subFont()
{
    static const QFont font = systemFont(11.5, FontWeight::regular);
    return font;
}

const QFont& chipFont()
{
    static const QFont font = systemFont(9.5, FontWeight::medium);
    return font;
}

// Noto Sans's ten digits share one advance, so the system font keeps the times from jittering.
const QFont& timeFont()
{
    static const QFont font = systemFont(9, FontWeight::medium);
    return font;
}

const QFont& earFont()
{
    static const QFont font = systemFont(12, FontWeight::medium);
    return font;
}

// The colour moved `fraction` of the way to `target`, opaque.
QColor blended(const QColor& color, double fraction, const QColor& target)
{
    auto mix = [fraction](double a, double b) { return float(a + (b - a) * fraction); };
    return QColor::fromRgbF(mix(color.redF(), target.redF()), mix(color.greenF(), target.greenF()),
        mix(color.blueF(), target.blueF()), 1.0f);
}

double ceilWidth(const QString& text, const QFont& font)
{
    return std::ceil(measureText(text, font).width);
}

// The font as the canvas draws it: scaled by the emphasis, never under 4 points.
QFont emphasised(const QFont& base, double emphasis)
{
    // A 9 point font at an emphasis of 0.3 would be 2.7 points and is raised to 4. When the
    // product is not finite, the base size is used unscaled.
    const double size = base.pointSizeF() * emphasis;
    return scaledFont(base, std::isfinite(size) ? std::max(size, 4.0) : base.pointSizeF());
}

// Returns a pointer into the centre's own artwork map, so use it within the current draw and do
// not keep it: it dangles once the entry is removed. Null stands both for no entry and for an
// entry with a null image.
const QImage* artworkOf(MusicCenter& center, MusicPlayerID player)
{
    auto found = center.artwork().find(player);
    if (found == center.artwork().end() || found->second.image.isNull())
        return nullptr;
    return &found->second.image;
}

// A record's elapsed time when the progress row can show it: a finite time of a finite, known length.
std::optional<double> shownElapsed(const std::optional<NowPlaying>& info, double now)
{
    if (!info || !std::isfinite(info->duration))
        return std::nullopt;
    std::optional<double> elapsed = info->elapsed(now);
    if (!elapsed || !std::isfinite(*elapsed))
        return std::nullopt;
    return elapsed;
}

}

void MusicWidget::drawBody(Surface& surface, const WidgetCanvas& canvas, SizeF size, const std::optional<Lines>& lines)
{
    const Geo geo(size);
    if (!lines) {
        canvas.empty(surface, QStringLiteral("music.note"), L(QStringLiteral("音乐")), L(QStringLiteral("没有在放音乐")),
            QColor::fromRgbF(1.0f, 0.23f, 0.42f), { geo.w, geo.h });
        return;
    }
    if (!center().controllable(lines->player)) {
        drawPoster(surface, canvas, geo, *lines);
        return;
    }
    // A skin leaves the buttons to this method, so that they lie over it, whereas drawClassic adds
    // its own.
    if (drawSkin(surface, canvas, geo, *lines)) {
        drawControls(surface, canvas, { geo.w, geo.h }, *lines);
        return;
    }
    drawClassic(surface, canvas, geo, *lines);
}

void MusicWidget::drawClassic(Surface& surface, const WidgetCanvas& canvas, const Geo& geo, const Lines& lines) const
{
    MusicCenter& c = center();
    const double a = canvas.alpha;
    const double now = c.uptime();
    const RectF tile = canvas.rect(geo.art);
    const double radius = 10 * canvas.scaleX;
    const QImage icon = c.icon(lines.player);

    if (const QImage* art = artworkOf(c, lines.player)) {
        drawRoundedImage(surface, *art, tile, radius, a);
        drawHairline(surface, tile, radius, a);
        if (!icon.isNull()) {
            const double b = geo.sizeClass == SizeClass::large ? 22 : 17;
            drawAppIcon(surface, icon, canvas.rect({ geo.art.maxX() - 13, geo.art.maxY() - 13, b, b }), a,
                IconShadow::drop);
        }
    } else {
        const QColor brand = MusicPlayerIDs::brand(lines.player);
        drawGradientTile(surface, tile, radius, blended(brand, 0.55, Qt::black), blended(brand, 0.86, Qt::black), a);
        if (!icon.isNull()) {
            const double inset = 0.17 * geo.art.width;
            drawAppIcon(surface, icon, canvas.rect(geo.art.insetBy(inset, inset)), a, IconShadow::drop);
        } else {
            const double inset = 0.3 * geo.art.width;
            drawSymbol(surface, QStringLiteral("music.note"), canvas.rect(geo.art.insetBy(inset, inset)), Qt::white,
                0.92 * a, FontWeight::semibold);
        }
    }

    const bool playing = lines.state == PlayState::playing;
    // The text ends 12 units before the right edge. While playing, the title gives up 19 more and
    // ends at w - 31, which leaves 6 units before the equalizer that starts at w - 25.
    const double textRoom = geo.w - 12 - geo.textX;
    canvas.text(surface, lines.title, titleFont(), Ink::percent(), geo.textX, geo.titleMid,
        std::max(0.0, textRoom - (playing ? 19 : 0)), 1);
    if (playing) {
        drawEqualizer(surface, canvas.rect({ geo.w - 25, geo.titleMid - 6.5, 13, 12 }),
            MusicPlayerIDs::accent(lines.player), now,
            reduceMotion() ? EqualizerMotion::still : EqualizerMotion::animated, a);
    }
    drawSub(surface, canvas, lines, subFont(), geo.textX, geo.subMid, std::max(0.0, textRoom));

    const std::optional<double> elapsed = shownElapsed(lines.info, now);
    // The progress row needs a usable elapsed time and more than 30 units of room. At 28 units a
    // song's row shows the player's name instead, even if the time is known.
    if (elapsed && geo.bottomRoom > 30) {
        const double duration = lines.info->duration;
        drawProgress(surface, canvas.rect({ 12, geo.progressMid - 4, geo.bottomRoom, 3 }), *elapsed / duration,
            scaledAlpha(Ink::percent(), 0.9), a);
        const double timeMid = geo.progressMid + 6.5;
        canvas.text(surface, formatDuration(*elapsed), timeFont(), Ink::title(), 12, timeMid, std::nullopt, 1);
        const QString left = QStringLiteral("-") + formatDuration(duration - *elapsed);
        canvas.text(surface, left, timeFont(), Ink::title(), 12 + geo.bottomRoom - ceilWidth(left, timeFont()),
            timeMid, std::nullopt, 1);
    } else if (lines.hasSong && geo.bottomRoom > 24) {
        double x = 12;
        if (!icon.isNull()) {
            // Only the drawing depends on the opacity. The text start moves to 27 whenever an icon
            // exists, so the name does not jump sideways as the widget fades.
            if (a > DrawCutoff::image)
                drawAppIcon(surface, icon, canvas.rect({ 11, geo.progressMid - 6.5, 13, 13 }), a, IconShadow::none);
            x = 27;
        }
        // The width shrinks by as much as x grows, so the name's limit stays at 12 + bottomRoom:
        // from 12 it may use bottomRoom, from 27 only bottomRoom - 15.
        canvas.text(surface, MusicCenter::player(lines.player).name(), chipFont(), Ink::title(), x, geo.progressMid,
            std::max(0.0, geo.bottomRoom + 12 - x), 1);
    }

    drawControls(surface, canvas, { geo.w, geo.h }, lines);
}

// A lyric line is painted twice: first whole in a dim ink, then in white with a warm shadow,
// clipped to the fraction LyricGlow gives. Other subtitles are painted once.
void MusicWidget::drawSub(Surface& surface, const WidgetCanvas& canvas, const Lines& lines, const QFont& f, double x,
    double midY, double maxWidth) const
{
    if (!lines.showsLyric) {
        canvas.text(surface, lines.sub, f, Ink::title(), x, midY, maxWidth, 1);
        return;
    }
    const QString& line = lines.sub;
    canvas.text(surface, line, f, scaledAlpha(Ink::reply(), 0.75), x, midY, maxWidth, 1);
    const bool still = reduceMotion();
    // With reduced motion the fraction is fixed at 1, so the whole line is lit and nothing sweeps.
    // Otherwise a fraction near zero needs no second pass.
    const double g = still ? 1 : LyricGlow::fraction(line, lines.info, center());
    if (!still && g <= 0.001)
        return;
    // canvas.text scales the font by the emphasis itself, so the sweep has to be measured with the
    // scaled font, or its edge would not match the glyphs. A line wider than maxWidth is swept
    // over maxWidth only.
    const QFont drawn = emphasised(f, canvas.emphasis);
    const double tw = std::min(maxWidth, ceilWidth(line, drawn));
    const double p = drawn.pointSizeF();
    // For a text 100 wide at fraction 0.5 the clip runs from x - 2 to x + 55, and at 1 to x + 110.
    // The extra 10 leaves room for the shadow past the last glyph once the line is complete.
    const RectF glow = canvas.rect({ x - 2, midY - p, (tw + 10) * g + 2, 2 * p });
    surface.save();
    surface.clip(roundedRectPath(glow, 0));
    surface.setShadow(Shadow { QColor::fromRgbF(1.0f, 0.85f, 0.55f, float(std::clamp(0.85 * canvas.alpha, 0.0, 1.0))),
        6 * canvas.scaleX, { 0, 0 } });
    canvas.text(surface, line, f, Qt::white, x, midY, maxWidth, 1);
    surface.restore();
}

// Not const, because it records the text it shows: a text that differs from the last one starts a
// cross-fade. With artwork the text wraps over a darkened band; without it the text is a single
// line at half height.
void MusicWidget::drawPoster(Surface& surface, const WidgetCanvas& canvas, const Geo& geo, const Lines& lines)
{
    MusicCenter& c = center();
    const double a = canvas.alpha;
    const double now = c.uptime();
    const bool simulated = lines.info && lines.info->source == QLatin1String("simulated");
    const QString text = lines.showsLyric ? lines.sub : (lines.hasSong && !simulated) ? lines.title : lines.sub;

    // The last text becomes the one fading out, even if its own fade-in had not finished, so at
    // most two texts are on screen. With reduced motion the start is set one second back, which
    // ends the fade at once for a fadeSeconds of up to 1.
    if (text != m_fadeTo) {
        m_fadeFrom = m_fadeTo;
        m_fadeTo = text;
        m_fadeAt = reduceMotion() ? now - 1 : now;
    }
    const double t = std::clamp((now - m_fadeAt) / fadeSeconds, 0.0, 1.0);
    // The old text's weight falls as a fourth power: a quarter of the way in it is about 0.32,
    // halfway 0.0625. A t that is not a number counts as finished, so the new text shows in full.
    const double p = std::pow(1 - (std::isfinite(t) ? t : 1), 4);
    const QFont font = emphasised(systemFont(13, FontWeight::semibold), canvas.emphasis);
    const double w = geo.w, h = geo.h;

    if (const QImage* art = artworkOf(c, lines.player)) {
        const double r = std::min(h / 2, 18.0) * canvas.scaleX;
        const RectF whole = canvas.rect({ 0, 0, w, h });
        drawRoundedImage(surface, *art, whole, r, a);
        drawHairline(surface, whole, r, a);
        const double g = h > 120 ? 78 : 56;
        const RectF band = canvas.rect({ 0, h - g, w, g });
        if (a > DrawCutoff::fill && !whole.isEmpty()) {
            surface.save();
            surface.clip(roundedRectPath(whole, r));
            surface.fillPath(roundedRectPath(band, 0),
                LinearGradient { { band.midX(), band.maxY() }, { band.midX(), band.minY() },
                    { { 0, blackAt(0) }, { 1, blackAt(0.78 * a) } } });
            surface.restore();
        }
        // Above 120 units the text box runs from h - 54 to h - 14, otherwise from h - 46 to h -
        // 10. Both stay inside the band, which starts at h - 78 or h - 56, so change them
        // together.
        const RectF box = h > 120 ? RectF(16, h - 54, std::max(0.0, w - 32), 40)
                                  : RectF(16, h - 46, std::max(0.0, w - 32), 36);
        const RectF viewBox = canvas.rect(box);
        if (p > 0 && !m_fadeFrom.isEmpty())
            drawPosterText(surface, m_fadeFrom, viewBox, font, p * a);
        drawPosterText(surface, text, viewBox, font, (1 - p) * a);
        return;
    }

    const QColor& color = lines.hasSong ? Ink::percent() : Ink::title();
    const double room = std::max(0.0, w - 32);
    // The canvas draws the font it is given scaled by the emphasis, so hand it the unscaled one.
    const QFont base = systemFont(13, FontWeight::semibold);
    // The opacity a serves only the cut-off test here. canvas.text gets the bare weight p, whereas
    // drawPosterText draws on the surface itself and is given p * a.
    if (p * a > DrawCutoff::fill && !m_fadeFrom.isEmpty())
        canvas.text(surface, m_fadeFrom, base, color, 16, h / 2, room, p);
    if ((1 - p) * a > DrawCutoff::fill)
        canvas.text(surface, text, base, color, 16, h / 2, room, 1 - p);
}

void MusicWidget::drawPosterText(
    Surface& surface, const QString& text, const RectF& viewRect, const QFont& font, double alpha)
{
    // The negated comparisons also reject values that are not numbers, which a test such as width
    // <= 4 would let through.
    if (!(alpha > DrawCutoff::image) || !(viewRect.width > 4) || !(viewRect.height > 4) || text.isEmpty())
        return;
    // A block of n lines has only n - 1 gaps, hence the spacing added to the height before
    // dividing. With a height of 36 and a line height of 17, 38 / 19 gives 2 lines; a height of 35
    // gives 1.
    constexpr double spacing = 2;
    const double lineHeight = lineBox(font);
    if (!(lineHeight > 0))
        return;
    // The lines whose whole box fits; at least the first, which the rectangle then clips.
    const int fitting = std::max(1, int(std::floor((viewRect.height + spacing) / (lineHeight + spacing))));
    // Breaking lines is the costly part, and the poster redraws the same one or two texts every frame
    // while it animates.
    struct Wrapped {
        QString text;
        QString font;
        double width = -1;
        int lines = 0;
        std::vector<QString> shown;
    };
    // Static, so all posters share it. Two slots cover the outgoing and incoming text of one fade
    // and are overwritten in turn. Nothing locks them, so drawing has to stay on one thread.
    static std::array<Wrapped, 2> recent;
    static std::size_t next = 0;
    const QString fontKey = font.key();
    // The match covers what wrapLines is given, including the font through its key, so a change of
    // emphasis wraps anew. The opacity is left out, and a fade therefore reuses the same lines.
    auto found = std::find_if(recent.begin(), recent.end(), [&](const Wrapped& w) {
        return w.text == text && w.width == viewRect.width && w.lines == fitting && w.font == fontKey;
    });
    if (found == recent.end()) {
        found = recent.begin() + next;
        next = (next + 1) % recent.size();
        *found = Wrapped { text, fontKey, viewRect.width, fitting, wrapLines(text, font, viewRect.width, fitting) };
    }
    const std::vector<QString>& shown = found->shown;
    const QColor color = whiteAt(alpha);
    surface.save();
    surface.clip(roundedRectPath(viewRect, 0));
    // The first line's box ends at maxY and each further one lies lineHeight + spacing lower in y.
    // With a line height of 17 and maxY at 100 they are placed at 83 and 64.
    double top = viewRect.maxY();
    for (const QString& line : shown) {
        surface.drawText(line, font, color, { viewRect.minX(), top - lineHeight });
        top -= lineHeight + spacing;
    }
    surface.restore();
}

void MusicWidget::drawControls(Surface& surface, const WidgetCanvas& canvas, SizeF size, const Lines& lines) const
{
    const double a = canvas.alpha;
    if (!(a > DrawCutoff::image))
        return;
    for (const Control& control : controlRects(size)) {
        const bool isPlay = control.command == MusicCommand::playPause;
        QString symbol = control.command == MusicCommand::previous ? QStringLiteral("backward.fill")
            : control.command == MusicCommand::next                ? QStringLiteral("forward.fill")
            : lines.state == PlayState::playing                    ? QStringLiteral("pause.fill")
                                                                   : QStringLiteral("play.fill");
        // The pointer is compared with the unscaled control rectangle, so both must be in widget
        // units. Growing the rectangle by 3 units on each side makes the button react slightly
        // before the pointer reaches it.
        double hover = 0;
        if (lines.canControl && canvas.pointer && control.rect.insetBy(-3, -3).contains(*canvas.pointer))
            hover = std::clamp(canvas.hoverAmount, 0.0, 1.0);
        // At rest the play button has a disc at 0.1, rising to 0.18 under the pointer; the others
        // go from nothing to 0.12. Without canControl there is no disc, and the glyph stays at
        // 0.28.
        const double disc = isPlay ? 0.1 + 0.08 * hover : 0.12 * hover;
        const RectF button = canvas.rect(control.rect);
        if (lines.canControl && disc > 0.005)
            surface.fillPath(ellipsePath(button), whiteAt(disc * a));
        const double side = (isPlay ? 13 : 10.5) * canvas.scaleY;
        const double symbolAlpha = (lines.canControl ? 0.8 + 0.2 * hover : 0.28) * a;
        if (symbolAlpha > DrawCutoff::image && side > 2) {
            const RectF square { button.midX() - side / 2, button.midY() - side / 2, side, side };
            drawSymbol(surface, symbol, square, Ink::percent(), symbolAlpha, FontWeight::semibold);
        }
    }
}

// The picture spans 8 to 24, the text begins at 30 and the equalizer ends 8 units before the right
// edge, all centred on half the menu bar's height. A height or width that is not finite counts as
// 0.
void MusicWidget::drawEar(Surface& surface, const WidgetCanvas& canvas, SizeF size, const WidgetContext& ctx,
    const std::optional<Lines>& lines) const
{
    MusicCenter& c = center();
    const double a = canvas.alpha;
    const double m = std::isfinite(ctx.menuBar) ? ctx.menuBar : 0;
    const double w = std::isfinite(size.width) ? std::max(0.0, size.width) : 0;
    const RectF square { 8, m / 2 - 8, 16, 16 };
    auto noteSymbol = [&] {
        drawSymbol(surface, QStringLiteral("music.note"), canvas.rect(square.insetBy(2, 2)), Ink::title(), a,
            FontWeight::semibold);
    };

    QString title = QStringLiteral("—");
    QString second;
    bool playing = false;
    if (!lines) {
        noteSymbol();
    } else {
        title = lines->title;
        second = lines->sub;
        playing = lines->state == PlayState::playing;
        if (const QImage* art = artworkOf(c, lines->player)) {
            drawRoundedImage(surface, *art, canvas.rect(square), 4 * canvas.scaleX, a);
        } else if (const QImage icon = c.icon(lines->player); !icon.isNull()) {
            drawAppIcon(surface, icon, canvas.rect(square), a, IconShadow::none);
        } else {
            noteSymbol();
        }
    }

    // For a width of 200 while playing, room is 146, so the text ends at 176 and clears the
    // equalizer at 183. Otherwise it is 162 and the text ends at 192.
    const double room = std::max(0.0, w - 8 - 30 - (playing ? 16 : 0));
    const double tw = ceilWidth(title, earFont());
    // The second text needs more than 16 units beyond the title, 8 of them for the gap. With room
    // 146 and a title of 100 it gets 38. When it is left out, the title may use the whole room.
    const bool withSecond = !second.isEmpty() && second != title && room > 16 + tw;
    canvas.text(surface, title, earFont(), playing ? Ink::percent() : Ink::title(), 30, m / 2, withSecond ? tw : room,
        1);
    if (withSecond)
        canvas.text(surface, second, earFont(), Ink::title(), 30 + tw + 8, m / 2, std::max(0.0, room - tw - 8), 1);
    if (playing && lines) {
        drawEqualizer(surface, canvas.rect({ w - 17, m / 2 - 4.5, 9, 9 }), MusicPlayerIDs::accent(lines->player),
            c.uptime(), reduceMotion() ? EqualizerMotion::still : EqualizerMotion::animated, a);
    }
}

// Nothing may be painted before the id check, since false tells drawBody to draw the classic
// layout on the same surface. After it, each skin draws and returns for itself.
bool MusicWidget::drawSkin(Surface& surface, const WidgetCanvas& canvas, const Geo& geo, const Lines& lines) const
{
    const QString id = skin();
    const bool vinyl = id == QLatin1String("vinyl");
    const bool lyric = id == QLatin1String("lyric");
    const bool aurora = id == QLatin1String("aurora");
    if (!vinyl && !lyric && !aurora)
        return false;

    MusicCenter& c = center();
    const double a = canvas.alpha;
    const double w = geo.w, h = geo.h;
    const QColor accent = MusicPlayerIDs::accent(lines.player);
    const QImage* art = artworkOf(c, lines.player);
    const double textRoom = std::max(0.0, w - 12 - geo.textX);

    if (vinyl) {
        const double d = geo.art.width;
        surface.fillPath(ellipsePath(canvas.rect(geo.art)), QColor::fromRgbF(0.05f, 0.05f, 0.05f, float(a)));
        if (a > DrawCutoff::fill) {
            // Four grooves come out, at 0.92, 0.80, 0.68 and 0.56 of the diameter; the next, 0.44,
            // fails the test. For a disc 100 across, the first inset is 4 on each side, which
            // gives a ring 92 across.
            for (double r = 0.92; r > 0.45; r -= 0.12) {
                const double inset = (1 - r) * d / 2;
                surface.strokePath(
                    ellipsePath(canvas.rect(geo.art.insetBy(inset, inset))), Stroke { whiteAt(0.08 * a), 0.6 });
            }
        }
        const RectF label = canvas.rect(geo.art.insetBy(0.3 * d, 0.3 * d));
        if (art)
            drawRoundedImage(surface, *art, label, label.width / 2, a);
        else if (a > DrawCutoff::fill)
            surface.fillPath(ellipsePath(label), scaledAlpha(accent, a));
        const PointF centre = geo.art.center();
        if (a > DrawCutoff::fill)
            surface.fillPath(ellipsePath(canvas.rect({ centre.x - 1.5, centre.y - 1.5, 3, 3 })), blackAt(a));
        canvas.text(surface, lines.title, titleFont(), Ink::percent(), geo.textX, geo.titleMid, textRoom, 1);
        drawSub(surface, canvas, lines, subFont(), geo.textX, geo.subMid, textRoom);
        return true;
    }

    if (lyric) {
        canvas.text(surface, lines.title, DS::micro(), Ink::title(), 12, 17, std::max(0.0, w - 24), 1);
        const bool small = geo.sizeClass == SizeClass::small;
        static const QFont smallLarge = systemFont(15, FontWeight::bold);
        static const QFont large = systemFont(19, FontWeight::bold);
        double buttonsTop = h;
        if (!small) {
            buttonsTop = geo.play.minY();
            for (const Control& control : controlRects({ w, h })) {
                if (control.command == MusicCommand::previous)
                    buttonsTop = std::min(buttonsTop, control.rect.minY());
            }
        }
        // The line sits at 45 percent of the height unless that comes closer than 16 units to the
        // buttons. At a height of 160 that is 72, but with buttons starting at 80 it moves to 64.
        drawSub(surface, canvas, lines, small ? smallLarge : large, 12, std::min(buttonsTop - 16, 0.45 * h),
            std::max(0.0, w - 24));
        return true;
    }

    // Aurora.
    const double r = std::min(h / 2, 18.0) * canvas.scaleX;
    const RectF card = canvas.rect({ 0, 0, w, h });
    if (a > DrawCutoff::fill && !card.isEmpty()) {
        surface.save();
        surface.clip(roundedRectPath(card, r));
        surface.fillPath(roundedRectPath(card, 0),
            LinearGradient { { card.midX(), card.maxY() }, { card.midX(), card.minY() },
                { { 0, scaledAlpha(accent, 0.55 * a) }, { 1, scaledAlpha(blended(accent, 0.7, Qt::black), 0.65 * a) } } });
        surface.restore();
    }
    // This skin has no placeholder: without artwork the circle is left out and the texts keep
    // their place.
    if (art) {
        const RectF circle = canvas.rect(geo.art);
        drawRoundedImage(surface, *art, circle, circle.width / 2, a);
    }
    canvas.text(surface, lines.title, titleFont(), Qt::white, geo.textX, geo.titleMid, textRoom, 1);
    drawSub(surface, canvas, lines, subFont(), geo.textX, geo.subMid, textRoom);
    return true;
}
