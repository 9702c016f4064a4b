#pragma once

#include <QFont>
#include <QRectF>
#include <QStringList>
#include <vector>

class QWidget;

// A walk over a shown widget tree that lists what a user would see as broken layout: a widget smaller
// than it needs (its minimum size, or the height its width asks for), two sibling controls whose contents
// (their rectangles less their contents margins) lie on top of each other, a child or a drawn text
// reaching outside its parent, a one-line text cut, a wrapped text that has to break inside a word or
// stands one word per line, two texts anywhere in the tree drawn on top of each other, and a text given
// less height than its font's line spacing. The settings window's tests run it over every page at the
// window's sizes; pages mark what they do on purpose with the properties below.
namespace LayoutCheck {

// On a label: its text may be cut at its end (a path, a name the user typed), so a cut is no fault.
inline constexpr char mayElide[] = "layoutMayElide";
// On a widget: it lies over its siblings on purpose (a highlight under a card, a badge over a tile), or
// reaches past its parent on purpose; the check leaves it and its children out of the overlap test.
inline constexpr char overlay[] = "layoutOverlay";

// A text a widget paints itself (a segment's title, a column of a painted row), in the widget's own
// coordinates: the box it is drawn in, whether the widget cuts it at its end on purpose, and whether
// it wraps it at the box's width (then it must break only between words).
struct DrawnText {
    QRectF box;
    QString text;
    QFont font;
    bool mayElide = false;
    bool wraps = false;
};

// A widget that paints its own texts lists them, so the walk sees them as it sees labels.
class Drawn {
public:
    virtual std::vector<DrawnText> drawnTexts() const = 0;

protected:
    ~Drawn() = default;
};

// Each fault as one readable line naming the widget by its path of object or class names.
QStringList faults(const QWidget* root);

}
