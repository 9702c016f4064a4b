#include "agents/ApprovalCard.h"

#include "agents/KeptParts.h"
#include "agents/SessionUI.h"
#include "foundation/L10n.h"
#include "foundation/Palette.h"
#include "foundation/SystemFont.h"
#include "foundation/TextMeasure.h"
#include "foundation/VisibleText.h"
#include "foundation/WidgetCanvas.h"
#include "platform/Surface.h"
#include "platform/ViewPath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace {

double finiteOr(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(std::clamp(finiteOr(alpha, 0), 0.0, 1.0)));
    return c;
}

// The colour's own alpha multiplied by a factor.
QColor fading(QColor c, double factor)
{
    c.setAlphaF(float(std::clamp(c.alphaF() * finiteOr(factor, 0), 0.0, 1.0)));
    return c;
}

const QFont& titleFont()
{
    static const QFont f = systemFont(13, FontWeight::medium);
    return f;
}

const QFont& metaFont()
{
    static const QFont f = systemFont(11);
    return f;
}

const QFont& lineFont()
{
    static const QFont f = monospacedSystemFont(11);
    return f;
}

const QFont& numberFont()
{
    static const QFont f = monospacedSystemFont(10);
    return f;
}

QFont emphasised(const QFont& base, double factor)
{
    return scaledFont(base, std::max(base.pointSizeF() * finiteOr(factor, 1), 4.0));
}

double widthOf(const QString& text, const QFont& font) { return measureText(text, font).width; }

// A text of the request as the card shows it: tabs as spaces, controls as blanks, and the characters
// that would reorder or hide what runs as visible marks. The builder gives its texts so already; a view
// made elsewhere is drawn the same. Measured texts go through it too, so widths are those drawn.
QString shown(const QString& text)
{
    return visibleLine(text);
}

struct LineLook {
    QString sign;
    QColor color;
    bool textAtSign = false;
};

LineLook lookOf(DiffLine::Kind kind)
{
    switch (kind) {
    case DiffLine::Kind::same:
        return { {}, Ink::title() };
    case DiffLine::Kind::add:
        return { QStringLiteral("+"), SessionUI::addText() };
    case DiffLine::Kind::del:
        return { QString(QChar(0x2212)), SessionUI::delText() };
    case DiffLine::Kind::gap:
        return { {}, Ink::meta(), true };
    case DiffLine::Kind::command:
        return { QStringLiteral("$"), Ink::reply() };
    case DiffLine::Kind::note:
        return { {}, Ink::meta(), true };
    }
    return { {}, Ink::title() };
}

// The view rectangle of a button, scaled about its centre while pressed.
RectF pressedRect(RectF r, double s)
{
    if (std::abs(s - 1) <= 0.001)
        return r;
    PointF c = r.center();
    return { c.x - r.width * s / 2, c.y - r.height * s / 2, r.width * s, r.height * s };
}

void drawButton(Surface& surface, const WidgetCanvas& canvas, const RectF& widgetRect, IslandButton button,
    const TerminalsInput& input, double A, const std::optional<QColor>& fill, const QString& label,
    const QColor& labelColor, FontWeight weight)
{
    const double s = input.pressed == button ? finiteOr(input.pressScale, 1) : 1;
    const bool hovered = input.hover == button;
    const double e = canvas.emphasis;
    const RectF r = pressedRect(canvas.rect(widgetRect), s);
    if (fill)
        surface.fillPath(roundedRectPath(r, 8 * e * s), fading(*fill, A * (hovered ? 1 : 0.92)));
    const QFont font = scaledFont(systemFont(12.5, weight), std::max(12.5 * e * s, 4.0));
    const SizeF size = measureText(label, font);
    const FontExtents ext = fontExtents(font);
    const QColor color = fading(labelColor, A * (fill || hovered ? 1 : 0.75));
    if (color.alphaF() > 0 && !label.isEmpty())
        surface.drawText(label, font, color, { r.midX() - size.width / 2, r.midY() - (ext.ascent + ext.descent) / 2 });
}

// The lines that can show in the box at the card's scroll: first and one past the last.
std::pair<std::size_t, std::size_t> visibleLines(const ApprovalPlace& card)
{
    const double lh = card.lineHeight > 0 ? card.lineHeight : 15;
    const std::size_t first = std::size_t(std::max(0.0, std::floor(finiteOr(card.diffScroll, 0) / lh)));
    const std::size_t span = std::size_t(std::max(0.0, std::ceil(card.diffBox.height / lh))) + 1;
    return { first, std::min(first + span, card.lines.size()) };
}

// The card's plate, state dot, title and meta line, and the ground of the line box.
void drawFrame(Surface& surface, const WidgetCanvas& canvas, const ApprovalPlace& card, double A)
{
    const double e = canvas.emphasis;
    auto at = [&](double x, double y) { return PointF { canvas.originX + x * canvas.scaleX, canvas.topY - y * canvas.scaleY }; };

    surface.fillPath(roundedRectPath(canvas.rect(card.rect), 12 * e), withAlpha(Qt::white, 0.075 * A));

    const FontExtents titleExt = fontExtents(titleFont());
    // The ascender above the baseline and the (negative) descender below it, halved: the line's middle.
    const double dotMid = card.titleBaseline - (titleExt.ascent - titleExt.descent) / 2;
    surface.fillPath(ellipsePath(canvas.rect(RectF(10, dotMid - 3, 6, 6))), withAlpha(QColor(255, 159, 10), A));

    const QFont titleDrawn = emphasised(titleFont(), e);
    const QString title = truncateEllipsis(shown(card.title), std::max(card.titleW * canvas.scaleX, 0.0), titleDrawn);
    if (!title.isEmpty())
        surface.drawText(title, titleDrawn, withAlpha(Ink::percent(), A), at(card.titleX, card.titleBaseline));

    const QFont metaDrawn = emphasised(metaFont(), e);
    const QString meta = truncateEllipsis(shown(card.meta), std::max(card.metaW * canvas.scaleX + 0.5, 0.0), metaDrawn);
    if (!meta.isEmpty()) {
        PointF end = at(card.metaX + card.metaW, card.titleBaseline);
        surface.drawText(meta, metaDrawn, withAlpha(Ink::meta(), A), { end.x - widthOf(meta, metaDrawn), end.y });
    }

    surface.fillPath(roundedRectPath(canvas.rect(card.diffBox), 7 * e), withAlpha(Qt::black, 0.55 * A));
}

// The lines that can show at the card's scroll, clipped to the box: bands, numbers, signs and texts.
void drawLines(Surface& surface, const WidgetCanvas& canvas, const ApprovalPlace& card, double A)
{
    const double e = canvas.emphasis;
    auto at = [&](double x, double y) { return PointF { canvas.originX + x * canvas.scaleX, canvas.topY - y * canvas.scaleY }; };
    const RectF box = card.diffBox;
    surface.save();
    surface.clip(roundedRectPath(canvas.rect(box), 7 * e));

    const QFont lineDrawn = emphasised(lineFont(), e);
    const QFont numberDrawn = emphasised(numberFont(), e);
    const FontExtents lineExt = fontExtents(lineFont());
    const double lh = card.lineHeight > 0 ? card.lineHeight : 15;
    const auto [first, last] = visibleLines(card);
    const double signX = box.x + 6 + card.numberWidth;
    const double textX = signX + 12;
    for (std::size_t i = first; i < last; ++i) {
        const DiffLine& line = card.lines[i];
        const LineLook look = lookOf(line.kind);
        const double rowTop = box.y + 4 + double(i) * lh - card.diffScroll;
        const double textY = rowTop + (lineExt.ascent + lineExt.descent + lh) / 2;
        if (line.kind == DiffLine::Kind::add || line.kind == DiffLine::Kind::del) {
            const QColor& band = line.kind == DiffLine::Kind::add ? SessionUI::addFill() : SessionUI::delFill();
            surface.fillPath(roundedRectPath(canvas.rect(RectF(box.x, rowTop, box.width, lh)), 0), withAlpha(band, 0.16 * A));
        }
        if (line.number && 0.8 * A > 0.01) {
            const QString number = QString::number(*line.number);
            PointF end = at(box.x + card.numberWidth, textY);
            surface.drawText(number, numberDrawn, withAlpha(Ink::meta(), 0.8 * A), { end.x - widthOf(number, numberDrawn), end.y });
        }
        const QColor color = withAlpha(look.color, A);
        if (!look.sign.isEmpty())
            surface.drawText(look.sign, lineDrawn, color, at(signX, textY));
        const double x = look.textAtSign ? signX : textX;
        const QString text
            = truncateEllipsis(shown(line.text), std::max((box.maxX() - 6 - textX) * canvas.scaleX, 0.0), lineDrawn);
        if (!text.isEmpty())
            surface.drawText(text, lineDrawn, color, at(x, textY));
    }
    surface.restore();
}

// Everything the frame's pixels follow besides the canvas and its size on the device: the texts, where
// they and the box sit inside the card, and the colours.
PartKey frameKey(const ApprovalPlace& card)
{
    const RectF& r = card.rect;
    const RectF& b = card.diffBox;
    PartKey key(QLatin1StringView("approval.frame"));
    key << r.width << r.height << b.x - r.x << b.y - r.y << b.width << b.height << card.titleX - r.x << card.titleW
        << card.titleBaseline - r.y << card.metaX - r.x << card.metaW << Ink::percent() << Ink::meta() << card.title
        << card.meta;
    return key;
}

// Everything the drawn lines follow besides the canvas and the box's size on the device: the scroll and
// the lines that can show, the number column and the colours.
PartKey linesKey(const ApprovalPlace& card)
{
    PartKey key(QLatin1StringView("approval.lines"));
    const auto [first, last] = visibleLines(card);
    key << card.diffBox.width << card.diffBox.height << card.diffScroll << card.lineHeight << card.numberWidth
        << Ink::title() << Ink::meta() << Ink::reply() << SessionUI::addText() << SessionUI::delText()
        << SessionUI::addFill() << SessionUI::delFill() << double(first);
    for (std::size_t i = first; i < last; ++i) {
        const DiffLine& line = card.lines[i];
        key << double(line.kind) << (line.number ? double(*line.number) : -1.0) << line.text;
    }
    return key;
}

}

ApprovalPlace placeApproval(
    const ApprovalView& view, double top, double width, double limit, bool keepRow, const TerminalsInput& input)
{
    const double W = std::max(finiteOr(width, 0), 0.0);
    const double T = finiteOr(top, 0);
    const double L = std::max(finiteOr(limit, 0), 0.0);

    const FontExtents title = fontExtents(titleFont());
    const double H = std::ceil(title.ascent + title.descent);
    const double K = keepRow ? H + 14 : 0;
    const double lineCount = double(view.lines.size());
    const double fit = std::floor((L - T - (H + 72) - K) / 15);
    const double n = std::max(1.0, std::min({ std::isfinite(fit) ? fit : 1.0, 12.0, lineCount }));

    ApprovalPlace card;
    card.id = view.id;
    card.title = view.title;
    card.meta = view.meta;
    card.lines = view.lines;
    card.lineHeight = 15;
    card.alpha = finiteOr(input.approvalAlpha, 0);

    card.diffBox = RectF(10, T + 10 + H + 8, std::max(W - 20, 0.0), n * 15 + 8);
    const double buttonsY = card.diffBox.maxY() + 10;
    card.approveRect = RectF(W - 74, buttonsY, 64, 26);
    card.rejectRect = RectF(W - 146, buttonsY, 64, 26);
    card.jumpRect = RectF(6, buttonsY, 96, 26);
    card.rect = RectF(0, T, W, buttonsY + 26 + 10 - T);

    card.metaW = std::min(std::max(W - 20, 0.0) * 0.45, std::ceil(widthOf(shown(view.meta), metaFont())));
    card.metaX = W - 10 - card.metaW;
    card.titleX = 23;
    card.titleW = std::max(0.0, W - 10 - card.metaW - 10 - 23);
    card.titleBaseline = T + 10 + title.ascent;

    std::int64_t largest = 0;
    for (const DiffLine& line : view.lines)
        largest = std::max<std::int64_t>(largest, line.number.value_or(0));
    card.numberWidth = largest >= 1 ? std::ceil(widthOf(QString::number(largest), numberFont())) + 8 : 0;

    card.maxDiffScroll = std::max(0.0, (lineCount - n) * 15);
    card.diffScroll = std::min(card.maxDiffScroll, std::max(0.0, finiteOr(input.approvalScroll, 0)));
    return card;
}

void drawApproval(Surface& surface, const WidgetCanvas& canvas, const ApprovalPlace& card, const TerminalsInput& input)
{
    const double A = canvas.alpha * finiteOr(card.alpha, 0);
    if (!(A > 0.01))
        return;
    const RectF box = card.diffBox;

    // A card at rest shows the same plate and lines frame after frame: it is kept as one image, so a frame
    // blits it instead of filling a plate the size of the card (which Qt hands to its thread pool) and
    // drawing every line through the box's rounded clip. While the lines scroll, the frame alone is kept.
    PartKey whole(QLatin1StringView("approval.card"));
    whole << frameKey(card).key() << linesKey(card).key();
    if (atRest(canvas, A, whole)) {
        surface.drawCached(whole.key(), canvas.rect(card.rect), 1, 1, [&](Surface& target, double) {
            drawFrame(target, canvas, card, A);
            drawLines(target, canvas, card, A);
        });
    } else {
        drawKept(surface, canvas, A, frameKey(card), card.rect, [&](Surface& target) { drawFrame(target, canvas, card, A); });
        drawLines(surface, canvas, card, A);
    }

    const double lh = card.lineHeight > 0 ? card.lineHeight : 15;
    const std::size_t total = card.lines.size();
    if (card.maxDiffScroll > 0 && total > 0) {
        const double track = box.height - 8;
        const double thumb = std::max(14.0, track * track / (lh * double(total)));
        const double y = box.y + 4 + (card.diffScroll / card.maxDiffScroll) * (track - thumb);
        const RectF r = canvas.rect(RectF(box.maxX() - 5, y, 3, thumb));
        surface.fillPath(roundedRectPath(r, r.width / 2), withAlpha(Qt::white, 0.28 * A));
    }

    drawButton(surface, canvas, card.jumpRect, IslandButton::of(IslandButton::Kind::approvalJump), input, A, std::nullopt,
        L(QStringLiteral("↗ 跳到终端")), Ink::reply(), FontWeight::medium);
    drawButton(surface, canvas, card.rejectRect, IslandButton::of(IslandButton::Kind::reject), input, A,
        withAlpha(Qt::white, 0.14), L(QStringLiteral("拒绝")), Ink::reply(), FontWeight::medium);
    drawButton(surface, canvas, card.approveRect, IslandButton::of(IslandButton::Kind::approve), input, A,
        Ink::percent(), L(QStringLiteral("批准")), Qt::black, FontWeight::semibold);
}
