#pragma once

#include "foundation/Geometry.h"

#include <QColor>
#include <QString>

class IslandController;
class Surface;
struct Notice;

// The notice row under the notch: its two lines, how far the closed island grows for it, its drawing
// and where it takes clicks. Everything is read from the island's state at the call, in view points
// (origin bottom-left, y up). Main thread only.
namespace NoticeDrawing {

inline constexpr double textWidthCap = 420;
inline constexpr double badgeSize = 26;
// Badge plus the gap before the text.
inline constexpr double badgeAndGap = 38;
inline constexpr double sidePadding = 40;
inline constexpr double rightMargin = 16;
inline constexpr double minimumTextWidth = 40;
inline constexpr double growth = 50;
// The row's centre line lies this far below the hole.
inline constexpr double rowDrop = 24;

struct Lines {
    QString first;
    QString second;

    bool operator==(const Lines&) const = default;
};

// An agent notice puts the agent's name and the status first, then the title with "  ×N" from 2 on; any
// other notice shows its title and status as they are.
Lines noticeLines(const Notice& notice);
// The wider of the two lines in their fonts.
double linesWidth(const Lines& lines);

// The badge of a notice: its colour and what it draws inside.
struct Badge {
    enum class Glyph { check, cross, symbol };
    QColor color;
    Glyph glyph = Glyph::symbol;
    QString symbol; // for Glyph::symbol
};
Badge badge(const Notice& notice);

// The closed island grown for the notice shown: wider about the hole (never narrower than it was) and
// 50 points taller at full visibility, its top edge kept.
RectF withNotice(const IslandController& c, const RectF& closed);

// The badge and text animations at `elapsed` seconds since the notice was presented: 0 to 1 each
// (the lines' spring overshoots a little).
struct Progress {
    double ring = 1;
    double glyph = 1;
    double line1 = 1;
    double line2 = 1;
};
Progress progress(double elapsed, bool reduceMotion);

// Draws the notice row inside the island rectangle of this frame; nothing without a notice or once the
// row has faded to 0.01 (it is gone at a third open).
void drawNotice(IslandController& c, Surface& surface, const RectF& island, bool reduceMotion);

// Whether a clickable notice (chat, sticky, update) is more than half shown at p, on the island below
// the notch.
bool overChatNotice(IslandController& c, PointF p);

}
