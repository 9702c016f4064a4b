#pragma once

#include "agents/DetailRows.h"
#include "widgets/LayoutResult.h"

struct Piece;
struct TerminalsInput;

// The page's rows with the fixed heights around them.
struct DetailBody {
    BuiltDetail built;
    // Between the header (and summary line) and the viewport: 8, or 4 with the compact step card.
    double below = 8;
    // Between the viewport and the bottom button: 16, or 4 with the compact step card.
    double above = 16;
    // The jump error line.
    double errorH = 0;
    // Every fixed height of the page: bottom button, header, summary, gaps and error line.
    double chrome = 0;
    // The viewport's height once the page is fully open, without an approval card.
    double settledView = 0;
    double summaryH = 0;

    bool operator==(const DetailBody&) const = default;
};

DetailBody detailBody(
    BuiltDetail built, const TerminalsInput& input, double below, double above, double top, double limit);

// Lays out the detail page of the piece's row from `top` within the widget's `width` and height
// `limit`, growing from the session list's `listHeight` as the page opens. The step card turns compact
// when it (or, for a session without a timeline, the note) does not fit the settled viewport. Pure
// apart from the text measuring caches; main thread.
DetailPlace placeTerminalDetail(
    const Piece& piece, const TerminalsInput& input, double width, double limit, double top, double listHeight);
