#include "platform/ViewPath.h"

#include <QRectF>
#include <array>
#include <functional>
#include <cmath>
#include <numbers>

namespace {

QRectF toQt(const RectF& r)
{
    return { r.minX(), r.minY(), std::fabs(r.width), std::fabs(r.height) };
}

double degrees(double radians)
{
    return radians * 180.0 / std::numbers::pi;
}

// How far the arc turns, always positive, at most one full turn.
double sweepOf(double from, double to)
{
    constexpr double turn = 2 * std::numbers::pi;
    double sweep = to - from;
    if (sweep >= turn)
        return turn;
    sweep = std::fmod(sweep, turn);
    if (sweep < 0)
        sweep += turn;
    return sweep;
}

}

QPainterPath roundedRectPath(const RectF& rect, double radius)
{
    // Frames draw the same plates, bars and capsules again and again, and laying out a rounded
    // rectangle's four arcs costs more than filling it from a cached picture. The last paths are kept
    // (per thread, in slots chosen by their inputs) and handed out shared.
    struct Slot {
        double x = 0, y = 0, w = 0, h = 0, radius = 0;
        QPainterPath path;
        bool used = false;
    };
    constexpr std::size_t kSlots = 256;
    thread_local std::array<Slot, kSlots> kept;
    const std::array<double, 5> key { rect.x, rect.y, rect.width, rect.height, radius };
    std::size_t hash = 0;
    for (double v : key)
        hash = (hash ^ std::hash<double> {}(v)) * 0x100000001b3ULL;
    Slot& slot = kept[hash % kSlots];
    if (slot.used && slot.x == key[0] && slot.y == key[1] && slot.w == key[2] && slot.h == key[3]
        && slot.radius == key[4])
        return slot.path;

    QPainterPath path;
    QRectF r = toQt(rect);
    double cap = std::min(r.width(), r.height()) / 2;
    double rr = std::clamp(radius, 0.0, std::max(cap, 0.0));
    path.addRoundedRect(r, rr, rr);
    slot = { key[0], key[1], key[2], key[3], key[4], path, true };
    return path;
}

QPainterPath capsulePath(const RectF& rect)
{
    return roundedRectPath(rect, std::min(std::fabs(rect.width), std::fabs(rect.height)) / 2);
}

QPainterPath ellipsePath(const RectF& rect)
{
    QPainterPath path;
    path.addEllipse(toQt(rect));
    return path;
}

void addArc(
    QPainterPath& path, PointF center, double radius, double startAngle, double endAngle, ArcDirection direction)
{
    double sweep
        = direction == ArcDirection::counterClockwise ? sweepOf(startAngle, endAngle) : -sweepOf(endAngle, startAngle);
    QPointF start(center.x + radius * std::cos(startAngle), center.y + radius * std::sin(startAngle));
    if (path.elementCount() == 0)
        path.moveTo(start);
    // QPainterPath measures angles with y pointing down; in the y-up view that turns them around.
    QRectF box(center.x - radius, center.y - radius, 2 * radius, 2 * radius);
    path.arcTo(box, -degrees(startAngle), -degrees(sweep));
}

QPainterPath arcPath(PointF center, double radius, double startAngle, double endAngle, ArcDirection direction)
{
    QPainterPath path;
    addArc(path, center, radius, startAngle, endAngle, direction);
    return path;
}

GradientLine gradientLineAcross(const RectF& rect, double angleDegrees)
{
    double a = angleDegrees * std::numbers::pi / 180.0;
    double dx = std::cos(a), dy = std::sin(a);
    PointF c = rect.center();
    // The corners' furthest reach along the direction, so the end colours touch the far corners.
    double reach = std::fabs(rect.width) / 2 * std::fabs(dx) + std::fabs(rect.height) / 2 * std::fabs(dy);
    return { { c.x - dx * reach, c.y - dy * reach }, { c.x + dx * reach, c.y + dy * reach } };
}
