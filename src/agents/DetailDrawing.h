#pragma once

#include "widgets/DetailRows.h"
#include "widgets/IslandButton.h"

#include <QString>
#include <optional>

class Surface;
struct DetailPlace;
struct RectF;
struct TerminalsInput;
struct WidgetCanvas;

// The session detail page as it is drawn: the header, the summary strip, the card of a pending
// approval, the clipped timeline with its connecting line, staggered row reveal, edge fades and knob, the
// jump error line and the bottom button. Every call draws from its arguments alone; main thread.

// The whole page from its laid-out place. The canvas already carries the page's slide and fade.
void drawTerminalDetail(Surface& surface, const WidgetCanvas& canvas, const DetailPlace& page, const TerminalsInput& input);

// One row of the page on a canvas whose origin is the row's top-left corner.
void drawDetailRow(Surface& surface, const WidgetCanvas& canvas, const DetailKind& kind, double width, double clearness,
    double breath, const TerminalsInput& input);

// The one-line summary: `before`, the context gauge with its percentage, and `after`, joined by " · ".
void drawSummary(Surface& surface, const WidgetCanvas& canvas, const QString& before, std::optional<int> context,
    const QString& after, double width, double midY);

// The two amounts of a copy button's flash after its text was copied: how far the copy icon has turned
// into a check mark, and how opaque the "Copied" label is. Both 0 when the button was not copied last
// or its flash is over.
struct CopyFlash {
    double swap = 0;
    double label = 0;

    bool operator==(const CopyFlash&) const = default;
};
CopyFlash copyFlash(IslandButton button, const TerminalsInput& input);

// A copy button: its hover plate, the copy icon or check mark, and the fading label to its left.
void drawCopyButton(Surface& surface, const WidgetCanvas& canvas, const RectF& rect, IslandButton button,
    const TerminalsInput& input);
