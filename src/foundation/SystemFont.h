#pragma once

#include "foundation/AppLanguage.h"

#include <QFont>

// The weights of the platform's system font. numericValue() is the platform's weight number, which
// also appears in symbol cache keys; the Qt weight is what the pinned families are asked for.
enum class FontWeight { ultraLight, thin, light, regular, medium, semibold, bold, heavy, black };

double numericValue(FontWeight weight);
QFont::Weight qtWeight(FontWeight weight);

// The system font: Noto Sans (every weight from the Regular to the Bold face is installed), with the
// face of the Noto Sans CJK collection that writes the interface language's glyph forms behind it, pinned
// by family name so measurements are the same on every machine. The point size is in view points (see
// Surface.h). Without a language, the interface language is used once it is settled (the Simplified
// Chinese face before).
QFont systemFont(double pointSize, FontWeight weight = FontWeight::regular);
QFont systemFont(double pointSize, FontWeight weight, AppLanguage language);

// The monospaced system font: Noto Sans Mono, pinned by family name like the system font, for code,
// paths and tags whose characters should line up. The system font's own digits already share one
// advance, so texts that only need steady digits use systemFont().
QFont monospacedSystemFont(double pointSize, FontWeight weight = FontWeight::regular);

// The CJK face for the language: Japanese, Traditional Chinese and Korean forms for those languages,
// Simplified Chinese for the rest. The CJK collection comes in Regular and Bold only, and font matching
// takes the nearer of the two, which is the mapping intended: medium and lighter draw Regular, semibold
// and heavier draw Bold, so a semibold title stays a step above the regular body in every script.
QString cjkFamily(AppLanguage language);
