#pragma once

#include "foundation/Geometry.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <optional>

class Surface;

// What a widget draws into: maps the widget's own coordinates (origin at its top-left corner, y growing
// downward, widget points) onto the island view (y growing upward, view points), and carries the fade
// and emphasis of the current frame. Built afresh for every widget on every frame; holds no references.
//
//   WidgetCanvas canvas { originX, topY, 1, 1, 1, fade };
//   double top = canvas.header(surface, "cpu", title, DS::running(), size);
//   canvas.text(surface, load, DS::body(), DS::ink1(), 14, top + 10, size.width - 28, 1);
//
// Text is drawn in the base font scaled by emphasis (never below 4 pt) but placed with the base font's
// line height, so a line keeps its place while the island grows. Texts, fills and placeholders draw
// nothing at a canvas alpha of 0.01 or less, symbols at 0.02 or less.
struct WidgetCanvas {
    double originX = 0; // view x of widget x = 0
    double topY = 0; // view y of widget y = 0; view y = topY − y × scaleY
    double scaleX = 1; // view points per widget point
    double scaleY = 1;
    double emphasis = 1; // factor on every font size drawn through the canvas
    double alpha = 1; // the widget's fade
    std::optional<PointF> pointer; // in widget coordinates, while the pointer hovers this widget
    double hoverAmount = 0; // the island's hover tween for this widget, 0 when not hovered

    // The widget rectangle in view coordinates; a negative (or not-a-number) size maps to 0.
    RectF rect(const RectF& widgetRect) const;

    // One line of text with its left edge at x and its line centred on midY, cut with "…" to maxWidth
    // widget points when given, at opacity alpha × the canvas alpha.
    void text(Surface& surface, const QString& text, const QFont& base, const QColor& color, double x, double midY,
        std::optional<double> maxWidth, double alpha) const;

    // One line like text() at the canvas alpha, starting at x or, aligned right, ending at x. Returns the
    // width it takes in widget points: its measured width, rounded up and at most maxWidth; 0 for an
    // empty text. The width is returned also when the fade draws nothing.
    enum class Align { left, right };
    double line(Surface& surface, const QString& text, const QFont& font, const QColor& color, double x, double midY,
        std::optional<double> maxWidth, Align align = Align::left) const;

    // A rounded rectangle; the radius scales with the smaller scale and is capped at half the mapped
    // width and height.
    void fill(Surface& surface, const RectF& widgetRect, const QColor& color, double radius) const;

    // The standard title row: the symbol in the accent colour, the title and an optional trailing text at
    // the right edge, which is never cut (an empty trailing text still keeps its gap). Returns the height
    // of the row, always 30.
    static constexpr double headerHeight = 30;
    double header(Surface& surface, const QString& symbol, const QString& title, const QColor& accent, SizeF size,
        const std::optional<QString>& trailing = std::nullopt, const QColor& trailingColor = QColor()) const;

    // Where and in what font a card draws its own title beside its symbol: from x in its font, else up to
    // three points smaller (never below 8); when that still does not fit, it starts where the symbol
    // stands (symbolX) and the symbol is left out. Only a title that fits in none of these is cut.
    struct TitleFit {
        QFont font;
        double x = 0;
        double limit = 0;
        bool symbol = true;
    };
    static TitleFit fitTitle(const QString& text, const QFont& font, double x, double limit, double symbolX);

    // The placeholder of a widget with nothing to show, laid out for the whole widget: a row beside an
    // accent disc in a wide, low widget, stacked under it in a narrow one, centred under a larger disc in
    // a tall one.
    void empty(Surface& surface, const QString& symbol, const QString& title, const QString& hint, const QColor& accent,
        SizeF size) const;

    // The placeholder laid out in the room below widget y `top` (under a header); with room for no more
    // than 90 points it is text only.
    void emptyBelow(Surface& surface, double top, const QString& symbol, const QString& title, const QString& hint,
        const QColor& accent, SizeF size) const;

    // The widths and heights at which the placeholders change layout.
    static constexpr double narrowBelow = 120; // narrower widgets use the smaller padding and compact layout
    static constexpr double tallAbove = 150; // taller widgets centre the placeholder under a large disc
    static constexpr double roomForDisc = 90; // emptyBelow shows its disc only with more room than this

private:
    // Draws one line in the base font scaled by emphasis at opacity a; the common path of every text.
    void drawLine(Surface& surface, const QString& text, const QFont& base, const QColor& color, double x, double midY,
        std::optional<double> maxWidth, double a) const;
    // The symbol as a header draws it: semibold, fitted into the mapped rectangle.
    void drawSymbol(Surface& surface, const QString& symbol, const RectF& widgetRect, const QColor& color) const;
    // A text line centred on the widget's middle, as wide as it measures up to the limit.
    void centredLine(Surface& surface, const QString& text, const QFont& font, const QColor& color, double width,
        double midY, double limit) const;
    void wrappedHint(Surface& surface, const QString& hint, const RectF& widgetBox) const;
    // The title and hint of a placeholder as a column of lines in the box, centred in it (horizontally
    // too when asked): each text in its own font or a step or two smaller, on as many lines as it needs
    // of those it may take. Only a text that still does not fit is cut, on its last line.
    void placeholderColumn(Surface& surface, const QString& title, const QFont& titleFont, const QColor& titleColor,
        const QString& hint, const RectF& widgetBox, bool centred) const;
};
