/*
 * Plain value types for layout and painting. A rectangle is stored as an origin and a size, and
 * its edges, centre, hit test and intersection are worked out from those two on each call, so
 * there is no second copy to keep in step. Equality compares the floats exactly.
 */
#pragma once

#include <algorithm>

namespace ui {

// Logical pixels (before the window's device pixel ratio), as floats.
struct Point {
    float x = 0, y = 0;
    bool operator==(const Point&) const = default;
    Point operator+(Point o) const { return {x + o.x, y + o.y}; }
    Point operator-(Point o) const { return {x - o.x, y - o.y}; }
};

struct Size {
    float width = 0, height = 0;
    bool operator==(const Size&) const = default;
};

struct Bounds {
    Point origin;
    Size size;
    bool operator==(const Bounds&) const = default;

    float left() const { return origin.x; }
    float top() const { return origin.y; }
    float right() const { return origin.x + size.width; }
    float bottom() const { return origin.y + size.height; }
    Point center() const { return {origin.x + size.width / 2, origin.y + size.height / 2}; }
    // Half-open: of two boxes meeting at x = 10, only the right one contains a point there.
    bool contains(Point p) const {
        return p.x >= left() && p.x < right() && p.y >= top() && p.y < bottom();
    }
    // Boxes that don't meet give a zero size, never a negative one: spans 0 to 10 and 20 to 30
    // give l = 20, r = 10 and width 0.
    Bounds intersect(const Bounds& o) const {
        const float l = std::max(left(), o.left()), t = std::max(top(), o.top());
        const float r = std::min(right(), o.right()), b = std::min(bottom(), o.bottom());
        return {{l, t}, {std::max(0.0f, r - l), std::max(0.0f, b - t)}};
    }
};

// Per-side lengths (padding, margin, border widths).
struct Edges {
    float top = 0, right = 0, bottom = 0, left = 0;
    bool operator==(const Edges&) const = default;
};

// Per-corner radii.
struct Corners {
    float top_left = 0, top_right = 0, bottom_right = 0, bottom_left = 0;
    bool operator==(const Corners&) const = default;
};

}  // namespace ui
