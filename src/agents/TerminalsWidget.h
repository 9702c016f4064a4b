#pragma once

#include "widgets/IslandWidget.h"
#include "widgets/LayoutResult.h"
#include "widgets/TerminalRowsRead.h"
#include "widgets/TerminalsPlacer.h"

#include <optional>

// The island widget that lists the agent sessions, one row each, with the approval card above them and
// a session's detail page over them. Its layout is computed from the frame's terminals input whenever
// it is needed, the last one kept while the rows read alike; the island keeps the result in its layout
// and hit-tests against it. Clicks and scrolling are the island's own, so the widget declines both.
// Main thread.
class TerminalsWidget final : public IslandWidget, public TerminalsPlacer {
public:
    explicit TerminalsWidget(const WidgetFields& fields);

    // Makes the registry build this widget for the terminals kind; false once the registry is built.
    static bool install();

    QString title() const override;
    double bodyHeight(double width, double limit, const WidgetContext& ctx) override;
    void draw(Surface& surface, const WidgetCanvas& canvas, Placement placement, SizeF size,
        const WidgetContext& ctx) override;

    // The count line, the card, the rows in their scroll viewport and the detail page, for `width`
    // points and at most `limit` high (the list's first row always shows, even past the limit). Reads
    // only whether the context has a quota and its terminals input. Negative or undefined sizes count as 0.
    TerminalsPlace place(double width, double limit, const WidgetContext& ctx) override;

    // A running row breathes: its state dot and agent badge, and nothing else of the widget, are
    // repainted on the island's animation clock while the list shows still.
    bool isAnimating(Placement placement, const WidgetContext& ctx) override;
    std::vector<RectF> animatedRects(Placement placement, SizeF size, const WidgetContext& ctx) override;
    // The rows' elapsed times, each in its own rectangle: a new second repaints the digits, not the island.
    std::vector<TickingText> tickingTexts(Placement placement, SizeF size, const WidgetContext& ctx) override;

    // Draws a laid-out widget: the card, then the list and the page cross-fading and sliding as the page
    // opens (`input.detailT`). Draws what the place holds, even when the input's rows have moved on.
    static void draw(Surface& surface, const WidgetCanvas& canvas, const TerminalsPlace& place,
        const TerminalsInput& input, bool editing);

private:
    // The last rows laid out: a frame's drawing, animated rectangles and ticking texts ask for the same
    // rows again, and measuring their texts is what costs.
    struct LastPlace {
        double width = 0;
        double limit = 0;
        bool quota = false;
        quint64 language = 0;
        TerminalRowsRead rows;
        TerminalsPlace place;
    };
    std::optional<LastPlace> m_last;
};

// The layout of the terminals widget for a terminals input; `quota` moves the count line down a point.
// Its bars are the rows in view, in list order: a row scrolled out of the viewport is counted in the
// content height but not laid out, so laying out twenty thousand rows costs what twenty do.
TerminalsPlace placeTerminals(double width, double limit, bool quota, const TerminalsInput& input);
