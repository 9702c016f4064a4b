#pragma once

#include <QColor>
#include <QConicalGradient>
#include <QGradientStops>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>

enum class IslandStyle;

// What the settings preview draws around the expanded island that its image alone cannot show: the
// material behind it, its rim light and its shadow. Native glass does not exist on Linux, so "liquid"
// takes the row of the systems without it.
struct PreviewLook {
    // Ultra-thin is only drawn by the style cards' small islands.
    enum class Material { none, regular, thin, ultraThin };
    Material material = Material::none;
    double rim = 0;
    bool shadow = false;

    // From "island.background" (an unknown or absent value is "classic") and the island's style.
    static PreviewLook of(const QString& background, IslandStyle style);
    // The materials as fixed translucent fills, both as they look in the dark scheme.
    static QColor fill(Material material);

    friend bool operator==(const PreviewLook&, const PreviewLook&) = default;
};

namespace PreviewDrawing {

// A rounded rectangle with its own radius per corner, each clamped to half the shorter side.
QPainterPath roundedPath(const QRectF& rect, double topLeft, double topRight, double bottomRight, double bottomLeft);
// The same with continuous corners: each bend starts further along its edges and eases into the curve
// instead of meeting it at a seam, as the system's continuous corners do. Radii are clamped alike.
QPainterPath continuousPath(const QRectF& rect, double topLeft, double topRight, double bottomRight, double bottomLeft);

// An angular gradient around `center` that starts at 3 o'clock and runs clockwise on the screen (y down)
// through the stops. Qt's conical gradient runs the other way, so the stops are mirrored.
QConicalGradient clockwiseGradient(const QPointF& center, const QGradientStops& stops);

// The hover band's glow colours, evenly spaced and back to the first.
QGradientStops glowStops();

}
