#include "island/EditDrawing.h"

#include "foundation/L10n.h"
#include "foundation/Palette.h"
#include "foundation/SystemFont.h"
#include "foundation/TextMeasure.h"
#include "island/IslandLayout.h"
#include "island/LayoutEditor.h"
#include "platform/QPainterSurface.h"
#include "platform/Surface.h"
#include "platform/ViewPath.h"
#include "widgets/IslandWidget.h"
#include "widgets/WidgetRegistry.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(std::clamp(std::isfinite(alpha) ? alpha : 0.0, 0.0, 1.0)));
    return color;
}

QColor white(double alpha)
{
    return withAlpha(Qt::white, alpha);
}

// The dashes of every dashed outline of the edit mode: 4 points on, 3 off.
Stroke dashed(double alpha)
{
    return Stroke { white(alpha), 1, LineCap::butt, { 4, 3 } };
}

void text(Surface& surface, const QString& s, const QFont& font, const QColor& color, PointF at, double alpha)
{
    if (s.isEmpty() || !(alpha > 0.01))
        return;
    surface.drawText(s, font, withAlpha(color, std::min(alpha, 1.0)), at);
}

// The y that centres a line of the font on midY, by its ascender and descender (descender negative).
double centredLine(const QFont& font, double midY)
{
    QFontMetricsF m(font);
    return midY - (m.ascent() - m.descent()) / 2;
}

RectF clampedSize(RectF r)
{
    r.width = std::isfinite(r.width) ? std::max(r.width, 0.0) : 0;
    r.height = std::isfinite(r.height) ? std::max(r.height, 0.0) : 0;
    return r;
}

// A rectangle and radius worth drawing: finite and not empty.
bool drawable(const RectF& r)
{
    return std::isfinite(r.x) && std::isfinite(r.y) && r.width > 0 && r.height > 0 && std::isfinite(r.width)
        && std::isfinite(r.height);
}

}

EditDrawing::EditDrawing(LayoutEditorPort& port, const std::optional<DragState>& drag, const EditorState& state)
    : m_port(port)
    , m_drag(drag)
    , m_state(state)
{
}

RectF EditDrawing::editCard(Placement placement, SizeF size, double menuBar, bool wide)
{
    if (placement != Placement::body)
        return { 0, 2, size.width, std::max(8.0, menuBar - 4) };
    if (wide)
        return { -10, -8, size.width + 20, size.height + 14 };
    return { 0, 0, size.width, size.height };
}

bool EditDrawing::stripCard(WidgetKind kind, const LayoutResult& layout)
{
    return WidgetRegistry::widget(kind).isWide() && layout.terminalsRow.has_value();
}

void EditDrawing::drawEmptySlots(Surface& surface, double alpha)
{
    if (!std::isfinite(alpha))
        return;
    const RectF island = m_port.currentIsland();
    const LayoutResult& layout = m_port.widgets().result();
    const double ox = island.midX() - layout.width / 2;
    auto view = [&](const RectF& r) { return RectF { ox + r.minX(), island.maxY() - r.maxY(), r.width, r.height }; };

    auto earTargeted = [&](Placement side) {
        return m_drag && m_drag->started && m_drag->target && m_drag->target->kind == DropTarget::Case::ear
            && m_drag->target->side == side;
    };
    auto earSlot = [&](const RectF& slot, Placement side) {
        if (!(slot.width > 20))
            return;
        RectF r = view(slot).insetBy(0.5, 0.5);
        const bool targeted = earTargeted(side);
        // The dashes cost a stroker pass each frame; the slot keeps its size while the editor shows.
        surface.drawCached(targeted ? QStringLiteral("edit.ear-slot.on") : QStringLiteral("edit.ear-slot"), r, 2, alpha,
            [&](Surface& s, double opacity) {
                QPainterPath path = roundedRectPath(r, 9);
                if (targeted) {
                    s.fillPath(path, white(0.1 * opacity));
                    s.strokePath(path, dashed(0.4 * opacity));
                } else {
                    s.strokePath(path, dashed(0.2 * opacity));
                }
            });
    };
    earSlot(layout.leftEarSlot, Placement::leftEar);
    earSlot(layout.rightEarSlot, Placement::rightEar);

    drawGridDots(surface, alpha, ox);
    drawNewRowBand(surface, alpha);

    if (layout.emptyZone) {
        RectF zone = view(*layout.emptyZone);
        surface.strokePath(roundedRectPath(zone.insetBy(0.5, 0.5), 12), dashed(0.2 * alpha));
        QFont font = systemFont(12, FontWeight::regular);
        text(surface, L(QStringLiteral("把小组件拖到这里")), font, Ink::meta(),
            { zone.minX() + 16, centredLine(font, zone.midY()) }, alpha);
    }
}

void EditDrawing::drawGridDots(Surface& surface, double alpha, double ox)
{
    const LayoutResult& layout = m_port.widgets().result();
    if (layout.emptyZone || layout.editCols <= 0 || layout.editRows <= 0)
        return;
    const RectF island = m_port.currentIsland();
    const LayoutModel shown = LayoutEditor::shown(m_port.widgets().model(), m_drag, m_port.widgets().context());
    std::set<GridPos> occupied;
    for (const auto& [kind, cell] : layout.positions) {
        if (shown.size(kind) == WidgetSize::wide)
            continue;
        GridSpan span = kind == WidgetKind::terminals ? GridSpan { 8, 4 } : shown.span(kind, m_port.widgets().context());
        for (int i = 0; i < span.cols; ++i)
            for (int j = 0; j < span.rows; ++j)
                occupied.insert(GridPos { cell.col + i, cell.row + j });
    }
    for (int row = 0; row < layout.editRows - 1; row += 2) {
        for (int col = 0; col < layout.editCols - 1; col += 2) {
            if (occupied.count({ col, row }) || occupied.count({ col + 1, row }) || occupied.count({ col, row + 1 })
                || occupied.count({ col + 1, row + 1 }))
                continue;
            double y = layout.bodyTop + 48.0 * row;
            if (layout.terminalsRow && row >= *layout.terminalsRow)
                y += layout.terminalsHeight + 8;
            RectF square { ox + 22 + 48.0 * col, island.maxY() - y - 88, 88, 88 };
            // Dozens of the same faint square: rendered once, then copied.
            surface.drawCached(QStringLiteral("edit.grid-square"), square, 1, alpha, [&](Surface& s, double opacity) {
                s.fillPath(roundedRectPath(square, 18), white(0.03 * opacity));
            });
        }
    }
}

void EditDrawing::drawNewRowBand(Surface& surface, double alpha)
{
    if (std::optional<RectF> band = m_port.insertRowBandView())
        m_rowHintRect = band;
    double a = m_state.rowHintT.value(m_port.now()) * alpha;
    if (!(a > 0.01) || !m_rowHintRect || m_rowHintRect->isEmpty())
        return;
    RectF r = *m_rowHintRect;
    QPainterPath band = roundedRectPath(r.insetBy(0.5, 0.5), 14);
    surface.fillPath(band, white(0.06 * a));
    surface.strokePath(band, Stroke { white(0.34 * a), 1 });

    QFont font = systemFont(11, FontWeight::medium);
    QString label = L(QStringLiteral("新的一行"));
    double x = r.minX() + 12;
    if (m_drag) {
        if (auto f = m_port.widgets().shownFrames().find(m_drag->kind); f != m_port.widgets().shownFrames().end())
            x = m_port.currentIsland().midX() + f->second.current().maxX() + 12;
    }
    if (x + measureText(label, font).width + 12 <= r.maxX())
        text(surface, label, font, Ink::meta(), { x, centredLine(font, r.midY()) }, a);
}

void EditDrawing::drawPlaceholder(Surface& surface, WidgetKind kind, double alpha)
{
    if (!(alpha > 0.01))
        return;
    auto f = m_port.widgets().shownFrames().find(kind);
    auto placement = m_port.widgets().result().placements.find(kind);
    if (f == m_port.widgets().shownFrames().end() || placement == m_port.widgets().result().placements.end())
        return;
    RectF frame = f->second.current();
    const bool wide = stripCard(kind, m_port.widgets().result());
    RectF card = editCard(placement->second, frame.size(), m_port.widgets().context().menuBar, wide);
    RectF island = m_port.currentIsland();
    RectF r = clampedSize({ island.midX() + frame.minX() + card.minX(), island.maxY() - frame.minY() - card.maxY(),
        card.width, card.height });
    r = r.insetBy(0.5, 0.5);
    if (!drawable(r))
        return;
    double radius = placement->second == Placement::body ? std::min(18.0, r.height / 2) : 9;
    QPainterPath path = roundedRectPath(r, radius);
    surface.fillPath(path, white(0.1 * alpha));
    surface.strokePath(path, dashed(0.4 * alpha));
}

void EditDrawing::drawPreview(Surface& surface)
{
    if (!m_drag || !m_drag->started)
        return;
    const DragState& d = *m_drag;
    const double lift = d.lift.value(m_port.now());
    if (!std::isfinite(lift) || !std::isfinite(d.pointer.x) || !std::isfinite(d.pointer.y))
        return;
    const double left = d.pointer.x - d.grab.x * lift;
    const double top = std::min(d.pointer.y + d.grab.y * lift, m_port.viewTop() - 2);

    WidgetCanvas canvas;
    canvas.originX = left;
    canvas.topY = top;
    canvas.scaleX = canvas.scaleY = lift;
    canvas.emphasis = lift;
    canvas.alpha = 1;

    double strength = m_port.reduceMotion() ? 1 : std::clamp((lift - 0.94) / (1.04 - 0.94), 0.0, 1.0);
    const bool wide = stripCard(d.kind, m_port.widgets().result());
    RectF card = editCard(Placement::body, d.size, m_port.widgets().context().menuBar, wide);
    RectF r = clampedSize({ left + card.minX() * lift, top - card.maxY() * lift, card.width * lift, card.height * lift });
    if (drawable(r)) {
        QPainterPath path = roundedRectPath(r, std::min(18.0, r.height / 2));
        surface.save();
        if (strength > 0.01)
            surface.setShadow(Shadow { QColor::fromRgbF(0, 0, 0, float(0.45 * strength)), 18, { 0, -6 } });
        surface.fillPath(path, QColor::fromRgbF(0.12f, 0.12f, 0.12f, 0.97f));
        surface.restore();
        surface.strokePath(path, Stroke { white(0.12), 1 });
    }
    if (d.kind == WidgetKind::terminals)
        WidgetRegistry::widget(d.kind).draw(surface, canvas, Placement::body, d.size, m_port.widgets().context());
    else
        drawEditingWidget(surface, d.kind, canvas, d.size, Placement::body);
}

std::optional<RectF> EditDrawing::previewArea() const
{
    if (!m_drag || !m_drag->started)
        return std::nullopt;
    const DragState& d = *m_drag;
    const double lift = d.lift.value(m_port.now());
    const double top = std::min(m_port.viewTop() - 2, d.pointer.y + d.grab.y * lift);
    // The card (a wide one reaches 10 points out), the picture's 8-point margin and the stroke lie within
    // 14 points across and 12 up and down; the shadow's image reaches 28 points beyond the card (3 × its
    // deviation of 9, and a pixel) and is dropped 6 points.
    RectF r { d.pointer.x - (d.grab.x + 14) * lift, top - (d.size.height + 12) * lift, (d.size.width + 28) * lift,
        (d.size.height + 24) * lift };
    r = r.insetBy(-28, -28);
    r.y -= 6;
    r.height += 6;
    if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.width) || !std::isfinite(r.height)
        || r.width <= 0 || r.height <= 0)
        return std::nullopt;
    return r;
}

QImage EditDrawing::makePicture(SizeF size, double scale)
{
    double w = std::ceil((size.width + 16) * scale);
    double h = std::ceil((size.height + 16) * scale);
    // Beyond this a picture would take more memory than a whole screen of them; draw live instead.
    constexpr double largest = 16384;
    if (!(w >= 1 && h >= 1 && w <= largest && h <= largest))
        return {};
    QImage image(int(w), int(h), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    return image;
}

void EditDrawing::drawEditingWidget(
    Surface& surface, WidgetKind kind, const WidgetCanvas& canvas, SizeF size, Placement placement)
{
    if ((!m_state.editing && !(m_state.editT.value(m_port.now()) > 0.01)) || kind == WidgetKind::terminals) {
        draw(surface, kind, canvas, size, placement);
        return;
    }
    const double scale = m_port.backingScale();
    const quint64 language = L10n::revision();
    auto valid = [&](const EditWidgetImage& e) {
        return e.size == size && e.placement == placement && e.scale == scale && e.language == language;
    };
    auto it = m_images.find(kind);
    if (it == m_images.end() || !valid(it->second)) {
        QImage image = std::isfinite(scale) && scale > 0 ? makePicture(size, scale) : QImage();
        if (!image.isNull()) {
            QPainter painter(&image);
            {
                QPainterSurface picture(painter, size.height + 16);
                WidgetCanvas local;
                local.originX = 8;
                local.topY = size.height + 8;
                WidgetRegistry::widget(kind).draw(picture, local, placement, size, m_port.widgets().context());
            }
            painter.end();
            m_images[kind] = EditWidgetImage { size, placement, scale, language, image };
            ++m_renders;
        }
        it = m_images.find(kind);
    }
    // An older picture still serves while its size and placement match.
    if (it != m_images.end() && it->second.size == size && it->second.placement == placement) {
        RectF dest = canvas.rect({ -8, -8, size.width + 16, size.height + 16 });
        surface.drawImage(it->second.image, dest, std::isfinite(canvas.alpha) ? std::clamp(canvas.alpha, 0.0, 1.0) : 0);
        return;
    }
    draw(surface, kind, canvas, size, placement);
}

void EditDrawing::draw(Surface& surface, WidgetKind kind, const WidgetCanvas& canvas, SizeF size, Placement placement)
{
    if (kind == WidgetKind::terminals && placement == Placement::body && m_port.widgets().result().terminals) {
        const TerminalsPlace& place = *m_port.widgets().result().terminals;
        const LayoutModel shown = LayoutEditor::shown(m_port.widgets().model(), m_drag, m_port.widgets().context());
        const WidgetSize* stored = shown.sizes.get(WidgetKind::terminals);
        if (place.bars.empty() && !place.approval && stored && *stored == WidgetSize::large && !m_port.widgets().context().editing) {
            canvas.empty(surface, QStringLiteral("sparkles"), L(QStringLiteral("还没有会话")),
                L(QStringLiteral("agent 干活时会出现在这里")), DS::running(), size);
            return;
        }
    }
    WidgetRegistry::widget(kind).draw(surface, canvas, placement, size, m_port.widgets().context());
}
