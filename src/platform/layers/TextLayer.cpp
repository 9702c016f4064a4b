#include "platform/layers/TextLayer.h"

#include <QPaintDevice>
#include <QPainter>
#include <cmath>

namespace layers {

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
    int horizontal = t.alignment == TextAlignment::Center ? Qt::AlignHCenter
        : t.alignment == TextAlignment::Right             ? Qt::AlignRight
                                                          : Qt::AlignLeft;
    painter.drawText(QRectF(0, 0, b.width, b.height), horizontal | Qt::AlignTop, t.string);
}

} // namespace layers
