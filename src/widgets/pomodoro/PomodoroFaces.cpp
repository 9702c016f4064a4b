// The faces of the pomodoro widget's body: the classic face in three sizes and the tomato, tide and
// digits skins, with the buttons every face shares. Each reads the timer at the draw.

#include "foundation/DrawingHelpers.h"
#include "foundation/L10n.h"
#include "foundation/WidgetCanvas.h"
#include "widgets/WidgetContext.h"
#include "widgets/pomodoro/Pomodoro.h"
#include "widgets/pomodoro/PomodoroLook.h"
#include "widgets/pomodoro/PomodoroWidget.h"

#include <cmath>
#include <numbers>

namespace {

using PomodoroLook::clockFont;
using PomodoroLook::phaseColor;

constexpr double pi = std::numbers::pi;

double hoverOn(const WidgetCanvas& canvas, const RectF& rect)
{
    if (canvas.pointer && rect.insetBy(-3, -3).contains(*canvas.pointer))
        return canvas.hoverAmount;
    return 0;
}

// The square of `side` centred on the rectangle.
RectF centredSquare(const RectF& rect, double side)
{
    return { rect.midX() - side / 2, rect.midY() - side / 2, side, side };
}

// A filled oval of a widget rectangle, at the colour's alpha × the canvas alpha.
void oval(Surface& surface, const WidgetCanvas& canvas, const RectF& widgetRect, const QColor& color)
{
    const RectF r = canvas.rect(widgetRect);
    if (!(canvas.alpha > DrawCutoff::fill) || r.isEmpty())
        return;
    surface.fillPath(ellipsePath(r), scaledAlpha(color, canvas.alpha));
}

void drawGlyph(Surface& surface, const WidgetCanvas& canvas, const QString& name, const RectF& widgetRect,
    const QColor& color, double alpha)
{
    drawSymbol(surface, name, canvas.rect(widgetRect), color, alpha * canvas.alpha, FontWeight::semibold);
}

// One line centred on x: its left edge at x − min(maxWidth, measured width) / 2.
void centredText(Surface& surface, const WidgetCanvas& canvas, const QString& text, const QFont& font,
    const QColor& color, double x, double midY, std::optional<double> maxWidth, double alpha)
{
    double width = std::ceil(measureText(text, font).width);
    if (maxWidth)
        width = std::min(width, *maxWidth);
    canvas.text(surface, text, font, color, x - width / 2, midY, maxWidth, alpha);
}

// The ring's arc from twelve o'clock, clockwise on screen, over the fraction p of the turn.
QPainterPath progressArc(PointF center, double radius, double p)
{
    return arcPath(center, radius, pi / 2, pi / 2 - 2 * pi * p, ArcDirection::clockwise);
}

double clockAlpha(const Pomodoro& t)
{
    return t.paused() ? 0.6 : 1;
}

QString blockName(const Pomodoro& t)
{
    switch (t.phase()) {
    case PomodoroPhase::shortBreak:
        return L(QStringLiteral("短休息"));
    case PomodoroPhase::longBreak:
        return L(QStringLiteral("长休息"));
    default:
        return PomodoroPresets::title(t.file().preset);
    }
}

}

QString PomodoroWidget::skinCaption() const
{
    const Pomodoro& t = timer();
    if (t.phase() == PomodoroPhase::idle)
        return chipText();
    if (t.paused())
        return L(QStringLiteral("已暂停"));
    return blockName(t);
}

QString PomodoroWidget::statusLine(double maxWidth) const
{
    Pomodoro& t = timer();
    t.rollDay();
    QStringList parts;
    if (t.paused()) {
        parts << L(QStringLiteral("已暂停")) << blockName(t);
    } else {
        parts << blockName(t);
        if (t.phase() == PomodoroPhase::focus)
            parts << L10n::format(QStringLiteral("第 %d 个"), { t.file().round + 1 });
    }
    parts << L10n::format(QStringLiteral("今天 %d 个"), { t.file().today });
    const QFont font = PomodoroLook::subFont();
    const QString separator = QStringLiteral(" · ");
    while (parts.size() >= 2 && std::ceil(measureText(parts.join(separator), font).width) > maxWidth)
        parts.removeLast();
    return parts.join(separator);
}

bool PomodoroWidget::drawSkin(Surface& surface, const WidgetCanvas& canvas, SizeF size) const
{
    const QString skin = m_sources.skin();
    if (skin == QLatin1String("tomato"))
        drawTomato(surface, canvas, size);
    else if (skin == QLatin1String("tide"))
        drawTide(surface, canvas, size);
    else if (skin == QLatin1String("digits"))
        drawDigits(surface, canvas, size);
    else
        return false;
    return true;
}

void PomodoroWidget::drawButtons(Surface& surface, const WidgetCanvas& canvas, SizeF size) const
{
    if (!(canvas.alpha > DrawCutoff::image))
        return;
    const Pomodoro& t = timer();
    const Buttons b = buttons(size);
    const double a = hoverOn(canvas, b.play);
    oval(surface, canvas, b.play, whiteAt(0.1 + 0.08 * a));
    drawGlyph(surface, canvas, t.file().endAt ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"),
        centredSquare(b.play, 12), Ink::percent(), 0.8 + 0.2 * a);
    if (t.phase() == PomodoroPhase::idle || !b.skip)
        return;
    const double s = hoverOn(canvas, *b.skip);
    if (0.12 * s > 0.005)
        oval(surface, canvas, *b.skip, whiteAt(0.12 * s));
    drawGlyph(surface, canvas,
        t.file().endAt ? QStringLiteral("forward.end.fill") : QStringLiteral("arrow.counterclockwise"),
        centredSquare(*b.skip, 11), Ink::percent(), 0.8 + 0.2 * s);
}

void PomodoroWidget::drawBody(Surface& surface, const WidgetCanvas& canvas, SizeF size, const WidgetContext&) const
{
    const SizeClass sizeClass = PomodoroWidget::sizeClass(size);
    if (sizeClass == SizeClass::large) {
        drawLarge(surface, canvas, size);
        return;
    }
    Pomodoro& t = timer();
    const bool idle = t.phase() == PomodoroPhase::idle;
    const bool onBreak = PomodoroPhases::isBreak(t.phase());
    const QColor c = phaseColor(t);
    const double u = sizeClass == SizeClass::small ? 40 : 36;
    const RectF ring { 12, 12, u, u };

    const RectF mapped = canvas.rect(ring);
    if (canvas.alpha > DrawCutoff::image && mapped.width > 4) {
        const double lw = std::max(1.0, 0.075 * mapped.width);
        const RectF strokeRect = mapped.insetBy(lw / 2, lw / 2);
        surface.strokePath(ellipsePath(strokeRect), { whiteAt(0.12 * canvas.alpha), lw, LineCap::butt });
        if (!idle)
            surface.fillPath(ellipsePath(strokeRect.insetBy(lw, lw)), scaledAlpha(replacedAlpha(c, 0.1), canvas.alpha));
        const double p = t.progress();
        if (p > 0.001) {
            surface.strokePath(progressArc(strokeRect.center(), strokeRect.width / 2, p),
                { scaledAlpha(c, canvas.alpha), lw, LineCap::round });
        }
    }
    const double inset = 0.3 * u;
    drawGlyph(surface, canvas,
        onBreak ? QStringLiteral("cup.and.saucer.fill") : PomodoroLook::presetSymbol(t.file().preset),
        ring.insetBy(inset, inset), idle ? Pomodoro::focusColor() : c, idle ? 0.75 : 1);

    const QString clock = Pomodoro::clock(t.remaining());
    if (sizeClass == SizeClass::small)
        canvas.text(
            surface, clock, clockFont(24, FontWeight::medium), Ink::percent(), 12, 66, std::nullopt, clockAlpha(t));
    else
        canvas.text(surface, clock, clockFont(26, FontWeight::medium), Ink::percent(), 12 + 36 + 10, 30, std::nullopt,
            clockAlpha(t));

    if (sizeClass == SizeClass::medium) {
        const Buttons b = buttons(size);
        if (idle) {
            if (std::optional<RectF> chip = chipRect(size)) {
                const double a = hoverOn(canvas, *chip);
                drawTile(surface, canvas.rect(*chip), 9, whiteAt(a > 0 ? 0.06 + 0.08 * a : 0.06), canvas.alpha);
                drawGlyph(surface, canvas, PomodoroLook::presetSymbol(t.file().preset),
                    { chip->minX() + 5, chip->midY() - 5, 10, 10 }, Pomodoro::focusColor(), 1);
                canvas.text(surface, chipText(), PomodoroLook::chipFont(), Ink::reply(), chip->minX() + 18,
                    chip->midY(), chip->width - 22, 1);
            }
            t.rollDay();
            const QString today = QString::number(t.file().today);
            const QFont countFont = clockFont(15, FontWeight::semibold);
            canvas.text(surface, today, countFont, Ink::percent(),
                size.width - 12 - std::ceil(measureText(today, countFont).width), 25, std::nullopt, 1);
            const QString label = L(QStringLiteral("今天"));
            const QFont labelFont = systemFont(9, FontWeight::medium);
            canvas.text(surface, label, labelFont, Ink::title(),
                size.width - 12 - std::ceil(measureText(label, labelFont).width), 40, std::nullopt, 1);
        } else {
            const double maxWidth = b.play.minX() - 18;
            const QColor color = onBreak ? QColor::fromRgbF(0.55f, 0.9f, 0.62f) : Ink::title();
            canvas.text(surface, statusLine(maxWidth), PomodoroLook::subFont(), color, 12, b.play.midY(), maxWidth, 1);
        }
    }
    drawButtons(surface, canvas, size);
}

void PomodoroWidget::drawLarge(Surface& surface, const WidgetCanvas& canvas, SizeF size) const
{
    Pomodoro& t = timer();
    const bool idle = t.phase() == PomodoroPhase::idle;
    const bool onBreak = PomodoroPhases::isBreak(t.phase());
    const QColor c = phaseColor(t);
    const double cx = size.width / 2;
    const double cy = size.width < 120 ? 62 : 64;

    if (canvas.alpha > DrawCutoff::fill) {
        const double scale = std::min(canvas.scaleX, canvas.scaleY);
        const double radius = 46 * scale;
        const double lw = 7 * scale;
        const PointF centre { canvas.originX + cx * canvas.scaleX, canvas.topY - cy * canvas.scaleY };
        if (radius > 0 && lw > 0) {
            surface.strokePath(ellipsePath({ centre.x - radius, centre.y - radius, 2 * radius, 2 * radius }),
                { scaledAlpha(DS::track(), canvas.alpha), lw, LineCap::butt });
            const double q = idle ? 0 : std::min(t.progress(), 1.0);
            if (q > 0.001)
                surface.strokePath(
                    progressArc(centre, radius, q), { scaledAlpha(c, canvas.alpha), lw, LineCap::round });
        }
    }
    centredText(surface, canvas, Pomodoro::clock(t.remaining()), clockFont(28, FontWeight::medium), DS::ink1(), cx,
        cy - 4, std::nullopt, clockAlpha(t));

    constexpr double captionWidth = 73.6;
    QString caption;
    if (idle) {
        // The custom preset's own title ("custom") says nothing beside its minutes.
        const QString word = t.file().preset == PomodoroPreset::custom ? L(QStringLiteral("专注"))
                                                                       : PomodoroPresets::title(t.file().preset);
        caption = PomodoroLook::presetCaption(word, t);
        // Inside the ring the line is narrow; the clock above already shows the minutes, so a name too
        // long to share the line with them stands alone.
        if (measureText(caption, DS::micro()).width > captionWidth)
            caption = word;
    } else {
        caption = skinCaption();
    }
    centredText(
        surface, canvas, caption, DS::micro(), onBreak ? DS::done() : DS::ink3(), cx, cy + 18, captionWidth, 1);

    t.rollDay();
    const double dotLine = cy + 60;
    const int n = t.file().today;
    if (n > 0) {
        const int k = std::min(n, 8);
        for (int i = 0; i < k; ++i) {
            const double x = cx - 4.5 * k + 4.5 + 9 * i;
            oval(surface, canvas, { x - 3, dotLine - 3, 6, 6 }, Pomodoro::focusColor());
        }
        if (n > 8)
            canvas.text(surface, QStringLiteral("+") + QString::number(n - 8), DS::micro(), DS::ink3(),
                cx + 4.5 * k + 4, dotLine, std::nullopt, 1);
    } else {
        centredText(
            surface, canvas, L(QStringLiteral("今天还没有")), DS::micro(), DS::ink3(), cx, dotLine, std::nullopt, 1);
    }
    drawButtons(surface, canvas, size);
    drawSteps(surface, canvas, size);
}

void PomodoroWidget::drawSteps(Surface& surface, const WidgetCanvas& canvas, SizeF size) const
{
    const std::optional<Steps> steps = stepButtons(size);
    if (!steps || !(canvas.alpha > DrawCutoff::image))
        return;
    const int minutes = timer().focusMinutes();
    const struct {
        RectF rect;
        bool enabled;
        const char* name;
    } rows[] = { { steps->minus, minutes >= 2, "minus" }, { steps->plus, minutes <= 179, "plus" } };
    for (const auto& row : rows) {
        const double a = row.enabled ? hoverOn(canvas, row.rect) : 0;
        if (row.enabled && 0.12 * a > 0.005)
            oval(surface, canvas, row.rect, whiteAt(0.12 * a));
        drawGlyph(surface, canvas, QString::fromLatin1(row.name), centredSquare(row.rect, 11), Ink::percent(),
            row.enabled ? 0.8 + 0.2 * a : 0.28);
    }
}

void PomodoroWidget::drawTomato(Surface& surface, const WidgetCanvas& canvas, SizeF size) const
{
    Pomodoro& t = timer();
    const double w = size.width;
    const double h = size.height;
    const double d = std::min(0.5 * w, h - 24);
    const double y0 = (h - d) * 0.5 + 3;
    const RectF body { 12, y0, d, d - 4 };
    oval(surface, canvas, body, QColor::fromRgbF(0.93f, 0.27f, 0.22f));
    oval(surface, canvas, { 12 + 0.18 * d, y0 + 0.16 * d, 0.22 * d, 0.14 * d }, whiteAt(0.25));
    // The stem is the progress, never shorter than 15 % so an idle tomato still has one.
    canvas.fill(surface, { body.midX() - 0.22 * d, y0 - 3, 0.44 * d * std::max(t.progress(), 0.15), 6 },
        QColor::fromRgbF(0.3f, 0.75f, 0.35f), 3);
    centredText(surface, canvas, Pomodoro::clock(t.remaining()), clockFont(0.26 * d, FontWeight::bold), Qt::white,
        body.midX(), body.midY() + 2, d - 6, 1);
    if (w > 60 + d) {
        const double x = body.maxX() + 10;
        canvas.text(surface, skinCaption(), DS::caption(), DS::ink2(), x, 20, w - body.maxX() - 22, 1);
        t.rollDay();
        canvas.text(surface, L10n::format(QStringLiteral("今天 %d 个"), { t.file().today }), DS::micro(), DS::ink3(), x,
            36, w - body.maxX() - 22, 1);
    }
    drawButtons(surface, canvas, size);
}

void PomodoroWidget::drawTide(Surface& surface, const WidgetCanvas& canvas, SizeF size) const
{
    const Pomodoro& t = timer();
    const double w = size.width;
    const double h = size.height;
    const QColor c = phaseColor(t);
    // Idle water stands at its lowest level, never empty.
    const double level = std::max(t.progress(), 0.06) * h;
    canvas.fill(surface, { 0, h - level, w, level }, replacedAlpha(c, 0.45), 0);
    canvas.fill(surface, { 0, h - level, w, 1.5 }, c, 0);
    canvas.text(surface, Pomodoro::clock(t.remaining()), clockFont(std::min(0.34 * h, 34.0), FontWeight::semibold),
        DS::ink1(), 11, 30, std::nullopt, 1);
    canvas.text(surface, skinCaption(), DS::micro(), DS::ink2(), 12, 54, buttons(size).play.minX() - 18, 1);
    drawButtons(surface, canvas, size);
}

void PomodoroWidget::drawDigits(Surface& surface, const WidgetCanvas& canvas, SizeF size) const
{
    const Pomodoro& t = timer();
    const double w = size.width;
    const double h = size.height;
    const double s = std::min(0.42 * h, 0.24 * w);
    // Noto Sans ExtraLight (fonts-noto-extra, installed with the other pinned faces) is the ultralight.
    canvas.text(surface, Pomodoro::clock(t.remaining()), clockFont(s, FontWeight::ultraLight), DS::ink1(), 10, 0.42 * h,
        std::nullopt, 1);
    const double track = buttons(size).play.minX() - 20;
    canvas.fill(surface, { 12, h - 14, track, 1 }, DS::track(), 0);
    canvas.fill(surface, { 12, h - 14, t.progress() * track, 1 }, phaseColor(t), 0);
    drawButtons(surface, canvas, size);
}
