#pragma once

#include <Qt>

class QFont;
class QString;

// Measures of a text in a font (device-independent metrics, as QFontMetricsF(font) gives them), kept
// per font and text: cards are made anew each time a page shows them, and each new view would shape
// the same texts again for its size and its paint.
namespace TextMeasure {
// QFontMetricsF(font).horizontalAdvance(text).
double advance(const QFont& font, const QString& text);
// QFontMetricsF(font).elidedText(text, mode, width).
QString elided(const QFont& font, const QString& text, Qt::TextElideMode mode, double width);
}
