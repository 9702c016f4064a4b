#pragma once

#include "widgets/music/MusicCatalog.h"

#include <QColor>
#include <QImage>
#include <optional>

class MusicCenter;

// The colour of what plays, for the island's chrome, the music ear and the music drop: the playing
// artwork's saturation-weighted mean made bright enough to glow on black, or the player's brand colour
// without artwork; and the ear's small square picture. One cached tint for the last artwork key, shared
// by every player, so asking every frame costs a look-up and a comparison. Main thread only.
namespace MusicTint {

QColor color(MusicCenter& center, MusicPlayerID player);
QColor color(MusicPlayerID player); // of the shared music centre

// A side × side point square at `scale` pixels a point: the artwork aspect-filled, else the brand
// gradient with the application icon in its middle 60 %. Nothing for a size that is not a positive
// whole number of pixels within reason.
std::optional<QImage> image(MusicCenter& center, MusicPlayerID player, double side, double scale);

// The image's mean colour sampled at 8 × 8, each pixel weighted 2·s² + 0.15 by its saturation.
std::optional<QColor> average(const QImage& image);
// Greys become a warm off-white; colours keep their hue with saturation 0.5…0.85 and brightness ≥ 0.82.
QColor lift(const QColor& color);

// How many averages have been computed in this run.
int averagesComputed();

}
