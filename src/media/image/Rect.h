// A point and a rectangle in pixels (doubles), the geometry the image code places pictures with.
// Rectangles are origin plus size; row 0 is the first row of a pixel buffer.
#pragma once

namespace pellix {

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;

    bool isEmpty() const { return !(width > 0) || !(height > 0); }

    // Whether other is not empty and lies wholly inside this rectangle (edges may touch).
    bool contains(const Rect& other) const
    {
        return !other.isEmpty() && other.x >= x && other.y >= y && other.x + other.width <= x + width &&
               other.y + other.height <= y + height;
    }
};

} // namespace pellix
