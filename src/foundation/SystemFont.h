#pragma once

#include <QFont>

// The weights of the platform's system font. numericValue() is the platform's weight number, which
// also appears in symbol cache keys; the Qt weight is what the pinned families are asked for.
enum class FontWeight { ultraLight, thin, light, regular, medium, semibold, bold, heavy, black };

double numericValue(FontWeight weight);
QFont::Weight qtWeight(FontWeight weight);

// The system font: Noto Sans, with Noto Sans CJK SC for the Chinese texts, pinned by family name so
// measurements are the same on every machine. The point size is in view points (see Surface.h).
QFont systemFont(double pointSize, FontWeight weight = FontWeight::regular);
