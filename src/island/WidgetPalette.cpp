#include "island/WidgetPalette.h"

#include "foundation/L10n.h"
#include "foundation/Palette.h"
#include "foundation/SymbolCache.h"
#include "foundation/SystemFont.h"
#include "foundation/TextMeasure.h"
#include "island/IslandView.h"
#include "island/IslandLayout.h"
#include "island/LayoutEditor.h"
#include "platform/Surface.h"
#include "platform/ViewPath.h"
#include "widgets/IslandWidget.h"
#include "widgets/WidgetRegistry.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

namespace {

constexpr double tileWidth = 86;
constexpr double tileHeight = 58;

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(std::clamp(std::isfinite(alpha) ? alpha : 0.0, 0.0, 1.0)));
    return color;
}

QColor white(double alpha)
{
    return withAlpha(Qt::white, alpha);
}

// The card's entrance: it grows from its top centre and slides down 6 points as it fades in. The surface
// has no transform of its own, so every rectangle, point and font size goes through this one.
struct CardTransform {
    double midX = 0;
    double maxY = 0;
    double scale = 1;
    double lift = 0;

    PointF map(PointF p) const { return { midX + (p.x - midX) * scale, maxY + lift + (p.y - maxY) * scale }; }
    RectF map(const RectF& r) const
    {
        PointF origin = map(PointF { r.minX(), r.minY() });
        return { origin.x, origin.y, r.width * scale, r.height * scale };
    }
    QFont font(const QFont& f) const { return scale == 1 ? f : scaledFont(f, f.pointSizeF() * scale); }
};

// One line of text by the card's rule: nothing for an empty text or an alpha of 0.01 or less.
void text(Surface& surface, const CardTransform& t, const QString& s, const QFont& font, const QColor& color,
    PointF at, double alpha)
{
    if (s.isEmpty() || !(alpha > 0.01))
        return;
    surface.drawText(s, t.font(font), withAlpha(color, std::min(alpha, 1.0)), t.map(at));
}

}

WidgetPalette::WidgetPalette(LayoutEditorPort& port, const std::optional<DragState>& drag, const EditorState& state)
    : m_port(port)
    , m_drag(drag)
    , m_state(state)
{
}

std::vector<WidgetKind> WidgetPalette::paletteKinds() const
{
    LayoutModel shown = LayoutEditor::shown(m_port.widgets().model(), m_drag, m_port.widgets().context());
    auto placed = [&](WidgetKind kind) {
        for (const std::vector<WidgetKind>* list : { &shown.left, &shown.right, &shown.body })
            if (std::find(list->begin(), list->end(), kind) != list->end())
                return true;
        return false;
    };
    std::vector<WidgetKind> kinds;
    for (WidgetKind kind : WidgetKinds::allCases)
        if (!placed(kind) && !(m_drag && m_drag->kind == kind))
            kinds.push_back(kind);
    return kinds;
}

int WidgetPalette::tilesPerRow(double width)
{
    double n = std::floor((width - 32 + 10) / 96);
    return std::isfinite(n) ? std::max(1, int(std::min(n, 1000.0))) : 1;
}

double WidgetPalette::heightFor(std::size_t tiles, double width)
{
    std::size_t per = std::size_t(tilesPerRow(width));
    std::size_t rows = (tiles + per - 1) / per;
    return rows >= 2 ? 114 + 68 * double(rows - 1) : 114;
}

double WidgetPalette::paletteHeight(double width) const
{
    return heightFor(paletteKinds().size(), width);
}

RectF WidgetPalette::tileFrame(int index, double width)
{
    int per = tilesPerRow(width);
    int column = index % per;
    int row = index / per;
    return { 16.0 + 96 * column, 42.0 + 68 * row, tileWidth, tileHeight };
}

double WidgetPalette::cardWidth() const
{
    return std::max(m_port.currentIsland().width, 520.0);
}

RectF WidgetPalette::paletteTileTarget(int index) const
{
    return tileFrame(index, cardWidth());
}

RectF WidgetPalette::card() const
{
    RectF island = m_port.currentIsland();
    double w = cardWidth();
    double h = paletteHeight(w);
    return { island.midX() - w / 2, island.minY() - 10 - h, w, h };
}

std::optional<std::pair<WidgetKind, RectF>> WidgetPalette::hitPaletteTile(PointF point) const
{
    RectF c = card();
    if (!c.contains(point))
        return std::nullopt;
    for (WidgetKind kind : paletteKinds()) {
        auto it = m_anim.find(kind);
        if (it == m_anim.end())
            continue;
        RectF frame = toView(c, it->second.current());
        if (frame.contains(point))
            return std::pair { kind, frame };
    }
    return std::nullopt;
}

bool WidgetPalette::stepPalette(double dt)
{
    const double now = m_port.now();
    const double editT = m_state.editT.value(now);
    if (!m_state.editing && !(editT > 0)) {
        const bool had = !m_anim.empty() || !m_fade.empty();
        m_anim.clear();
        m_fade.clear();
        return had;
    }
    bool moving = false;
    const double response = m_port.reduceMotion() ? 0.16 : 0.28;
    const std::vector<WidgetKind> kinds = paletteKinds();
    const double width = cardWidth();
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        RectF target = tileFrame(int(i), width);
        auto it = m_anim.find(kinds[i]);
        if (it != m_anim.end()) {
            DampedRect& r = it->second;
            const RectF before = r.current();
            r.x.step(target.minX(), response, dt);
            r.y.step(target.minY(), response, dt);
            r.w.step(tileWidth, response, dt);
            r.h.step(tileHeight, response, dt);
            moving = moving || !(before == r.current());
            continue;
        }
        moving = true;
        // A new tile shows up at its place; it fades in only when the card is already fully shown.
        m_anim[kinds[i]] = DampedRect { { target.minX() }, { target.minY() }, { tileWidth }, { tileHeight } };
        m_fade[kinds[i]] = editT < 0.99 ? Tween::resting(1) : Tween { .from = 0, .to = 1, .start = now, .duration = 0.12 };
    }
    for (auto it = m_anim.begin(); it != m_anim.end();) {
        if (std::find(kinds.begin(), kinds.end(), it->first) == kinds.end()) {
            m_fade.erase(it->first);
            it = m_anim.erase(it);
            moving = true;
        } else {
            ++it;
        }
    }
    for (const auto& [kind, fade] : m_fade)
        moving = moving || !fade.finished(now);
    return moving;
}

std::optional<QImage> WidgetPalette::symbol(const QString& name)
{
    if (auto it = m_symbols.find(name); it != m_symbols.end())
        return it->second;
    std::optional<QImage> image = SymbolCache::image(name, 17, FontWeight::regular, Ink::percent());
    if (!image)
        image = SymbolCache::image(QStringLiteral("square.grid.2x2"), 17, FontWeight::regular, Ink::percent());
    if (image && !image->isNull())
        m_symbols[name] = *image;
    else
        m_symbols.erase(name);
    return image && !image->isNull() ? image : std::nullopt;
}

WidgetPalette::Entrance WidgetPalette::entrance(double alpha) const
{
    if (m_port.reduceMotion())
        return {};
    return { 0.97 + 0.03 * alpha, (1 - alpha) * 6 };
}

std::vector<RectF> WidgetPalette::opaqueArea(double alpha) const
{
    // The body is filled at the card's alpha: opaque only once the card is fully shown.
    if (!(alpha >= 1))
        return {};
    const RectF c = card();
    const Entrance e = entrance(alpha);
    const CardTransform t { c.midX(), c.maxY(), e.scale, e.lift };
    const double radius = 18 * t.scale;
    return IslandView::insideCorners(t.map(c), radius, radius);
}

RectF WidgetPalette::resetButton(double width)
{
    // 8 points of fill either side of the label at least; the button keeps its right edge.
    const double label = std::ceil(measureText(L(QStringLiteral("恢复默认")), systemFont(13, FontWeight::medium)).width);
    const double w = std::max(76.0, label + 16);
    return { width - 84 - w, 9, w, 26 };
}

// A tile's name: on one line at the tile's size, or a little smaller; a name that fits no size
// ("Weather & Calendar", German compounds) takes two lines, broken between words where it has them.
// Only a name too long even for that is cut.
WidgetPalette::TileName WidgetPalette::tileName(const QString& title, double room)
{
    constexpr double size = 11, smallest = 9;
    QFont font = shrunkToFit(title, room, size, smallest, FontWeight::regular);
    if (measureText(title, font).width <= room)
        return { font, { title } };
    // The break that leaves the longer line shortest; between words when there are any, else anywhere.
    const bool words = title.contains(QLatin1Char(' '));
    QStringList best;
    double bestWidth = 0;
    for (int at = 1; at < title.size(); ++at) {
        if (title[at].isLowSurrogate() || (words && title[at] != QLatin1Char(' ')))
            continue;
        QStringList lines { title.left(at).trimmed(), title.mid(at).trimmed() };
        if (lines[0].isEmpty() || lines[1].isEmpty())
            continue;
        if (!words && title[at].isPunct() && lines[1].size() > 0)
            continue; // no line starts with a mark
        const QFont smallestFont = systemFont(smallest, FontWeight::regular);
        double wide = std::max(measureText(lines[0], smallestFont).width, measureText(lines[1], smallestFont).width);
        if (best.isEmpty() || wide < bestWidth) {
            best = lines;
            bestWidth = wide;
        }
    }
    if (best.isEmpty())
        return { font, { truncateEllipsis(title, room, font) } };
    // Two lines stand in the smallest size, so that both keep under the symbol.
    font = systemFont(smallest, FontWeight::regular);
    for (QString& line : best) {
        if (measureText(line, font).width > room)
            line = truncateEllipsis(line, room, font);
    }
    return { font, { best[0], best[1] } };
}

void WidgetPalette::drawPalette(Surface& surface, double alpha)
{
    if (!std::isfinite(alpha))
        return;
    const double now = m_port.now();
    const RectF c = card();
    const double w = c.width;
    const Entrance e = entrance(alpha);
    CardTransform t { c.midX(), c.maxY(), e.scale, e.lift };

    surface.save();
    auto drawBody = [&](Surface& s, double opacity) {
        QPainterPath body = roundedRectPath(t.map(c), 18 * t.scale);
        s.fillPath(body, withAlpha(Ink::island(), opacity));
        s.strokePath(body, Stroke { white(0.1 * opacity), 1 });
    };
    // At rest the card keeps its picture: its fill and edge would cost a pass of the rasterizer every
    // frame. Growing in or fading, it is drawn.
    if (e.scale == 1 && alpha >= 1)
        surface.drawCached(QStringLiteral("palette.card"), t.map(c), 1, 1, drawBody);
    else
        drawBody(surface, alpha);

    const QFont titleFont = systemFont(13, FontWeight::medium);
    const QFont smallFont = systemFont(11, FontWeight::regular);
    const QString title = L(QStringLiteral("小组件"));
    text(surface, t, title, titleFont, Ink::percent(), { c.minX() + 16, c.maxY() - 27 }, alpha);
    double titleWidth = measureText(title, titleFont).width;
    text(surface, t, L(QStringLiteral("拖进灵动岛添加，拖出来移除")), smallFont, Ink::meta(),
        { c.minX() + 16 + titleWidth + 10, c.maxY() - 27 }, alpha);

    QFontMetricsF metrics(titleFont);
    auto button = [&](const RectF& local, double fill, const QString& key, double labelAlpha) {
        RectF r = toView(c, local);
        surface.fillPath(roundedRectPath(t.map(r), 13 * t.scale), white(fill * alpha));
        QString label = L(key);
        double lw = measureText(label, titleFont).width;
        // Centred by the font's ascender and descender, the descender counted negative.
        text(surface, t, label, titleFont, Ink::percent(),
            { r.midX() - lw / 2, r.midY() - (metrics.ascent() - metrics.descent()) / 2 }, labelAlpha);
    };
    button(doneButton(w), m_state.donePressed ? 0.26 : 0.16, QStringLiteral("完成"), alpha);
    button(resetButton(w), m_state.resetPressed ? 0.2 : 0.09, QStringLiteral("恢复默认"), 0.9 * alpha);

    const std::vector<WidgetKind> kinds = paletteKinds();
    if (kinds.empty()) {
        QString all = L(QStringLiteral("所有小组件都已经在灵动岛里了"));
        text(surface, t, all, smallFont, Ink::meta(), { c.midX() - measureText(all, smallFont).width / 2, c.maxY() - 75 },
            alpha);
    }
    for (WidgetKind kind : kinds) {
        auto it = m_anim.find(kind);
        if (it == m_anim.end())
            continue;
        auto fade = m_fade.find(kind);
        double a = alpha * (fade == m_fade.end() ? 1 : fade->second.value(now));
        RectF frame = toView(c, it->second.current());
        RectF plate = t.map(frame);
        surface.drawCached(QStringLiteral("palette.tile"), plate, 1, a, [&](Surface& s, double opacity) {
            s.fillPath(roundedRectPath(plate, 12 * t.scale), white(0.07 * opacity));
        });
        const IslandWidget& widget = WidgetRegistry::widget(kind);
        const TileName name = tileName(widget.title(), frame.width - 8);
        if (std::optional<QImage> image = symbol(widget.symbol())) {
            double dpr = image->devicePixelRatio() > 0 ? image->devicePixelRatio() : 1;
            SizeF size { image->width() / dpr, image->height() / dpr };
            // A name on two lines takes the room under the symbol: the symbol moves up to make it.
            const double top = name.lines.size() > 1 ? 4 : 12;
            RectF at { frame.midX() - size.width / 2, frame.maxY() - top - size.height, size.width, size.height };
            if (a > 0)
                surface.drawImage(*image, t.map(at), std::min(a, 1.0));
        }
        const double pitch = QFontMetricsF(name.font).lineSpacing() * 72.0 / QFontMetricsF(name.font).fontDpi();
        for (std::size_t i = 0; i < name.lines.size(); ++i) {
            const QString& line = name.lines[name.lines.size() - 1 - i];
            text(surface, t, line, name.font, Ink::title(),
                { frame.midX() - measureText(line, name.font).width / 2, frame.minY() + 10 + pitch * double(i) }, a);
        }
    }
    surface.restore();
}
