#pragma once
/// BRect: an axis-aligned rectangle with inclusive float edges, the value of B_RECT_TYPE fields.

#include <interface/Point.h>

/// A rectangle given by its left, top, right and bottom edges. A rectangle is valid when
/// left <= right and top <= bottom; the default one (0, 0, -1, -1) is invalid.
class BRect {
public:
    float left = 0;
    float top = 0;
    float right = -1;
    float bottom = -1;

    constexpr BRect() = default;
    constexpr BRect(float left, float top, float right, float bottom)
        : left(left), top(top), right(right), bottom(bottom) {}
    constexpr BRect(BPoint leftTop, BPoint rightBottom)
        : left(leftTop.x), top(leftTop.y), right(rightBottom.x), bottom(rightBottom.y) {}

    /// Sets all four edges.
    void Set(float l, float t, float r, float b) {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }

    constexpr bool IsValid() const { return left <= right && top <= bottom; }
    /// The distance from left to right (one less than the pixel count of an integral rectangle).
    constexpr float Width() const { return right - left; }
    constexpr float Height() const { return bottom - top; }
    constexpr BPoint LeftTop() const { return BPoint(left, top); }
    constexpr BPoint RightBottom() const { return BPoint(right, bottom); }

    /// Moves the rectangle so that its left-top corner lands on (x, y), keeping its size.
    void OffsetTo(float x, float y) {
        right += x - left;
        bottom += y - top;
        left = x;
        top = y;
    }
    /// Moves the rectangle by (dx, dy).
    void OffsetBy(float dx, float dy) {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }
    /// Grows (negative values shrink) the rectangle on every side.
    void InsetBy(float dx, float dy) {
        left += dx;
        right -= dx;
        top += dy;
        bottom -= dy;
    }
    constexpr bool Contains(BPoint p) const {
        return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
    }

    constexpr bool operator==(const BRect& other) const = default;
};
