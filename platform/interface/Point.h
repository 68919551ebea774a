#pragma once
/// BPoint: a point in a plane, the value of B_POINT_TYPE fields.

#include <support/SupportDefs.h>

/// A plain pair of float coordinates.
class BPoint {
public:
    float x = 0;
    float y = 0;

    constexpr BPoint() = default;
    constexpr BPoint(float x, float y) : x(x), y(y) {}

    /// Sets both coordinates.
    void Set(float newX, float newY) {
        x = newX;
        y = newY;
    }

    constexpr bool operator==(const BPoint& other) const = default;
    constexpr BPoint operator+(const BPoint& other) const { return BPoint(x + other.x, y + other.y); }
    constexpr BPoint operator-(const BPoint& other) const { return BPoint(x - other.x, y - other.y); }
};

/// The origin.
inline constexpr BPoint B_ORIGIN(0, 0);
