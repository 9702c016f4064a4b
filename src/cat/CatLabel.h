#pragma once

#include "platform/layers/Layer.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <array>
#include <functional>
#include <memory>

namespace layers {
class TextLayer;
}

// The one-line label beside the notch cat: a text and three breathing dots after it, in a colour of the
// cat's state. Its owner places and fades `root()`; the label only sizes itself. Main thread only.
class CatLabel {
public:
    // The room the dots take after the text.
    static constexpr double dotsRoom = 15.6;

    // `reduceMotion` is asked on every new text; by default the process-wide setting.
    explicit CatLabel(std::function<bool()> reduceMotion = {});
    CatLabel(const CatLabel&) = delete;
    CatLabel& operator=(const CatLabel&) = delete;

    // The system font at 11.5 points, medium: for drawing and for measuring.
    static QFont font();
    // Width of a text in the label font, with the dots' room when they show.
    static double widthOf(const QString& text, bool dotsOn);

    // Shows a text. Colour, size and frames are applied on every call; a new text also slides in (unless
    // it is empty or motion is reduced) and restarts the dots' breath.
    void set(const QString& text, const QColor& color, bool dotsOn, double scale);

    const layers::LayerPtr& root() const { return m_root; }
    const std::shared_ptr<layers::TextLayer>& text() const { return m_text; }
    const std::array<layers::LayerPtr, 3>& dots() const { return m_dots; }
    double width() const { return m_width; }
    const QString& current() const { return m_current; }

private:
    std::function<bool()> m_reduceMotion;
    layers::LayerPtr m_root;
    std::shared_ptr<layers::TextLayer> m_text;
    std::array<layers::LayerPtr, 3> m_dots;
    double m_width = 0;
    QString m_current;
};
