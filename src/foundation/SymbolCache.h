#pragma once

#include "foundation/SystemFont.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <cstddef>
#include <optional>

// Coloured symbol images, rasterised once at twice their size: every later draw of the same name,
// size, weight and colour is a bitmap copy. Sizes are rounded to half points so an animated size
// does not make a new entry every frame. Main thread only.
namespace SymbolCache {
inline constexpr std::size_t limit = 400;

// The symbol at that point size (rounded to the nearest 0.5), weight and colour, as an image with
// device pixel ratio 2 whose size in points is the rounded size square. Nothing for a name the symbol
// table does not know, or for a size that rounds to zero or less; neither is cached.
std::optional<QImage> image(const QString& name, double pointSize, FontWeight weight, const QColor& color);

std::size_t count();
void clear();
}
