#pragma once

#include "foundation/Geometry.h"

#include <QPainterPath>

// Paths in y-up view coordinates. Angles are radians measured the way the view measures them: 0 points
// to +x, π/2 to +y (up on screen); counter-clockwise means growing angles, as seen on screen.

enum class ArcDirection { counterClockwise, clockwise };

// A rounded rectangle with equal x and y corner radius, capped at half the shorter side.
QPainterPath roundedRectPath(const RectF& rect, double radius);
QPainterPath capsulePath(const RectF& rect);
QPainterPath ellipsePath(const RectF& rect);

// Adds an arc of the circle around center from startAngle to endAngle, running in the given direction
// (a full turn when the two angles are 2π apart). Like the platform's arc, it first draws a line from
// the current point to the arc's start when the path is not empty.
void addArc(
    QPainterPath& path, PointF center, double radius, double startAngle, double endAngle, ArcDirection direction);

// An open arc path, for stroking (rings, gauges, progress circles).
QPainterPath arcPath(PointF center, double radius, double startAngle, double endAngle, ArcDirection direction);

// The start and end points of a linear gradient drawn over rect at angleDegrees (0 runs left to right,
// 90 bottom to top), placed so the gradient spans the rectangle corner to corner along that direction.
struct GradientLine {
    PointF start;
    PointF end;
};
GradientLine gradientLineAcross(const RectF& rect, double angleDegrees);
