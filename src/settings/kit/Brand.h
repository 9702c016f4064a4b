#pragma once

#include "settings/kit/KitContext.h"

#include <QColor>
#include <QFont>

// The settings window's brand colour and fonts. Noto Sans has no rounded design, so the rounded fonts
// use the plain face.
namespace Brand {
const QColor& orange();
const QFont& heading(); // 24 pt bold
const QFont& cardTitle(); // 13 pt semibold
}

// The text styles of the settings window, at the sizes of the platform's defaults.
namespace TextStyle {
const QFont& body(); // 13
const QFont& callout(); // 12
const QFont& subheadline(); // 11
const QFont& caption(); // 10
const QFont& captionMedium(); // 10, medium weight
const QFont& headline(); // 13 semibold
const QFont& title3(); // 15
const QFont& title2(); // 17
}

// The adaptive foreground colours: black in light appearance, white in dark.
namespace Foreground {
QColor primary(ColorScheme scheme);
QColor secondary(ColorScheme scheme);
QColor tertiary(ColorScheme scheme);
}

// `color` at `alpha` times its own opacity.
QColor withAlpha(const QColor& color, double alpha);
