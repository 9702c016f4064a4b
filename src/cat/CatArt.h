#pragma once

#include "foundation/SystemFont.h"

#include <QColorSpace>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

class QPainter;

// Every piece of the cat and of its props, drawn as vector art. A drawing operation paints into a
// painter whose user space is the cat's design box: 140 units wide and 100 high, origin at the top-left
// corner, y downward. The cat fills the left 100 units; the strip on the right is room for props. The
// layered cat renders each part once per size into an image and only moves those; nothing draws the
// cat per frame.
namespace CatArt {

inline constexpr double designWidth = 140;
inline constexpr double designHeight = 100;

// The eyes' centres along x (left eye first); the eyes sit on y = 50.3, the pupils on y = 50.9.
inline constexpr std::array<double, 2> eyeCenters = { 32.1, 67.9 };
inline constexpr double eyeLine = 50.3;
inline constexpr double pupilLine = 50.9;

// Where the two paws rest.
inline const std::array<QPointF, 2> pawRest = { QPointF(37, 89), QPointF(63, 89) };

// The one colour space of every colour, gradient and image here.
const QColorSpace& space();

// An image of the whole design box at `pointHeight` points for the design box's 100 units, `scale`
// pixels per point: ceil(140 k) × ceil(100 k) pixels, k = pointHeight / 100 × scale, premultiplied,
// antialiased, smooth image transforms. Nothing for a size that is not positive and finite or an image
// that cannot be made; callers then draw without that part.
std::optional<QImage> image(double pointHeight, double scale, const std::function<void(QPainter&)>& draw);

void spikes(QPainter& p);
QPainterPath earPath(bool left, bool inner);
void ears(QPainter& p, bool left);
QPainterPath headPath();
void head(QPainter& p);
void spec(QPainter& p);
void sclera(QPainter& p, bool wide);
void pupils(QPainter& p, bool small);
void screenGlow(QPainter& p);
void paw(QPainter& p, QPointF at);
void laptopBase(QPainter& p);
void laptopLid(QPainter& p);
// `at` is the fish's mouth; `color` is 0xRRGGBB.
void fish(QPainter& p, QPointF at, double length, std::uint32_t color, bool dried);
void bubble(QPainter& p, QPointF at);
void tomato(QPainter& p, QPointF at, double r);
// The tomato's five leaves: from a base 0.82 r above the centre, the top leaf reaching 0.3 r higher.
QPainterPath calyxPath(QPointF at, double r);
// `tip` is the drop's upper point.
void drop(QPainter& p, QPointF tip);

// The outlines of the text's glyphs, upright in the design space with the baseline at `at.y()` and
// the line starting at `at.x()`. Noto Sans in the weight asked for, and the music notes from Noto Sans
// Symbols2, pinned by name so every machine gives the same outlines.
QPainterPath textPath(const QString& text, QPointF at, double size, FontWeight weight);

}
