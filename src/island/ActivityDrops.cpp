// The activity drops beside the closed island: their layout (shared by drawing, hit testing and the
// repaint key) and their drawing.

#include "foundation/Palette.h"
#include "foundation/SymbolCache.h"
#include "foundation/TextMeasure.h"
#include "island/IslandBand.h"
#include "island/IslandController.h"
#include "island/IslandDrawing.h"
#include "island/IslandGeometry.h"
#include "island/IslandOutline.h"
#include "island/IslandView.h"
#include "platform/Surface.h"
#include "platform/ViewPath.h"
#include "widgets/music/NowPlayingSource.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

QFont dropLabelFont()
{
    // Made afresh, so it follows the interface language; the face's digits are already of one width.
    return systemFont(10, FontWeight::semibold);
}

QColor withAlpha(const QColor& color, double alpha)
{
    QColor c = color;
    c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

// The strings are static because callers receive a reference that must outlive the call.
const QString& symbolFor(IslandActivityKind kind)
{
    static const QString agent = QStringLiteral("terminal.fill");
    static const QString pomodoro = QStringLiteral("timer");
    static const QString thinking = QStringLiteral("sparkles");
    static const QString music = QStringLiteral("music.note");
    switch (kind) {
    case IslandActivityKind::agent:
        return agent;
    case IslandActivityKind::pomodoro:
        return pomodoro;
    case IslandActivityKind::thinking:
        return thinking;
    case IslandActivityKind::music:
        break;
    }
    return music;
}

double lineHeight(const QFont& font)
{
    return QFontMetricsF(font).height();
}

bool finiteRect(const RectF& r)
{
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

} // namespace

// Lays the items out in order from the island outwards, on both sides. Each drop has a resting
// place; the split value moves it there from a start tucked behind the island's edge.
std::vector<ActivityDrop> IslandDrawing::activityDrops(IslandController& c, const RectF& island)
{
    std::vector<ActivityDrop> drops;
    double s = c.band().split().value(c.now());
    // Written as a negation so that NaN also ends here.
    if (!(s > 0.001) || !finiteRect(island))
        return drops;
    std::vector<IslandActivityItem> items = c.band().previousSatellites(c);
    if (items.empty())
        return drops;
    // A split above 1 does not carry drops past their resting place. With reduced motion they
    // stand there from the start, and drawing fades them in instead.
    double k = m_sources->reduceMotion() ? 1 : std::min(s, 1.0);
    double h = IslandGeometry::closedHeight(c);
    double viewWidth = c.canvas() ? c.canvas()->bounds().width : IslandGeometry::panelSize(c).width;
    // `left` and `right` are the near edges of the next free places, 9 points clear of the island.
    // Only a placed drop moves its side's edge on.
    double left = island.minX() - 9;
    double right = island.maxX() + 9;
    for (size_t i = 0; i < items.size(); ++i) {
        const IslandActivityItem& item = items[i];
        double w = h;
        // A 40-point label gives 65; a 100-point label would give 125 and is held at 104. The
        // height is the lower bound, so a capsule is not narrower than it is tall.
        if (item.kind != IslandActivityKind::music)
            w = std::max(std::min(measureText(item.text, dropLabelFont()).width + 25, 104.0), h);
        // Room is judged at the resting place, with 4 points kept to the view's edge, so the
        // travel itself does not change a drop's side.
        bool fitsRight = right + w <= viewWidth - 4;
        bool fitsLeft = left - w >= 4;
        bool goLeft;
        // With room on both sides, items go right, left, right and so on. When one side is full
        // the other takes the item; when neither has room it is skipped, though a narrower one
        // after it may still fit.
        if (fitsRight)
            goLeft = (i % 2 == 1) && fitsLeft;
        else if (fitsLeft)
            goLeft = true;
        else
            continue;
        double x;
        if (goLeft) {
            double x0 = island.minX() + 2;
            x = x0 + ((left - w) - x0) * k;
            left -= w + 9;
        } else {
            // With the island's right edge at 300 and a width of 65, the drop starts at 233 and
            // rests at 309; halfway it is at 271.
            double x0 = island.maxX() - w - 2;
            x = x0 + (right - x0) * k;
            right += w + 9;
        }
        // y grows upwards in this view, so this lines up the top edges of drop and island.
        drops.push_back({ item, { x, island.maxY() - h, w, h } });
    }
    return drops;
}

// The neck is painted first, so the drops cover its far end.
void IslandDrawing::drawDrop(IslandController& c, Surface& surface, const RectF& island)
{
    double s = c.band().split().value(c.now());
    std::vector<ActivityDrop> drops = activityDrops(c, island);
    bool reduce = m_sources->reduceMotion();

    // The neck joins a single drop to the island while it is still close, and thins as it leaves.
    if (!reduce && drops.size() == 1 && drops[0].rect.midX() > island.midX()) {
        const RectF& drop = drops[0].rect;
        // Negative while the drop still overlaps the island, hence the max with 0 further down.
        double gap = drop.minX() - island.maxX();
        if (gap < 8) {
            double t = island.maxY();
            double x1 = island.maxX() - 4;
            double x2 = drop.minX() + 4;
            double xm = (x1 + x2) / 2;
            double yA = t - 0.62 * island.height;
            double yB = t - 0.5 * drop.height;
            // Falls from 1 at contact to 0 at a gap of 8. For an island 32 high, a gap of 4 gives
            // 0.5 and a depth of 32 × 0.58 × 0.25 = 4.64; near 8 the floor of 1.2 keeps a thin
            // thread.
            double q = 1 - std::max(gap, 0.0) * 0.125;
            double depth = std::max(island.height * 0.58 * q * q, 1.2);
            QPainterPath neck;
            neck.moveTo(x1, t + 1);
            neck.lineTo(x2, t + 1);
            neck.lineTo(x2, yB);
            // Both control points lie `depth` below the top edge, close to the middle, which draws
            // the lower side up into a waist between the two bodies.
            neck.cubicTo(xm + (x2 - xm) * 0.15, t - depth, xm - (xm - x1) * 0.15, t - depth, x1, yA);
            neck.closeSubpath();
            surface.fillPath(neck, Qt::black);
        }
    }
    if (drops.empty())
        return;
    // Symbols, labels and artwork stay hidden up to a split of 0.5 and are full at 0.9; 0.7 gives
    // one half.
    double content = std::clamp((s - 0.5) / 0.4, 0.0, 1.0);
    // Drops are solid black while they move; only reduced motion fades the body itself.
    double dropAlpha = reduce ? std::clamp(s, 0.0, 1.0) : 1;
    NowPlayingSource* music = m_sources->music();
    std::optional<MusicChoice> current = music ? music->current() : std::nullopt;
    for (const ActivityDrop& drop : drops) {
        // A music item whose player has meanwhile gone falls back to the capsule with the note
        // symbol.
        if (drop.item.kind == IslandActivityKind::music && current)
            drawMusicDrop(surface, drop.rect, dropAlpha, content, *current, c.now());
        else
            drawCapsuleDrop(surface, drop, dropAlpha, content);
    }
}

// Painted from back to front: glow, black body, artwork or the player's icon, faint ring, progress
// arc. `a` fades all but the body.
void IslandDrawing::drawMusicDrop(
    Surface& surface, const RectF& drop, double dropAlpha, double a, const MusicChoice& choice, double uptime)
{
    PointF centre { drop.midX(), drop.midY() };
    // The glow comes before the body, which covers its middle and leaves only the halo outside
    // visible.
    if (a > 0.01) {
        QColor tint = m_sources->musicTint(choice.player);
        double radius = 1.05 * drop.width;
        QPainterPath glow;
        glow.addEllipse(QPointF(centre.x, centre.y), radius, radius);
        surface.fillPath(glow,
            RadialGradient { centre, 0, centre, radius, { { 0, withAlpha(tint, 0.42 * a) }, { 1, withAlpha(tint, 0) } } });
    }
    surface.fillPath(activityDropPath(drop), withAlpha(Qt::black, dropAlpha));
    if (!(a > 0.01))
        return;

    RectF inner { drop.minX() + 6.5, drop.minY() + 6.5, drop.width - 13, drop.height - 13 };
    // The clip must end with the matching restore, since the ring drawn afterwards lies outside
    // `inner`.
    surface.save();
    surface.clip(ellipsePath(inner));
    std::optional<QImage> art = m_sources->artwork(choice.player);
    if (art && !art->isNull()) {
        double iw = art->width() / art->devicePixelRatio();
        double ih = art->height() / art->devicePixelRatio();
        // The larger ratio fills the circle. Art of 60 × 30 in a 19-point square scales by 19 / 30
        // to 38 × 19, and the clip takes the sides. The guards keep a tiny size from being a
        // divisor.
        double scale = std::max(inner.width / std::max(iw, 1.0), ih >= 1 ? inner.height / ih : inner.height);
        double w = iw * scale, h = ih * scale;
        surface.drawImage(*art, { inner.midX() - w / 2, inner.midY() - h / 2, w, h }, a);
    } else {
        QColor brand = MusicPlayerIDs::brand(choice.player);
        QColor top = IslandDrawing::mix(brand, Qt::white, 0.2);
        QColor bottom = IslandDrawing::mix(brand, Qt::black, 0.55);
        GradientLine line = gradientLineAcross(inner, -90);
        surface.fillPath(ellipsePath(inner),
            LinearGradient { line.start, line.end, { { 0, withAlpha(top, a) }, { 1, withAlpha(bottom, a) } } });
        QImage icon = m_sources->musicIcon(choice.player);
        if (!icon.isNull())
            surface.drawImage(icon,
                { inner.minX() + inner.width * 0.2, inner.minY() + inner.height * 0.2, inner.width * 0.6,
                    inner.height * 0.6 },
                a);
    }
    surface.restore();

    // For a 32-point drop the radius is 12.8, so the 2-point stroke runs from 11.8 to 13.8, clear
    // of the artwork's 9.5.
    double ring = drop.width / 2 - 3.2;
    surface.strokePath(arcPath(centre, ring, 0, 2 * std::numbers::pi, ArcDirection::counterClockwise),
        Stroke { withAlpha(Qt::white, 0.16 * a), 2 });
    // The test also keeps the division below from a zero duration.
    if (choice.info && choice.info->duration > 0) {
        if (std::optional<double> elapsed = choice.info->elapsed(uptime)) {
            double fraction = *elapsed / choice.info->duration;
            // A quarter played gives π/2, an arc from twelve to three o'clock. A position past the
            // end stops at the full circle, and a negative one gives no sweep.
            double sweep = fraction > 0 ? 2 * std::numbers::pi * std::min(fraction, 1.0) : 0;
            double start = std::numbers::pi / 2;
            surface.strokePath(arcPath(centre, ring, start, start - sweep, ArcDirection::clockwise),
                    Stroke { withAlpha(Qt::white, 0.92 * a), 2, LineCap::round });
        }
    }
}

void IslandDrawing::drawCapsuleDrop(Surface& surface, const ActivityDrop& drop, double dropAlpha, double a)
{
    const RectF& r = drop.rect;
    surface.fillPath(activityDropPath(r), withAlpha(Qt::black, dropAlpha));
    if (!(a > 0.01))
        return;
    // A missing symbol leaves its space empty; the label's position is fixed and does not depend
    // on it.
    if (std::optional<QImage> symbol = SymbolCache::image(symbolFor(drop.item.kind), 10, FontWeight::semibold, Qt::white)) {
        double w = symbol->width() / symbol->devicePixelRatio();
        double h = symbol->height() / symbol->devicePixelRatio();
        surface.drawImage(*symbol, { r.minX() + 7, r.midY() - h / 2, w, h }, a);
    }
    QFont font = dropLabelFont();
    // The layout made the capsule 23 points of symbol and 2 of margin wider than its text; a narrower
    // text box would cut every label that fits.
    double width = std::max(r.width - 25, 1.0);
    // Only labels whose capsule was held at 104 points need cutting; they have 79 points left.
    QString text = truncateEllipsis(drop.item.text, width, font);
    if (!text.isEmpty())
        // The line sits at the top of its 14-point box.
        surface.drawText(text, font, withAlpha(Qt::white, a), { r.minX() + 23, r.midY() + 7 - lineHeight(font) });
}
