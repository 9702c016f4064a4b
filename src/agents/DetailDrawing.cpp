#include "agents/DetailDrawing.h"

#include "agents/ApprovalCard.h"
#include "agents/ContextGauge.h"
#include "agents/DetailRows.h"
#include "agents/KeptParts.h"
#include "agents/SessionUI.h"
#include "agents/TerminalRowLayout.h"
#include "foundation/ImageDrawing.h"
#include "foundation/L10n.h"
#include "foundation/Palette.h"
#include "foundation/ReduceMotion.h"
#include "foundation/TextMeasure.h"
#include "foundation/WidgetCanvas.h"
#include "island/CubicBezier.h"
#include "platform/ScaledSurface.h"
#include "platform/ViewPath.h"
#include "widgets/LayoutResult.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace {

using namespace DetailKinds;

double finiteOr(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

double unit(double v) { return std::clamp(finiteOr(v, 0), 0.0, 1.0); }

QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(unit(alpha)));
    return c;
}

const QColor& red()
{
    static const QColor c(255, 69, 58);
    return c;
}

const QColor& blue()
{
    static const QColor c(10, 132, 255);
    return c;
}

const QColor& green()
{
    static const QColor c(48, 209, 88);
    return c;
}

// A text's width as placing reads it: the unscaled font, rounded up.
double widthOf(const QString& text, const QFont& font)
{
    return text.isEmpty() ? 0 : std::ceil(measureText(text, font).width);
}

// A white plate: alpha times the canvas alpha, corner radius times the emphasis.
void plate(Surface& surface, const WidgetCanvas& canvas, const RectF& r, double alpha, double radius)
{
    surface.fillPath(roundedRectPath(canvas.rect(r), radius * canvas.emphasis), withAlpha(Qt::white, alpha * canvas.alpha));
}

void symbol(Surface& surface, const WidgetCanvas& canvas, const QString& name, const RectF& r, const QColor& color,
    double alpha, FontWeight weight = FontWeight::medium)
{
    drawSymbol(surface, name, canvas.rect(r), color, alpha * canvas.alpha, weight);
}

void text(Surface& surface, const WidgetCanvas& canvas, const QString& t, const QFont& font, const QColor& color,
    double x, double midY, std::optional<double> limit = std::nullopt, double alpha = 1)
{
    if (limit)
        limit = std::max(finiteOr(*limit, 0), 0.0);
    canvas.text(surface, t, font, color, x, midY, limit, alpha);
}

// The canvas moved down by dy widget points, the pointer with it.
WidgetCanvas movedDown(WidgetCanvas canvas, double dy)
{
    canvas.topY -= dy * canvas.scaleY;
    if (canvas.pointer)
        canvas.pointer->y -= dy;
    return canvas;
}

// The "+a" and "−d" texts of a row and the width of their block.
struct Counts {
    QString add;
    QString del;
    double width = 0;

    Counts(int a, int d)
    {
        if (a > 0)
            add = QLatin1Char('+') + QString::number(a);
        if (d > 0)
            del = QChar(0x2212) + QString::number(d);
        const double aw = widthOf(add, RowFont::diff());
        width = aw;
        if (!del.isEmpty())
            width += (aw > 0 ? 4 : 0) + widthOf(del, RowFont::diff());
    }

    void draw(Surface& surface, const WidgetCanvas& canvas, double x, double midY) const
    {
        const double aw = widthOf(add, RowFont::diff());
        text(surface, canvas, add, RowFont::diff(), SessionUI::addText(), x, midY);
        text(surface, canvas, del, RowFont::diff(), SessionUI::delText(), aw > 0 ? x + aw + 4 : x, midY);
    }
};

void drawHeading(Surface& surface, const WidgetCanvas& canvas, const Heading& h, double width)
{
    text(surface, canvas, h.text, DetailFont::heading(), Ink::meta(), 0, 8);
    if (!h.trail.isEmpty())
        text(surface, canvas, h.trail, DetailFont::exit(), Ink::meta(), width - widthOf(h.trail, DetailFont::exit()), 8);
}

void drawNote(Surface& surface, const WidgetCanvas& canvas, const Note& n, double width)
{
    double indent = 0;
    if (!n.symbol.isEmpty()) {
        symbol(surface, canvas, n.symbol, RectF(0, 2, 12, 12), Ink::meta(), 1);
        indent = 18;
    }
    const QStringList lines = n.text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i)
        text(surface, canvas, lines[i], DetailFont::body(), Ink::meta(), indent, 8 + 16 * double(i), width - indent);
}

void drawTimeline(Surface& surface, const WidgetCanvas& canvas, const Timeline& t, double width, double breath)
{
    const QColor& dot = t.failed ? red() : t.running ? blue() : green();
    surface.fillPath(ellipsePath(canvas.rect(RectF(1, 9, 6, 6))),
        withAlpha(dot, (t.running ? unit(breath) : 1) * canvas.alpha));

    const double tw = widthOf(t.time, DetailFont::time());
    const double right = width - tw;
    const Counts counts(t.add, t.del);
    const double e = counts.width > 0 ? right - counts.width - 8 : right;

    text(surface, canvas, t.label, DetailFont::label(), Ink::percent(), 20, 12);
    if (!t.target.isEmpty()) {
        const double x = 20 + widthOf(t.label, DetailFont::label()) + 6;
        const double room = std::max(e - 8 - x, 0.0);
        if (room > 8)
            text(surface, canvas, t.target, DetailFont::body(), Ink::title(), x, 12, room);
    }
    if (counts.width > 0)
        counts.draw(surface, canvas, e, 12);
    if (!t.time.isEmpty())
        text(surface, canvas, t.time, DetailFont::time(), t.failed ? red() : Ink::meta(), width - tw, 12);
}

void drawFile(Surface& surface, const WidgetCanvas& canvas, const File& f, double width, double clearness,
    const TerminalsInput& input)
{
    if (input.hover == IslandButton::detailFile(f.index))
        plate(surface, canvas, RectF(0, 0, width, 22), 0.06 + 0.06 * unit(clearness), 6);
    symbol(surface, canvas, QStringLiteral("doc"), RectF(0, 6, 10, 10), Ink::title(), 1);
    const Counts counts(f.add, f.del);
    const double r = width - counts.width;
    const double w = std::min(std::max(r - 100, 40.0), widthOf(f.name, DetailFont::file()));
    text(surface, canvas, f.name, DetailFont::file(), Ink::reply(), 16, 11, w);
    if (!f.dir.isEmpty())
        text(surface, canvas, f.dir, DetailFont::dir(), Ink::meta(), 16 + w + 6, 11, r - 8 - (w + 22));
    if (counts.width > 0)
        counts.draw(surface, canvas, r, 11);
}

void drawEnded(Surface& surface, const WidgetCanvas& canvas, double width)
{
    const QString t = L(QStringLiteral("会话已结束"));
    text(surface, canvas, t, DetailFont::body(), Ink::meta(), std::max((width - widthOf(t, DetailFont::body())) / 2, 0.0), 24);
}

// The room a step card keeps at its right end for the command's copy button and, while it shows, the
// "Copied" label.
double commandReserve(const Step& s, const TerminalsInput& input)
{
    if (!s.command)
        return 0;
    if (copyFlash(IslandButton::of(IslandButton::Kind::detailCopyCommand), input).label > 0.02)
        return 36 + 6 + widthOf(L(QStringLiteral("已复制")), DetailFont::summary());
    return 36;
}

void drawStep(Surface& surface, const WidgetCanvas& canvas, const Step& s, double width, double clearness,
    const TerminalsInput& input)
{
    const double reserve = commandReserve(s, input);
    const double ew = widthOf(s.elapsed, DetailFont::time());
    const QFont& detailFont = s.mono ? DetailFont::code() : DetailFont::body();
    const IslandButton copy = IslandButton::of(IslandButton::Kind::detailCopyCommand);
    const double plateAlpha = 0.06 + 0.06 * unit(clearness);
    PartKey key(s.compact ? QLatin1StringView("detail.step.compact") : QLatin1StringView("detail.step"));
    key << width << plateAlpha << reserve << double(s.mono) << double(s.error) << Ink::percent() << Ink::reply()
        << Ink::meta() << s.symbol << s.label << s.elapsed << double(s.lines.size());
    for (const QString& line : s.lines)
        key << line;
    if (s.compact) {
        drawKept(surface, canvas, canvas.alpha, key, RectF(0, 0, width, 24), [&](Surface& target) {
            plate(target, canvas, RectF(0, 0, width, 24), plateAlpha, 8);
            symbol(target, canvas, s.symbol, RectF(8, 6, 12, 12), s.error ? red() : Ink::percent(), 1);
            const double w
                = std::min(std::max((width - 32 - reserve) * 0.45, 0.0), widthOf(s.label, DetailFont::label()));
            text(target, canvas, s.label, DetailFont::label(), s.error ? red() : Ink::percent(), 24, 12, w);
            QStringList parts;
            for (const QString& line : s.lines)
                parts << line;
            const QString detail = parts.join(QLatin1Char(' '));
            const double rightLimit = width - 8 - reserve - (ew > 0 ? ew + 8 : 0);
            const double x = 24 + w + 6;
            if (!detail.isEmpty() && rightLimit - x > 8)
                text(target, canvas, detail, detailFont, s.error ? red() : Ink::reply(), x, 12, rightLimit - x);
            if (!s.elapsed.isEmpty())
                text(target, canvas, s.elapsed, DetailFont::time(), Ink::meta(), width - 8 - reserve - ew, 12);
        });
        if (s.command)
            drawCopyButton(surface, canvas, RectF(width - 28, 0, 24, 24), copy, input);
        return;
    }
    const double H = s.lines.empty() ? 38 : 15 * double(s.lines.size()) + 42;
    drawKept(surface, canvas, canvas.alpha, key, RectF(0, 0, width, H), [&](Surface& target) {
        plate(target, canvas, RectF(0, 0, width, H), plateAlpha, 12);
        symbol(target, canvas, s.symbol, RectF(10, 13, 12, 12), s.error ? red() : Ink::percent(), 1);
        text(target, canvas, s.label, DetailFont::label(), Ink::percent(), 26, 19,
            width - 36 - reserve - (ew > 0 ? ew + 8 : 0));
        if (!s.elapsed.isEmpty())
            text(target, canvas, s.elapsed, DetailFont::time(), Ink::meta(), width - 10 - reserve - ew, 19);
        for (std::size_t i = 0; i < s.lines.size(); ++i)
            text(target, canvas, s.lines[i], detailFont, s.error ? red() : Ink::reply(), 10, 32 + 15 * (double(i) + 0.5),
                width - 20, s.error ? 0.9 : 1);
    });
    if (s.command)
        drawCopyButton(surface, canvas, RectF(width - 28, 4, 24, 24), copy, input);
}

void drawDiffBox(Surface& surface, const WidgetCanvas& canvas, const Diff& d, const RectF& B)
{
    const double n = double(d.lines.size());
    const double left = B.minX(), right = B.maxX();
    plate(surface, canvas, B, 0.05, 8);
    symbol(surface, canvas, QStringLiteral("doc.text"), RectF(left + 8, 6, 10, 10), Ink::title(), 1);
    const Counts counts(d.add, d.del);
    text(surface, canvas, d.name, DetailFont::fileName(), Ink::title(), left + 22, 11,
        right - 8 - counts.width - 8 - (left + 22));
    counts.draw(surface, canvas, right - 8 - counts.width, 11);
    for (std::size_t i = 0; i < d.lines.size(); ++i) {
        const DiffRow& line = d.lines[i];
        const double t = 22 + 15 * double(i);
        const double mid = t + 7.5;
        const QString sign = QString(QLatin1Char(line.sign));
        if (line.sign == '+' || line.sign == '-') {
            const QColor& band = line.sign == '+' ? SessionUI::addFill() : SessionUI::delFill();
            QPainterPath rect;
            const RectF r = canvas.rect(RectF(left + 4, t, B.width - 8, 15));
            rect.addRect(r.x, r.y, r.width, r.height);
            surface.fillPath(rect, withAlpha(band, 0.16 * canvas.alpha));
        }
        if (line.line)
            text(surface, canvas, QString::number(qlonglong(*line.line)), DetailFont::diffNum(), Ink::meta(), left + 8, mid, 24);
        text(surface, canvas, sign, DetailFont::code(), Ink::meta(), left + 36, mid);
        const QString body = QString::fromStdString(line.text);
        if (!body.isEmpty())
            text(surface, canvas, body, DetailFont::code(), Ink::reply(), left + 48, mid, right - 8 - (left + 48));
    }
    if (d.more) {
        const QString dots(QChar(0x2026));
        text(surface, canvas, dots, DetailFont::code(), Ink::meta(), B.midX() - widthOf(dots, DetailFont::code()) / 2,
            22 + 15 * n + 7.5);
    }
}

void drawDiff(Surface& surface, const WidgetCanvas& canvas, const Diff& d, double width)
{
    const double n = double(d.lines.size());
    const double rows = d.more ? n + 1 : n;
    const RectF B(20, 0, std::max(width - 20, 40.0), 15 * rows + 28);
    PartKey key(QLatin1StringView("detail.diff"));
    key << width << double(d.add) << double(d.del) << double(d.more) << n << Ink::title() << Ink::meta() << Ink::reply()
        << SessionUI::addText() << SessionUI::delText() << SessionUI::addFill() << SessionUI::delFill() << d.name;
    for (const DiffRow& line : d.lines)
        key << QString::number(line.line ? double(*line.line) : -1.0) + QLatin1Char(line.sign)
                + QString::fromStdString(line.text);
    drawKept(surface, canvas, canvas.alpha, key, B, [&](Surface& target) { drawDiffBox(target, canvas, d, B); });
}

void drawOutput(Surface& surface, const WidgetCanvas& canvas, const Output& o, double width, const TerminalsInput& input)
{
    const double n = double(o.lines.size());
    plate(surface, canvas, RectF(0, 0, width, 15 * n + 16), 0.05, 8);
    if (o.lines.empty())
        return;
    for (std::size_t i = 0; i < o.lines.size(); ++i)
        text(surface, canvas, o.lines[i], DetailFont::code(), Ink::reply(), 8, 8 + 15 * (double(i) + 0.5), width - 44);
    drawCopyButton(surface, canvas, RectF(width - 28, 4, 24, 24), IslandButton::of(IslandButton::Kind::detailCopyOutput),
        input);
}

const QColor& stateColor(SessionState state) { return SessionUI::color(state); }

void drawHeader(Surface& surface, const WidgetCanvas& canvas, const DetailPlace& page, const TerminalsInput& input)
{
    const RectF& back = page.backRect;
    plate(surface, canvas, back, 0.1 + 0.08 * unit(input.detailBackHover), back.height * 0.5);
    const QString title = L(QStringLiteral("返回"));
    const double w = widthOf(title, DetailFont::back());
    const double cx = back.midX() - (w + 15) / 2;
    symbol(surface, canvas, QStringLiteral("chevron.left"), RectF(cx, back.midY() - 5.5, 11, 11), Ink::percent(), 1,
        FontWeight::semibold);
    text(surface, canvas, title, DetailFont::back(), Ink::percent(), cx + 11 + 4, back.midY());

    text(surface, canvas, page.project, DetailFont::project(), Ink::percent(), page.projectX, page.projectY, page.projectW);

    if (!page.pill.isEmpty() && page.pillFrame.width > 1) {
        const QColor& k = stateColor(page.state);
        const double alpha = page.pillIdle ? 0.08 : 0.18 + 0.08 * unit(input.clearness);
        surface.fillPath(capsulePath(canvas.rect(page.pillFrame)),
            withAlpha(page.pillIdle ? QColor(Qt::white) : k, alpha * canvas.alpha));
        text(surface, canvas, page.pill, RowFont::pill(), page.pillIdle ? Ink::title() : k, page.pillFrame.minX() + 7,
            page.projectY);
    }
    if (!page.elapsed.isEmpty())
        text(surface, canvas, page.elapsed, DetailFont::time12(), Ink::title(), page.elapsedX, page.projectY);
}

// How far a row has come in the page's staggered reveal, and how far it still slides.
struct Reveal {
    double p = 1;
    double slide = 0;
};

Reveal revealOf(const DetailDrawRow& row, const TerminalsInput& input)
{
    if (!input.detailOpening || ReduceMotion::on())
        return {};
    const double t = std::clamp((finiteOr(input.detailAge, 1e9) - (0.06 + 0.025 * row.reveal)) / 0.18, 0.0, 1.0);
    const double p = CubicBezier::standard().value(t);
    return { p, (1 - p) * 4 };
}

void drawTimelineArea(Surface& surface, const WidgetCanvas& canvas, const DetailPlace& page, const TerminalsInput& input)
{
    const RectF& view = page.viewport;
    surface.save();
    QPainterPath clip;
    const RectF mapped = canvas.rect(view);
    clip.addRect(mapped.x, mapped.y, mapped.width, mapped.height);
    surface.clip(clip);

    const double o = view.minY() - page.scroll;
    for (const DetailDrawRow& row : page.rows) {
        const auto* entry = std::get_if<Timeline>(&row.kind);
        if (!entry || !entry->nextDot)
            continue;
        const double from = row.y + 12 + o;
        const double to = *entry->nextDot + o;
        if (to > from) {
            QPainterPath line;
            const RectF r = canvas.rect(RectF(3.5, from, 1, to - from));
            line.addRect(r.x, r.y, r.width, r.height);
            surface.fillPath(line, withAlpha(Qt::white, 0.1 * canvas.alpha));
        }
    }

    for (const DetailDrawRow& row : page.rows) {
        const Reveal reveal = revealOf(row, input);
        if (reveal.p < 0.02)
            continue;
        const double top = row.y + o + reveal.slide;
        if (top + row.height < view.minY() - 8 || top > view.maxY() + 8)
            continue;
        WidgetCanvas rowCanvas = movedDown(canvas, top);
        rowCanvas.alpha *= reveal.p;
        drawDetailRow(surface, rowCanvas, row.kind, view.width, input.clearness, input.breath, input);
    }

    if (page.maxScroll > 0) {
        QColor edge = Ink::cardBody();
        edge.setAlphaF(float(unit(canvas.alpha * Ink::bodyAlpha())));
        QColor clear = edge;
        clear.setAlphaF(0);
        if (page.scroll > 0.5) {
            const RectF r = canvas.rect(RectF(view.minX(), view.minY(), view.width, 12));
            QPainterPath p;
            p.addRect(r.x, r.y, r.width, r.height);
            surface.fillPath(p, LinearGradient { { r.x, r.minY() }, { r.x, r.maxY() }, { { 0, clear }, { 1, edge } } });
        }
        if (page.scroll < page.maxScroll - 0.5) {
            const RectF r = canvas.rect(RectF(view.minX(), view.maxY() - 12, view.width, 12));
            QPainterPath p;
            p.addRect(r.x, r.y, r.width, r.height);
            surface.fillPath(p, LinearGradient { { r.x, r.minY() }, { r.x, r.maxY() }, { { 0, edge }, { 1, clear } } });
        }
    }
    surface.restore();

    if (page.maxScroll > 0 && page.contentHeight > 0) {
        const double kh = std::max(18.0, view.height * view.height / page.contentHeight);
        const double y = view.minY() + (page.scroll / std::max(page.maxScroll, 1.0)) * (view.height - kh);
        const RectF knob = canvas.rect(RectF(view.maxX() - 3, y, 3, kh));
        surface.fillPath(roundedRectPath(knob, knob.width / 2), withAlpha(Qt::white, 0.26 * canvas.alpha));
    }
}

void drawBottomButton(Surface& surface, const WidgetCanvas& canvas, const RectF& r, const TerminalsInput& input)
{
    const bool pressed = input.pressed == IslandButton::of(IslandButton::Kind::detailGo);
    const double s = !pressed || ReduceMotion::on()
        ? 1
        : 1 - 0.02 * std::clamp((1 - finiteOr(input.pressScale, 1)) / 0.03, 0.0, 1.0);
    auto draw = [&](Surface& target) {
        plate(target, canvas, r, 0.16 + 0.08 * unit(input.detailBottomHover), r.height * 0.5);
        const QString title = L(QStringLiteral("前往终端"));
        const double w = widthOf(title, DetailFont::button());
        const double cx = r.midX() - (w + 22) / 2;
        symbol(target, canvas, QStringLiteral("terminal"), RectF(cx, r.midY() - 7, 14, 14), Ink::percent(), 1);
        text(target, canvas, title, DetailFont::button(), Ink::percent(), cx + 14 + 8, r.midY());
    };
    if (s < 0.999) {
        surface.save();
        ScaledSurface shrunk(surface, s, canvas.rect(r).center());
        draw(shrunk);
        surface.restore();
    } else {
        draw(surface);
    }
}

}

void drawTerminalDetail(Surface& surface, const WidgetCanvas& canvas, const DetailPlace& page, const TerminalsInput& input)
{
    drawHeader(surface, canvas, page, input);
    if (page.summaryFrame.height > 1)
        drawSummary(surface, movedDown(canvas, page.summaryFrame.minY()), page.summaryBefore, page.summaryContext,
            page.summaryAfter, page.summaryFrame.width, page.summaryFrame.height / 2);
    if (page.approval)
        drawApproval(surface, canvas, *page.approval, input);
    if (page.viewport.height > 1 && !page.rows.empty())
        drawTimelineArea(surface, canvas, page, input);
    if (!page.error.isEmpty())
        text(surface, canvas, page.error, DetailFont::summary(), red(), 0, page.errorY + 6, page.viewport.width);
    if (page.bottomRect)
        drawBottomButton(surface, canvas, *page.bottomRect, input);
}

void drawDetailRow(Surface& surface, const WidgetCanvas& canvas, const DetailKind& kind, double width, double clearness,
    double breath, const TerminalsInput& input)
{
    width = finiteOr(width, 0);
    std::visit(
        [&](const auto& row) {
            using T = std::decay_t<decltype(row)>;
            if constexpr (std::is_same_v<T, Summary>)
                drawSummary(surface, canvas, row.before, row.context, row.after, width, 10);
            else if constexpr (std::is_same_v<T, Step>)
                drawStep(surface, canvas, row, width, clearness, input);
            else if constexpr (std::is_same_v<T, Heading>)
                drawHeading(surface, canvas, row, width);
            else if constexpr (std::is_same_v<T, Note>)
                drawNote(surface, canvas, row, width);
            else if constexpr (std::is_same_v<T, Timeline>)
                drawTimeline(surface, canvas, row, width, breath);
            else if constexpr (std::is_same_v<T, Diff>)
                drawDiff(surface, canvas, row, width);
            else if constexpr (std::is_same_v<T, File>)
                drawFile(surface, canvas, row, width, clearness, input);
            else if constexpr (std::is_same_v<T, Output>)
                drawOutput(surface, canvas, row, width, input);
            else if constexpr (std::is_same_v<T, Ended>)
                drawEnded(surface, canvas, width);
        },
        kind);
}

void drawSummary(Surface& surface, const WidgetCanvas& canvas, const QString& before, std::optional<int> context,
    const QString& after, double width, double midY)
{
    const double room = std::max(finiteOr(width, 0), 0.0);
    double x = 0;
    auto sep = [&] {
        if (x <= 0)
            return;
        const QString dot = QStringLiteral(" \u00B7 ");
        text(surface, canvas, dot, DetailFont::summary(), Ink::meta(), x, midY);
        x += widthOf(dot, DetailFont::summary());
    };
    if (!before.isEmpty()) {
        text(surface, canvas, before, DetailFont::summary(), Ink::meta(), 0, midY, room);
        x = std::min(room, widthOf(before, DetailFont::summary()));
    }
    if (context) {
        sep();
        drawContextGauge(surface, canvas, x, midY, *context);
        const QString label = QString::number(*context) + QLatin1Char('%');
        text(surface, canvas, label, DetailFont::time(), Ink::meta(), x + 14, midY);
        x += 14 + widthOf(label, DetailFont::time());
    }
    if (!after.isEmpty()) {
        sep();
        text(surface, canvas, after, DetailFont::summary(), Ink::meta(), x, midY, room - x);
    }
}

CopyFlash copyFlash(IslandButton button, const TerminalsInput& input)
{
    if (input.copiedButton != button || !(input.copiedUntil > input.uptime))
        return {};
    if (ReduceMotion::on())
        return { 1, 0 };
    const CubicBezier ease = CubicBezier::standard();
    const double t = std::clamp(input.uptime - (input.copiedUntil - 1.2), 0.0, 1.2);
    const double swap = ease.value(std::min(t / 0.12, 1.0));
    const double label = t < 0.2 ? ease.value(t / 0.2) : t < 1.0 ? 1 : ease.value(std::max((1.2 - t) / 0.2, 0.0));
    return { swap, label };
}

void drawCopyButton(Surface& surface, const WidgetCanvas& canvas, const RectF& rect, IslandButton button,
    const TerminalsInput& input)
{
    if (input.hover == button)
        surface.fillPath(roundedRectPath(canvas.rect(rect), 6 * canvas.emphasis), withAlpha(Qt::white, 0.12 * canvas.alpha));
    const CopyFlash flash = copyFlash(button, input);
    const RectF icon(rect.midX() - 5.5, rect.midY() - 5.5, 11, 11);
    if (1 - flash.swap > 0.02)
        symbol(surface, canvas, QStringLiteral("doc.on.doc"), icon, Ink::percent(), 1 - flash.swap);
    if (flash.swap > 0.02)
        symbol(surface, canvas, QStringLiteral("checkmark"), icon, Ink::percent(), flash.swap);
    if (flash.label > 0.02) {
        const QString copied = L(QStringLiteral("已复制"));
        text(surface, canvas, copied, DetailFont::summary(), Ink::meta(), rect.minX() - 6 - widthOf(copied, DetailFont::summary()),
            rect.midY(), std::nullopt, flash.label);
    }
}
