#include "platform/layers/TextLayer.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

namespace layers {

// The text laid out and shaped as QPainter::drawText lays out one line from the top left of a
// rectangle: shaping costs far more than drawing the glyphs, and a label's text rarely changes.
struct TextLayer::Kept {
    QString string;
    QFont font;
    Qt::LayoutDirection direction = Qt::LayoutDirectionAuto;
    QTextLayout layout;
    QSizeF size; // the line's natural width and its height
};

namespace {

// Texts drawText would lay out in one line from its start, with nothing to rewrite first (line breaks,
// tabs, length variants).
bool isPlainLine(const QString& text)
{
    for (QChar c : text)
        if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar(0x9c) || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            return false;
    return true;
}

} // namespace

TextLayer::TextLayer() = default;
TextLayer::~TextLayer() = default;

std::shared_ptr<TextLayer> TextLayer::create()
{
    return std::shared_ptr<TextLayer>(new TextLayer);
}

void TextLayer::setString(const QString& text)
{
    if (model().text.string == text)
        return;
    change(KeyPath::Unknown, [&](LayerProperties& p) { p.text.string = text; });
}

void TextLayer::setFont(const QFont& font)
{
    if (model().text.font == font)
        return;
    change(KeyPath::Unknown, [&](LayerProperties& p) { p.text.font = font; });
}

void TextLayer::setFontSize(double size)
{
    if (model().text.fontSize == size)
        return;
    if (std::isfinite(size) && size > 0)
        change(KeyPath::FontSize, [&](LayerProperties& p) { p.text.fontSize = size; });
}

void TextLayer::setForegroundColor(const Color& color)
{
    if (model().text.foregroundColor == color)
        return;
    change(KeyPath::ForegroundColor, [&](LayerProperties& p) { p.text.foregroundColor = color; });
}

void TextLayer::setAlignment(TextAlignment alignment)
{
    if (model().text.alignment == alignment)
        return;
    change(KeyPath::Unknown, [&](LayerProperties& p) { p.text.alignment = alignment; });
}

int TextLayer::contentPieces(const LayerProperties& p) const
{
    return p.text.string.isEmpty() || !p.text.foregroundColor.isVisible() ? 0 : 1;
}

void TextLayer::drawContent(QPainter& painter, const LayerProperties& p, double) const
{
    const TextProperties& t = p.text;
    if (t.string.isEmpty() || !t.foregroundColor.isVisible() || !(t.fontSize > 0))
        return;
    const RectF b = p.bounds.standardized();
    QFont font = t.font;
    // Layer points are the painter's logical units; convert through the device's dots per inch so the
    // text is fontSize units tall whatever device draws it.
    int dpi = painter.device() ? painter.device()->logicalDpiY() : 72;
    font.setPointSizeF(t.fontSize * 72.0 / (dpi > 0 ? dpi : 72));
    painter.setFont(font);
    painter.setPen(t.foregroundColor.toQColor());
    painter.translate(b.x, b.y + b.height);
    painter.scale(1, -1);
    const QRectF box(0, 0, b.width, b.height);
    const bool left = t.alignment != TextAlignment::Center && t.alignment != TextAlignment::Right;
    if (left && isPlainLine(t.string)) {
        // painter.font() is the font bound to the device, as drawText uses it.
        if (!m_kept || m_kept->string != t.string || m_kept->font != painter.font()
            || m_kept->direction != painter.layoutDirection()) {
            m_kept = std::make_unique<Kept>();
            m_kept->string = t.string;
            m_kept->font = painter.font();
            m_kept->direction = painter.layoutDirection();
            QTextLayout& layout = m_kept->layout;
            layout.setText(t.string);
            layout.setFont(painter.font());
            QTextOption option;
            option.setTextDirection(painter.layoutDirection());
            option.setAlignment(Qt::AlignLeft);
            layout.setTextOption(option);
            layout.setCacheEnabled(true);
            layout.beginLayout();
            QTextLine line = layout.createLine();
            line.setLineWidth(0x01000000);
            line.setPosition(QPointF(0, 0));
            layout.endLayout();
            m_kept->size = QSizeF(line.naturalTextWidth(), line.height());
        }
        // Text running over its box is cut at the box, as drawText cuts it.
        const bool cut = !box.contains(QRectF(QPointF(0, 0), m_kept->size));
        if (cut) {
            painter.save();
            painter.setClipRect(box, Qt::IntersectClip);
        }
        m_kept->layout.lineAt(0).draw(&painter, QPointF(0, 0));
        if (cut)
            painter.restore();
        return;
    }
    int horizontal = t.alignment == TextAlignment::Center ? Qt::AlignHCenter
        : t.alignment == TextAlignment::Right             ? Qt::AlignRight
                                                          : Qt::AlignLeft;
    painter.drawText(box, horizontal | Qt::AlignTop, t.string);
}

} // namespace layers
