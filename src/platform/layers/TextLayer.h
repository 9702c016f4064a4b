#pragma once

#include "platform/layers/Layer.h"

#include <memory>

namespace layers {

// A text drawn upright from the top of the bounds, one line per line break, not wrapped. The font's
// family, weight and style come from `font`; its size is `fontSize` in points.
class TextLayer : public Layer {
public:
    static std::shared_ptr<TextLayer> create();

    const QString& string() const { return model().text.string; }
    void setString(const QString& text);
    const QFont& font() const { return model().text.font; }
    void setFont(const QFont& font);
    double fontSize() const { return model().text.fontSize; }
    void setFontSize(double size);
    Color foregroundColor() const { return model().text.foregroundColor; }
    void setForegroundColor(const Color& color);
    TextAlignment alignment() const { return model().text.alignment; }
    void setAlignment(TextAlignment alignment);

    void drawContent(QPainter& painter, const LayerProperties& properties, double parentTime) const override;
    int contentPieces(const LayerProperties& properties) const override;

    ~TextLayer() override;

protected:
    TextLayer();
    std::shared_ptr<Layer> makeSameKind() const override { return create(); }

private:
    struct Kept;
    // The shaped line of the text last drawn, kept while its string, font and direction stay.
    mutable std::unique_ptr<Kept> m_kept;
};

} // namespace layers
