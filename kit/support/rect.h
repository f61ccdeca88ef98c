// A rectangle with inclusive float edges. As in the kit it follows, Width() is right - left
// and a rectangle of width w covers w + 1 pixels; (0, 0, -1, -1) is the invalid rectangle.
#pragma once

#include <algorithm>

#include "kit/support/point.h"

// Holds four float edges and derives everything else from them. No method reorders the edges, so
// they can cross, and IsValid is how a caller finds out. Set, InsetBy and the OffsetBy and
// OffsetTo forms change the rectangle in place, while the Copy forms and the & and | operators
// return a new one.
class BRect {
public:
    float left = 0;
    float top = 0;
    // Starting below left and top makes a default rectangle invalid, with a Width() of -1.
    float right = -1;
    float bottom = -1;

    constexpr BRect() = default;
    constexpr BRect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
    constexpr BRect(BPoint leftTop, BPoint rightBottom)
        : left(leftTop.x), top(leftTop.y), right(rightBottom.x), bottom(rightBottom.y) {}

    void Set(float l, float t, float r, float b) {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }

    constexpr float Width() const { return right - left; }
    constexpr float Height() const { return bottom - top; }
    // Whole pixels covered, for integral rectangles.
    constexpr int32_t IntegerWidth() const { return int32_t(right - left); }
    // The edge difference cut toward zero, not a count of rows: edges 0 and 9 give 9, though ten
    // rows are covered.
    constexpr int32_t IntegerHeight() const { return int32_t(bottom - top); }
    constexpr bool IsValid() const { return left <= right && top <= bottom; }

    constexpr BPoint LeftTop() const { return {left, top}; }
    constexpr BPoint RightBottom() const { return {right, bottom}; }
    constexpr BPoint LeftBottom() const { return {left, bottom}; }
    constexpr BPoint RightTop() const { return {right, top}; }

    // Each side moves, so the width drops by twice dx: 10 inset by 3 leaves 4. Too large an inset
    // crosses the edges; negative values grow the rectangle.
    void InsetBy(float dx, float dy) {
        left += dx;
        top += dy;
        right -= dx;
        bottom -= dy;
    }
    void OffsetBy(float dx, float dy) {
        left += dx;
        top += dy;
        right += dx;
        bottom += dy;
    }
    void OffsetBy(BPoint d) { OffsetBy(d.x, d.y); }
    // Both corners move by the same difference: (2, 3, 7, 9) sent to (10, 10) moves by 8 and 7 and
    // becomes (10, 10, 15, 16).
    void OffsetTo(float x, float y) { OffsetBy(x - left, y - top); }
    void OffsetTo(BPoint p) { OffsetTo(p.x, p.y); }
    BRect InsetByCopy(float dx, float dy) const {
        BRect r = *this;
        r.InsetBy(dx, dy);
        return r;
    }
    BRect OffsetByCopy(float dx, float dy) const {
        BRect r = *this;
        r.OffsetBy(dx, dy);
        return r;
    }
    BRect OffsetToCopy(float x, float y) const {
        BRect r = *this;
        r.OffsetTo(x, y);
        return r;
    }
    BRect OffsetToCopy(BPoint p) const { return OffsetToCopy(p.x, p.y); }

    constexpr bool Contains(BPoint p) const {
        return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
    }
    // Only edges are compared, so the invalid (0, 0, -1, -1) counts as inside (0, 0, 5, 5).
    constexpr bool Contains(const BRect& r) const {
        return r.left >= left && r.right <= right && r.top >= top && r.bottom <= bottom;
    }
    // Edges are inclusive, so (0, 0, 5, 5) and (5, 0, 9, 5) meet along x = 5.
    constexpr bool Intersects(const BRect& r) const {
        return IsValid() && r.IsValid() && left <= r.right && r.left <= right && top <= r.bottom &&
               r.top <= bottom;
    }

    // Intersection; invalid when the two do not meet.
    BRect operator&(const BRect& r) const {
        // For (0, 0, 4, 4) and (6, 0, 9, 4) this gives left 6 and right 4, which IsValid rejects.
        return {std::max(left, r.left), std::max(top, r.top), std::min(right, r.right),
                std::min(bottom, r.bottom)};
    }
    // Smallest rectangle holding both.
    BRect operator|(const BRect& r) const {
        // Validity is not checked: a default rectangle joined with (5, 5, 9, 9) gives (0, 0, 9,
        // 9), stretched to the origin.
        return {std::min(left, r.left), std::min(top, r.top), std::max(right, r.right),
                std::max(bottom, r.bottom)};
    }
    constexpr bool operator==(const BRect& r) const {
        return left == r.left && top == r.top && right == r.right && bottom == r.bottom;
    }
    constexpr bool operator!=(const BRect& r) const { return !(*this == r); }
};

inline void BPoint::ConstrainTo(const BRect& r) {
    // std::clamp requires a low bound no greater than the high one. The max ensures that for
    // crossed edges, where the point lands on left.
    x = std::clamp(x, r.left, std::max(r.left, r.right));
    y = std::clamp(y, r.top, std::max(r.top, r.bottom));
}
