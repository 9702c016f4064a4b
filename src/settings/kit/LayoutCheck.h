#pragma once

#include <QStringList>

class QWidget;

// A walk over a shown widget tree that lists what a user would see as broken layout: a widget smaller
// than it needs (its minimum size, or the height its width asks for), two sibling controls whose contents
// (their rectangles less their contents margins) lie on top of each other, a child reaching outside its
// parent, a one-line text cut. The settings window's tests run it over every page at the window's sizes;
// pages mark what they do on purpose with the properties below.
namespace LayoutCheck {

// On a label: its text may be cut at its end (a path, a name the user typed), so a cut is no fault.
inline constexpr char mayElide[] = "layoutMayElide";
// On a widget: it lies over its siblings on purpose (a highlight under a card, a badge over a tile), or
// reaches past its parent on purpose; the check leaves it and its children out of the overlap test.
inline constexpr char overlay[] = "layoutOverlay";

// Each fault as one readable line naming the widget by its path of object or class names.
QStringList faults(const QWidget* root);

}
