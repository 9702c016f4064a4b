#pragma once

#include <algorithm>
#include <cmath>

// Points, sizes and rectangles with the meaning the island's formulas assume: minY is the lower edge in
// the island's y-up view coordinates (and the top edge in top-down widget coordinates); a rectangle
// contains its min edges but not its max edges. QRectF's top/bottom and edge rules differ, so it stays
// out of island math and is converted only at the edges.

struct PointF {
    double x = 0;
    double y = 0;

    bool operator==(const PointF&) const = default;
};

struct SizeF {
    double width = 0;
    double height = 0;

    bool operator==(const SizeF&) const = default;
};

struct RectF {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    constexpr RectF() = default;
    constexpr RectF(double x, double y, double width, double height)
        : x(x)
        , y(y)
        , width(width)
        , height(height)
    {
    }
    constexpr RectF(PointF origin, SizeF size)
        : RectF(origin.x, origin.y, size.width, size.height)
    {
    }

    // A rectangle with a negative width or height is standardised first, as the formulas expect.
    RectF standardized() const
    {
        RectF r = *this;
        if (r.width < 0) {
            r.x += r.width;
            r.width = -r.width;
        }
        if (r.height < 0) {
            r.y += r.height;
            r.height = -r.height;
        }
        return r;
    }

    double minX() const { return std::min(x, x + width); }
    double maxX() const { return std::max(x, x + width); }
    double minY() const { return std::min(y, y + height); }
    double maxY() const { return std::max(y, y + height); }
    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }
    PointF origin() const { return { x, y }; }
    SizeF size() const { return { width, height }; }
    PointF center() const { return { midX(), midY() }; }

    bool isEmpty() const { return !(std::fabs(width) > 0) || !(std::fabs(height) > 0); }

    // Shrinks by dx on the left and right and by dy at both ends; a result with a negative size is empty
    // at the centre.
    RectF insetBy(double dx, double dy) const
    {
        RectF r = standardized();
        r.x += dx;
        r.y += dy;
        r.width -= 2 * dx;
        r.height -= 2 * dy;
        if (r.width < 0 || r.height < 0)
            return RectF { r.x + r.width / 2, r.y + r.height / 2, 0, 0 };
        return r;
    }

    RectF offsetBy(double dx, double dy) const { return { x + dx, y + dy, width, height }; }

    // The smallest rectangle holding both; an empty rectangle adds nothing.
    RectF united(const RectF& o) const
    {
        if (isEmpty())
            return o.standardized();
        if (o.isEmpty())
            return standardized();
        double x0 = std::min(minX(), o.minX()), y0 = std::min(minY(), o.minY());
        double x1 = std::max(maxX(), o.maxX()), y1 = std::max(maxY(), o.maxY());
        return { x0, y0, x1 - x0, y1 - y0 };
    }

    // The overlap, or an empty rectangle when there is none.
    RectF intersected(const RectF& o) const
    {
        double x0 = std::max(minX(), o.minX()), y0 = std::max(minY(), o.minY());
        double x1 = std::min(maxX(), o.maxX()), y1 = std::min(maxY(), o.maxY());
        if (x1 <= x0 || y1 <= y0)
            return {};
        return { x0, y0, x1 - x0, y1 - y0 };
    }

    bool intersects(const RectF& o) const { return !intersected(o).isEmpty(); }

    // The smallest rectangle with whole-number edges that holds this one.
    RectF integral() const
    {
        double x0 = std::floor(minX()), y0 = std::floor(minY());
        double x1 = std::ceil(maxX()), y1 = std::ceil(maxY());
        return { x0, y0, x1 - x0, y1 - y0 };
    }

    // Half-open: min edges inside, max edges outside.
    bool contains(PointF p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }

    bool operator==(const RectF&) const = default;
};
