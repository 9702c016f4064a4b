#include "foundation/WidgetCanvas.h"

#include "foundation/DrawOpacity.h"
#include "foundation/ImageDrawing.h"
#include "foundation/Palette.h"
#include "foundation/TextMeasure.h"
#include "foundation/TextWrap.h"
#include "platform/Surface.h"
#include "platform/ViewPath.h"

#include <cmath>
#include <limits>

namespace {

// Sizes and limits below zero, and those that are not numbers, count as zero.
double nonNegative(double v)
{
    return v > 0 ? v : 0;
}

double padFor(double width)
{
    return width < WidgetCanvas::narrowBelow ? 12 : 14;
}

QFont drawingFont(const QFont& base, double emphasis)
{
    double size = base.pointSizeF() * emphasis;
    return scaledFont(base, std::isfinite(size) ? std::max(size, 4.0) : base.pointSizeF());
}

double measuredWidth(const QString& text, const QFont& font)
{
    return std::ceil(measureText(text, font).width);
}

bool fitsLine(const QString& text, const QFont& font, double width)
{
    return measureText(text, font).width <= width;
}

// Whether each word of the text has room on a line of the width, at least three points smaller.
bool wordsFit(const QString& text, const QFont& font, double width)
{
    return !tryWrap(text, scaledFont(font, std::max(8.0, font.pointSizeF() - 3)), width).splitsWord;
}

}

RectF WidgetCanvas::rect(const RectF& r) const
{
    return { originX + r.minX() * scaleX, topY - r.maxY() * scaleY, nonNegative(r.width * scaleX),
        nonNegative(r.height * scaleY) };
}

void WidgetCanvas::drawLine(Surface& surface, const QString& text, const QFont& base, const QColor& color, double x,
    double midY, std::optional<double> maxWidth, double a) const
{
    QFont font = drawingFont(base, emphasis);
    QString shown = maxWidth ? truncateEllipsis(text, nonNegative(*maxWidth) * scaleX, font) : text;
    if (shown.isEmpty() || !(a > DrawCutoff::fill))
        return;
    // The base font's line height, so that text keeps its place while emphasis grows it.
    double h = lineBox(base);
    surface.drawText(shown, font, scaledAlpha(color, a), { originX + x * scaleX, topY - (midY + h / 2) * scaleY });
}

void WidgetCanvas::text(Surface& surface, const QString& text, const QFont& base, const QColor& color, double x,
    double midY, std::optional<double> maxWidth, double alpha) const
{
    drawLine(surface, text, base, color, x, midY, maxWidth, alpha * this->alpha);
}

double WidgetCanvas::line(Surface& surface, const QString& text, const QFont& font, const QColor& color, double x,
    double midY, std::optional<double> maxWidth, Align align) const
{
    if (text.isEmpty())
        return 0;
    // A negative limit takes no room: callers add the width to move on to the next item.
    double limit = maxWidth ? nonNegative(*maxWidth) : std::numeric_limits<double>::max();
    double used = std::min(limit, measuredWidth(text, font));
    double start = align == Align::right ? x - used : x;
    drawLine(surface, text, font, color, start, midY, maxWidth, alpha);
    return used;
}

void WidgetCanvas::fill(Surface& surface, const RectF& widgetRect, const QColor& color, double radius) const
{
    if (!(alpha > DrawCutoff::fill) || !(widgetRect.width > 0) || !(widgetRect.height > 0))
        return;
    RectF r = rect(widgetRect);
    double scaled = nonNegative(radius * std::min(scaleX, scaleY));
    scaled = std::min({ scaled, r.height / 2, r.width / 2 });
    surface.fillPath(roundedRectPath(r, scaled), scaledAlpha(color, alpha));
}

void WidgetCanvas::drawSymbol(
    Surface& surface, const QString& symbol, const RectF& widgetRect, const QColor& color) const
{
    // The image helper's own cut-offs (alpha 0.02, width 2) are the header's.
    ::drawSymbol(surface, symbol, rect(widgetRect), color, alpha, FontWeight::semibold);
}

double WidgetCanvas::header(Surface& surface, const QString& symbol, const QString& title, const QColor& accent,
    SizeF size, const std::optional<QString>& trailing, const QColor& trailingColor) const
{
    const double pad = padFor(size.width);
    drawSymbol(surface, symbol, { pad, 14, 12, 12 }, accent);
    double reserve = trailing ? measuredWidth(*trailing, DS::micro()) + 6 : 0;
    if (!title.isEmpty()) {
        double limit = std::max(0.0, size.width - (pad + 17) - pad - reserve);
        drawLine(surface, title, DS::caption(), DS::ink2(), pad + 17, 20, limit, alpha);
    }
    if (trailing && !trailing->isEmpty()) {
        double x = size.width - pad - measuredWidth(*trailing, DS::micro());
        drawLine(surface, *trailing, DS::micro(), trailingColor, x, 20, std::nullopt, alpha);
    }
    return headerHeight;
}

WidgetCanvas::TitleFit WidgetCanvas::fitTitle(
    const QString& text, const QFont& font, double x, double limit, double symbolX)
{
    const double floorSize = std::min(font.pointSizeF(), std::max(8.0, font.pointSizeF() - 3));
    auto fitting = [&](double width) -> std::optional<QFont> {
        for (double size = font.pointSizeF(); size >= floorSize - 1e-6; size -= 0.5) {
            QFont candidate = scaledFont(font, size);
            if (measureText(text, candidate).width <= width)
                return candidate;
        }
        return std::nullopt;
    };
    if (std::optional<QFont> beside = fitting(limit))
        return { *beside, x, limit, true };
    const double wider = limit + (x - symbolX);
    return { fitting(wider).value_or(scaledFont(font, floorSize)), symbolX, wider, false };
}

void WidgetCanvas::centredLine(Surface& surface, const QString& text, const QFont& font, const QColor& color,
    double width, double midY, double limit) const
{
    double x = width / 2 - std::min(limit, measuredWidth(text, font)) / 2;
    drawLine(surface, text, font, color, x, midY, limit, alpha);
}

void WidgetCanvas::empty(Surface& surface, const QString& symbol, const QString& title, const QString& hint,
    const QColor& accent, SizeF size) const
{
    const double W = size.width, H = size.height;
    const QColor disc = replacedAlpha(accent, 0.16);
    if (H > tallAbove) {
        const double pad = padFor(W);
        const double side = 52, symbolSide = 0.54 * side;
        RectF discRect { W / 2 - side / 2, H / 2 - 56, side, side };
        fill(surface, discRect, disc, side / 2);
        drawSymbol(surface, symbol,
            { discRect.midX() - symbolSide / 2, discRect.midY() - symbolSide / 2, symbolSide, symbolSide }, accent);
        double b = H / 2 - 4; // the disc's bottom
        if (!fitsLine(title, DS::title(), W - 2 * pad)) {
            placeholderColumn(
                surface, title, DS::title(), DS::ink1(), hint, { pad, b + 8, W - 2 * pad, H - b - 8 - pad }, true);
            return;
        }
        centredLine(surface, title, DS::title(), DS::ink1(), W, b + 18, W - 2 * pad);
        if (!hint.isEmpty() && alpha > DrawCutoff::fill)
            wrappedHint(surface, hint, { pad, b + 30, W - 2 * pad, 40 });
        return;
    }
    if (W >= narrowBelow) {
        double limit = W - 66 - 14;
        if (!fitsLine(title, DS::title(), limit) || !fitsLine(hint, DS::body(), limit)) {
            // Beside the disc when every word has room there, else across the whole card without it.
            if (wordsFit(title, DS::title(), limit) && wordsFit(hint, DS::micro(), limit)) {
                fill(surface, { 14, (H - 40) / 2, 40, 40 }, disc, 20);
                drawSymbol(surface, symbol, { 24, (H - 40) / 2 + 10, 20, 20 }, accent);
                placeholderColumn(surface, title, DS::title(), DS::ink1(), hint, { 66, 8, limit, H - 16 }, false);
            } else {
                placeholderColumn(surface, title, DS::title(), DS::ink1(), hint, { 14, 8, W - 28, H - 16 }, false);
            }
            return;
        }
        fill(surface, { 14, (H - 40) / 2, 40, 40 }, disc, 20);
        drawSymbol(surface, symbol, { 24, (H - 40) / 2 + 10, 20, 20 }, accent);
        drawLine(surface, title, DS::title(), DS::ink1(), 66, hint.isEmpty() ? H / 2 : H / 2 - 9, limit, alpha);
        if (!hint.isEmpty())
            drawLine(surface, hint, DS::body(), DS::ink3(), 66, H / 2 + 10, limit, alpha);
        return;
    }
    const double pad = 12, side = 34, symbolSide = 0.54 * side;
    if (!fitsLine(title, DS::bodyStrong(), W - 2 * pad) || !fitsLine(hint, DS::micro(), W - 2 * pad)) {
        // Too narrow for the texts beside a disc: the texts alone, on the lines they need.
        placeholderColumn(
            surface, title, DS::bodyStrong(), DS::ink1(), hint, { pad, pad, W - 2 * pad, H - 2 * pad }, false);
        return;
    }
    fill(surface, { pad, pad, side, side }, disc, side / 2);
    drawSymbol(surface, symbol,
        { pad + side / 2 - symbolSide / 2, pad + side / 2 - symbolSide / 2, symbolSide, symbolSide }, accent);
    double limit = W - 2 * pad;
    drawLine(surface, title, DS::bodyStrong(), DS::ink1(), pad, pad + side + 13, limit, alpha);
    if (!hint.isEmpty())
        drawLine(surface, hint, DS::micro(), DS::ink3(), pad, pad + side + 28, limit, alpha);
}

void WidgetCanvas::wrappedHint(Surface& surface, const QString& hint, const RectF& widgetBox) const
{
    if (!(widgetBox.width > 4))
        return;
    QFont font = drawingFont(DS::body(), emphasis);
    // Room for two lines of the scaled font, and never more than the box.
    double boxHeight = std::min(2 * lineBox(DS::body()) * emphasis / std::max(scaleY, 0.01) + 1, widgetBox.height);
    RectF box = rect({ widgetBox.x, widgetBox.y, widgetBox.width, boxHeight });
    double pitch = measureText(hint, font).height;
    if (!(pitch > 0))
        return;
    // A line is shown only when all of it fits the box, as the platform's text layout does.
    int visible = int(std::floor(box.height / pitch + 1e-6));
    QColor color = scaledAlpha(DS::ink3(), alpha);
    double y = box.maxY();
    for (const QString& line : wrapLines(hint, font, box.width, visible)) {
        y -= pitch;
        if (line.isEmpty())
            continue;
        double w = measureText(line, font).width;
        surface.drawText(line, font, color, { box.midX() - w / 2, y });
    }
}

namespace {

// One text of a placeholder broken into lines: the font it is drawn in and the lines.
struct PlaceholderText {
    QFont font;
    std::vector<QString> lines;
    double pitch = 0;
    double height() const { return double(lines.size()) * pitch; }
};

// The text in `base` made `smaller` points smaller (never below 8), broken into the lines of `width`
// it needs, none cut; whether a word had to be broken between characters.
PlaceholderText brokenText(const QString& text, const QFont& base, double smaller, double width, bool* splitsWord)
{
    PlaceholderText broken;
    if (text.isEmpty())
        return broken;
    broken.font = scaledFont(base, std::max(std::min(8.0, base.pointSizeF()), base.pointSizeF() - smaller));
    broken.pitch = std::ceil(measureText(QStringLiteral("0"), broken.font).height);
    WrapTrial trial = tryWrap(text, broken.font, width);
    broken.lines = std::move(trial.lines);
    *splitsWord = *splitsWord || trial.splitsWord;
    return broken;
}

}

void WidgetCanvas::placeholderColumn(Surface& surface, const QString& title, const QFont& titleFont,
    const QColor& titleColor, const QString& hint, const RectF& widgetBox, bool centred) const
{
    if (!(alpha > DrawCutoff::fill))
        return;
    const double width = nonNegative(widgetBox.width);
    if (!(width > 8))
        return;
    const double gap = 3;
    // Both texts step down together, half a point at a time and three points at most, until no word
    // is broken and both stand in the box: first with the title on at most two lines, then on more.
    PlaceholderText top, below;
    bool fitted = false;
    for (std::size_t titleLines : { std::size_t(2), std::numeric_limits<std::size_t>::max() }) {
        for (double smaller = 0; smaller <= 3 && !fitted; smaller += 0.5) {
            bool splitsWord = false;
            top = brokenText(title, titleFont, smaller, width, &splitsWord);
            below = brokenText(hint, DS::micro(), smaller, width, &splitsWord);
            double used = top.height() + (below.lines.empty() ? 0 : gap + below.height());
            fitted = top.lines.size() <= titleLines && !splitsWord && used <= widgetBox.height + 0.5;
        }
        if (fitted)
            break;
    }
    // Even the smallest step does not stand in the box: the hint keeps the lines there is room for,
    // the last of them carrying the rest, cut.
    if (!fitted) {
        // Drawn as tried, once more through wrapLines so that a check hears of a broken word.
        top.lines = wrapLines(title, top.font, width, int(top.lines.size()));
        below.lines = wrapLines(hint, below.font, width, int(below.lines.size()));
    }
    double room = widgetBox.height - top.height() - gap;
    if (!below.lines.empty() && below.height() > room + 0.5) {
        std::size_t keep = std::size_t(std::max(1.0, std::floor((room + 0.5) / below.pitch)));
        if (keep < below.lines.size()) {
            QString rest;
            for (std::size_t i = keep - 1; i < below.lines.size(); ++i)
                rest += (rest.isEmpty() ? QString() : QStringLiteral(" ")) + below.lines[i];
            below.lines.resize(keep);
            below.lines.back() = truncateEllipsis(rest, width, below.font);
        }
    }
    double used = top.height() + (below.lines.empty() ? 0 : gap + below.height());
    double y = widgetBox.y + std::max(0.0, (widgetBox.height - used) / 2);
    auto drawLines = [&](const PlaceholderText& text, const QColor& color) {
        for (const QString& line : text.lines) {
            double w = std::min(width, measuredWidth(line, text.font));
            double x = centred ? widgetBox.midX() - w / 2 : widgetBox.x;
            drawLine(surface, line, text.font, color, x, y + text.pitch / 2, width, alpha);
            y += text.pitch;
        }
    };
    drawLines(top, titleColor);
    y += gap;
    drawLines(below, DS::ink3());
}

void WidgetCanvas::emptyBelow(Surface& surface, double top, const QString& symbol, const QString& title,
    const QString& hint, const QColor& accent, SizeF size) const
{
    const double W = size.width, H = size.height;
    const double m = H - top - 8;
    if (m > roomForDisc && fitsLine(title, DS::bodyStrong(), W - 24) && fitsLine(hint, DS::micro(), W - 24)) {
        double y0 = (m - 80) / 2 + top;
        fill(surface, { W / 2 - 20, y0, 40, 40 }, replacedAlpha(accent, 0.14), 20);
        drawSymbol(surface, symbol, { W / 2 - 10, y0 + 10, 20, 20 }, accent);
        double limit = W - 24;
        centredLine(surface, title, DS::bodyStrong(), DS::ink1(), W, y0 + 40 + 14, limit);
        if (!hint.isEmpty())
            centredLine(surface, hint, DS::micro(), DS::ink3(), W, y0 + 40 + 30, limit);
        return;
    }
    const double pad = padFor(W);
    const double mid = m / 2 + top;
    const double limit = W - 2 * pad;
    if (!fitsLine(title, DS::bodyStrong(), limit) || !fitsLine(hint, DS::micro(), limit)) {
        // The column may come closer to the bottom edge than the padding: text whole beats an even margin.
        placeholderColumn(surface, title, DS::bodyStrong(), DS::ink2(), hint, { pad, top, limit, H - top - 6 }, false);
        return;
    }
    drawLine(surface, title, DS::bodyStrong(), DS::ink2(), pad, mid - 7, limit, alpha);
    if (!hint.isEmpty())
        drawLine(surface, hint, DS::micro(), DS::ink3(), pad, mid + 8, limit, alpha);
}
