#pragma once

#include "widgets/LayoutResult.h"

class Surface;
struct WidgetCanvas;

// The approval card at the top of the terminals widget: a state dot, the title and meta line, a dark
// box with the numbered line diff (or the command) that scrolls, and the jump, Reject and Approve
// buttons. Main thread.

// Lays the card out from `top` in a widget `width` points wide whose height may reach `limit`. With
// `keepRow`, room for one session row stays below the card. At least one and at most twelve lines are
// visible; the rest scroll. Reads only the lines' numbers, never their texts. A width or limit that is
// negative or not a number counts as 0.
ApprovalPlace placeApproval(
    const ApprovalView& view, double top, double width, double limit, bool keepRow, const TerminalsInput& input);

// Draws a laid-out card, with the hovered and pressed buttons of the input. Only the diff rows that can
// show in the box are drawn.
void drawApproval(Surface& surface, const WidgetCanvas& canvas, const ApprovalPlace& card, const TerminalsInput& input);
