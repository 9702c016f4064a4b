#pragma once

#include "widgets/RowLayout.h"

class QFont;
struct Piece;

// The six fonts of a session row, each made once on first use and shared. Noto Sans's ten digits
// already share one advance, so the faces with steady digits (digit, diff) are the system font itself.
namespace RowFont {
const QFont& name(); // project name: 13 pt semibold
const QFont& pill(); // state pill: 11 pt semibold
const QFont& digit(); // elapsed time, context percentage: 11 pt regular
const QFont& diff(); // added and removed counts: 11 pt medium
const QFont& host(); // host application tag: monospaced, 10 pt regular
const QFont& step(); // step line: 12 pt regular
}

// The step line's symbol fills (43, line2 − 5, 10, 10); its text starts clear of it, 4 points after the
// symbol's right edge, so the symbol never covers the first letter.
inline constexpr double stepSymbolX = 43;
inline constexpr double stepTextX = 57;

// Lays out one session row at `top` in a widget `width` points wide, on one line when `compact` or
// when the piece has no step. Right-end items that do not fit beside the project name (counted at no
// more than 80 points) are dropped host first, then context, counts and elapsed time. Pure apart from
// the text measuring caches; main thread.
RowLayout layoutTerminalRow(const Piece& piece, double top, double width, bool compact);
