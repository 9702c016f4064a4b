#include "agents/TerminalsWidget.h"

#include "agents/ApprovalCard.h"
#include "agents/DetailDrawing.h"
#include "agents/DetailLayout.h"
#include "agents/RowDrawing.h"
#include "agents/TerminalRowLayout.h"
#include "foundation/L10n.h"
#include "foundation/Palette.h"
#include "foundation/ReduceMotion.h"
#include "foundation/SystemFont.h"
#include "foundation/TextMeasure.h"
#include "foundation/WidgetCanvas.h"
#include "platform/Surface.h"
#include "platform/ViewPath.h"
#include "widgets/WidgetContext.h"
#include "widgets/WidgetRegistry.h"

#include <algorithm>
#include <cmath>

namespace {

double finiteOr(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

const QFont& countFont()
{
    static const QFont f = systemFont(13, FontWeight::medium);
    return f;
}

QPainterPath rectPath(const RectF& r)
{
    QPainterPath p;
    p.addRect(r.x, r.y, r.width, r.height);
    return p;
}

// A strip across the viewport that fades the rows into the island's body toward the viewport's edge
// it lies on. The gradient runs up the screen (the view's y grows upward), so a strip on the top edge is
// dense at its upper end and one on the bottom edge at its lower end.
enum class Edge { top, bottom };
void edge(Surface& surface, const WidgetCanvas& canvas, const RectF& strip, Edge side, double alpha)
{
    QColor dense = Ink::cardBody();
    dense.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    QColor clear = dense;
    clear.setAlphaF(0);
    const RectF r = canvas.rect(strip);
    const bool denseAbove = side == Edge::top;
    surface.fillPath(rectPath(r),
        LinearGradient { { r.x, r.minY() }, { r.x, r.maxY() },
            { { 0, denseAbove ? clear : dense }, { 1, denseAbove ? dense : clear } } });
}

// The list canvas already carries the list's fade in its alpha.
void drawList(
    Surface& surface, const WidgetCanvas& list, const TerminalsPlace& place, const TerminalsInput& input, bool editing)
{
    if (!place.countText.isEmpty() && list.alpha > 0.01) {
        const QFont font = scaledFont(countFont(), std::max(13 * list.emphasis, 4.0));
        QColor ink = Ink::title();
        ink.setAlphaF(float(std::clamp(list.alpha, 0.0, 1.0)));
        surface.drawText(place.countText, font, ink,
            { list.originX, list.topY - place.countBaseline * list.scaleY });
    }

    const bool scrolls = place.maxScroll > 0;
    if (scrolls) {
        surface.save();
        surface.clip(rectPath(list.rect(place.viewport)));
    }
    for (const BarPlace& bar : place.bars)
        if (bar.visible)
            drawRow(surface, list, bar, input);
    if (!scrolls)
        return;

    const RectF& view = place.viewport;
    if (!editing) {
        const double alpha = Ink::bodyAlpha() * list.alpha;
        if (place.scroll > 0.5)
            edge(surface, list, RectF(view.minX(), view.minY(), view.width, 12), Edge::top, alpha);
        if (place.scroll < place.maxScroll - 0.5)
            edge(surface, list, RectF(view.minX(), view.maxY() - 12, view.width, 12), Edge::bottom, alpha);
    }
    surface.restore();

    const double k
        = std::max(place.contentHeight >= 1 ? view.height * view.height / place.contentHeight : 0.0, 18.0);
    const double top = view.minY() + place.scroll / std::max(place.maxScroll, 1.0) * (view.height - k);
    const RectF knob = list.rect(RectF(view.maxX() - 2, top, 3, k));
    QColor white = Qt::white;
    white.setAlphaF(float(std::clamp(0.26 * list.alpha, 0.0, 1.0)));
    surface.fillPath(roundedRectPath(knob, knob.width / 2), white);
}

}

TerminalsWidget::TerminalsWidget(const WidgetFields& fields)
    : IslandWidget(fields)
{
}

bool TerminalsWidget::install()
{
    return WidgetRegistry::installFactory(WidgetKind::terminals,
        [](const WidgetFields& fields) -> std::unique_ptr<IslandWidget> { return std::make_unique<TerminalsWidget>(fields); });
}

QString TerminalsWidget::title() const { return L(QStringLiteral("终端")); }

double TerminalsWidget::bodyHeight(double width, double limit, const WidgetContext& ctx)
{
    return place(width, limit, ctx).height;
}

void TerminalsWidget::draw(
    Surface& surface, const WidgetCanvas& canvas, Placement, SizeF size, const WidgetContext& ctx)
{
    draw(surface, canvas, place(size.width, std::max(size.height, 1.0), ctx), ctx.terminals, ctx.editing);
}

TerminalsPlace TerminalsWidget::place(double width, double limit, const WidgetContext& ctx)
{
    const bool quota = ctx.quota.has_value();
    const quint64 language = L10n::revision();
    if (m_last && m_last->width == width && m_last->limit == limit && m_last->quota == quota
        && m_last->language == language && m_last->rows.sameAs(ctx.terminals))
        return m_last->place;
    TerminalsPlace laid = placeTerminals(width, limit, quota, ctx.terminals);
    if (TerminalRowsRead::plain(ctx.terminals))
        m_last = LastPlace { width, limit, quota, language, TerminalRowsRead(ctx.terminals), laid };
    else
        m_last.reset();
    return laid;
}

bool TerminalsWidget::isAnimating(Placement, const WidgetContext& ctx)
{
    // While the detail page slides the list moves as a whole, and the island repaints all of it.
    const TerminalsInput& input = ctx.terminals;
    if (std::fabs(finiteOr(input.detailT, 0)) > 0.001 || ReduceMotion::on())
        return false;
    return std::any_of(input.pieces.begin(), input.pieces.end(),
        [](const Piece& piece) { return piece.state == SessionState::running; });
}

std::vector<RectF> TerminalsWidget::animatedRects(Placement, SizeF size, const WidgetContext& ctx)
{
    const TerminalsPlace laid = place(size.width, std::max(size.height, 1.0), ctx);
    std::vector<RectF> rects;
    for (const BarPlace& bar : laid.bars) {
        if (!bar.visible || bar.state != SessionState::running)
            continue;
        // The dot and the badge as the row draws them, with room for the badge's activity ring; a row
        // cut by the scroll viewport keeps to it.
        RectF dot(bar.dotX, bar.row.line1 - 3, 6, 6);
        RectF badge = RectF(14, bar.row.line1 - 10, 20, 20).insetBy(-4, -4);
        for (RectF r : { dot.insetBy(-1, -1), badge }) {
            if (laid.maxScroll > 0)
                r = r.intersected(laid.viewport);
            if (!r.isEmpty())
                rects.push_back(r);
        }
    }
    return rects;
}

std::vector<IslandWidget::TickingText> TerminalsWidget::tickingTexts(Placement, SizeF size, const WidgetContext& ctx)
{
    // While the detail page shows or slides, the list moves as a whole and the page draws elapsed times of
    // its own; the repaint key holds them then.
    if (std::fabs(finiteOr(ctx.terminals.detailT, 0)) > 0.001)
        return {};
    const TerminalsPlace laid = place(size.width, std::max(size.height, 1.0), ctx);
    std::vector<TickingText> texts;
    for (const BarPlace& bar : laid.bars) {
        if (!bar.visible || bar.row.elapsed.isEmpty())
            continue;
        // The digits are drawn centred on the first line; the height holds any face of the 11 pt digit font.
        const double width = std::ceil(measureText(bar.row.elapsed, RowFont::digit()).width) + 1;
        RectF r(bar.row.elapsedX, bar.row.line1 - 9, width, 18);
        if (laid.maxScroll > 0)
            r = r.intersected(laid.viewport);
        texts.push_back({ r, bar.row.elapsed });
    }
    return texts;
}

void TerminalsWidget::draw(Surface& surface, const WidgetCanvas& canvas, const TerminalsPlace& place,
    const TerminalsInput& input, bool editing)
{
    if (place.approval)
        drawApproval(surface, canvas, *place.approval, input);

    const double E = std::clamp(finiteOr(input.detailT, 0), 0.0, 1.0);
    const double L = E >= 0.6 ? 0 : 1 - E / 0.6;
    const double P = E <= 0.25 ? 0 : std::min((E - 0.25) / 0.75, 1.0);
    const double s = ReduceMotion::on() ? 0 : 12;

    if (L > 0.01) {
        WidgetCanvas list = canvas;
        list.originX -= E * s * canvas.scaleX;
        list.alpha *= L;
        if (list.pointer)
            list.pointer->x += E * s;
        drawList(surface, list, place, input, editing);
    }
    if (P > 0.01 && place.detail) {
        WidgetCanvas page = canvas;
        page.originX += (1 - E) * s * canvas.scaleX;
        page.alpha *= P;
        if (page.pointer)
            page.pointer->x -= (1 - E) * s;
        drawTerminalDetail(surface, page, *place.detail, input);
    }
}

TerminalsPlace placeTerminals(double width, double limit, bool quota, const TerminalsInput& input)
{
    width = std::max(finiteOr(width, 0), 0.0);
    limit = std::max(finiteOr(limit, 0), 0.0);

    TerminalsPlace place;
    const QString count = L10n::terminalCount(input.count);
    const QString cut = truncateEllipsis(count, std::max(width, 8.0), countFont());
    place.countText = cut.isEmpty() ? count : cut;
    place.countBaseline = ascender(systemFont(quota ? 16 : 15));
    double headerBottom = place.countBaseline + fontExtents(countFont()).descent;

    if (input.approval && !input.approvalInDetail) {
        place.approval = placeApproval(*input.approval, headerBottom + 10, width, limit, !input.pieces.empty(), input);
        headerBottom = place.approval->rect.maxY();
    }

    if (input.pieces.empty()) {
        place.height = headerBottom;
    } else {
        const double listTop = place.approval ? place.approval->rect.maxY() + 14 : headerBottom + 20;
        const double room = std::max(limit - listTop, 0.0);
        const std::size_t n = input.pieces.size();
        auto heightOf = [&](const Piece& piece, bool compact) { return compact || piece.step.isEmpty() ? 32.0 : 48.0; };
        std::vector<bool> compact(n, false);
        auto total = [&] {
            double sum = 4 * double(n - 1);
            for (std::size_t i = 0; i < n; ++i)
                sum += heightOf(input.pieces[i], compact[i]);
            return sum;
        };
        double content = total();
        if (content > room) {
            for (std::size_t i = 0; i < n; ++i)
                compact[i] = !input.protectedIDs.contains(input.pieces[i].id);
            content = total();
        }
        const double first = heightOf(input.pieces[0], compact[0]);
        const double viewHeight = content > room ? std::max(room, first) : content;
        place.maxScroll = std::max(content - viewHeight, 0.0);
        place.scroll = std::clamp(finiteOr(input.scroll, 0), 0.0, place.maxScroll);
        place.viewport = RectF(-8, listTop, width + 16, viewHeight);
        place.contentHeight = content;

        // Only the rows in view are laid out: measuring and cutting a row's texts is what costs, and a
        // list of thousands of sessions would pay it for every row on every frame. A row is in view when
        // it reaches more than half a point into the viewport; the rest only advance the top.
        double top = listTop - place.scroll;
        for (std::size_t i = 0; i < n; ++i) {
            const Piece& piece = input.pieces[i];
            const double h = heightOf(piece, compact[i]);
            if (top >= listTop + viewHeight - 0.5)
                break;
            if (!(listTop + 0.5 < top + h)) {
                top += h + 4;
                continue;
            }
            BarPlace bar;
            bar.id = piece.id;
            bar.row = layoutTerminalRow(piece, top, width, compact[i]);
            bar.title = bar.row.project;
            bar.titleX = 42;
            bar.titleW = bar.row.projectW;
            bar.titleBaseline = bar.row.line1 + lineBox(RowFont::name()) / 2;
            bar.replyText = bar.row.step;
            bar.replyX = stepTextX;
            bar.replyW = std::max(width - stepTextX, 0.0);
            bar.replyBaseline = bar.row.line2.value_or(bar.row.line1) + lineBox(RowFont::step()) / 2;
            bar.draft = piece.draft;
            bar.showField = piece.showField;
            if (piece.asking)
                bar.lightX = 0;
            bar.hit = bar.row.plate;
            bar.state = piece.state;
            bar.visible = true;
            place.bars.push_back(std::move(bar));
            top += h + 4;
        }
        place.height = listTop + viewHeight;
    }

    if (input.detailPiece && (input.detailID || input.detailT > 0.001)) {
        const double top = place.approval ? place.approval->rect.maxY() + 8 : 0;
        place.detail = placeTerminalDetail(*input.detailPiece, input, width, limit, top, place.height);
        place.height = place.detail->totalHeight;
    }
    return place;
}
