#pragma once

#include "foundation/Geometry.h"
#include "foundation/SystemFont.h"

#include <QFont>
#include <QString>
#include <cstddef>
#include <optional>
#include <vector>

// Text widths, line heights and rescaled fonts for drawing that repeats every frame. Results are kept
// in process-wide caches (main thread only, no lock), so a frame that draws the same texts again only
// looks them up. Entries are keyed by face (first family, CJK family, weight, italic), point size and text, so
// equal fonts share entries whichever QFont object asks. A cache that passes its limit starts over
// instead of evicting single entries.
//
// Font point sizes are view points: measurements use a 72-dpi reference, the same one
// QPainterSurface draws with, so a width measured here is the width drawn on any device.

// The size the text takes on one line in the font (not rounded): advance width and line height.
SizeF measureText(const QString& text, const QFont& font);

// The line height used to centre text vertically: the ceiling of the height "0" takes in the font.
double lineBox(const QFont& font);

// The height of the font above its baseline (its ascender), not rounded.
double ascender(const QFont& font);
// The font's ascent and descent (both positive, in points), for placing a baseline.
struct FontExtents {
    double ascent = 0;
    double descent = 0;
};
FontExtents fontExtents(const QFont& font);

// The same face at another point size; the font itself when the size is within 0.001 of its own.
QFont scaledFont(const QFont& font, double size);

// The text, or its longest prefix of whole user-perceived characters followed by "…", that fits the
// width; "" for a width of 8 or less; "…" alone when not even one character fits.
QString truncateEllipsis(const QString& text, double maxWidth, const QFont& font);

// The cuts truncateEllipsis makes, kept only while a test listens: drawing code cuts texts in many
// places, and a layout check needs to know which text was cut, not only what was drawn.
namespace TextCuts {
struct Cut {
    QString text;
    QString shown; // "" when the width left no room at all
    double maxWidth = 0;
    QFont font;
};
// Appends every later cut to `into` until called again with nullptr. Main thread only.
void listen(std::vector<Cut>* into);
// Tells a listener, if any, of a cut made elsewhere than truncateEllipsis (a wrapped text's last
// line shortened with "…": `shown` holds the lines drawn, one per line).
void record(const QString& text, const QString& shown, double maxWidth, const QFont& font);
}

// The system font at `size`, or smaller in half points down to `smallest`, at which the text fits the
// width; `smallest` when none does (the caller then cuts the text at that size).
QFont shrunkToFit(const QString& text, double width, double size, double smallest, FontWeight weight);

// The system font of the first size in the list at which the text fits the width, if any.
std::optional<QFont> fittingFont(
    const QString& text, double width, const std::vector<double>& sizes, FontWeight weight);

namespace TextCaches {
inline constexpr std::size_t measureLimit = 4000;
inline constexpr std::size_t lineBoxLimit = 512;
inline constexpr std::size_t scaledFontLimit = 512;

std::size_t measuredCount();
std::size_t lineBoxCount();
std::size_t scaledFontCount();
// Empties all three; for tests that need a known starting point.
void clear();
}
