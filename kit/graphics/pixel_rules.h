// The coordinate rule: how the kit's float coordinates name pixels. Every drawing call, every
// region and the screen read use these helpers and nothing else, so that a rectangle names the
// same pixels wherever it is used.
//
// Coordinates name pixel centres: pixel k spans [k - 0.5, k + 0.5). A coordinate c therefore
// names pixel floor(c + 0.5), and a rectangle (l, t, r, b) covers the columns pixel_of(l) to
// pixel_of(r) and the rows pixel_of(t) to pixel_of(b), both inclusive. Whole numbers are exact:
// (0, 0, 4, 4) covers 5 x 5 pixels; (0, 0, -1, -1) covers none.
#pragma once

#include <cmath>

#include "kit/support/rect.h"
#include "kit/support/support_defs.h"

// An integer rectangle of pixels with inclusive edges; empty when right < left or bottom < top.
struct clipping_rect {
    int32 left;
    int32 top;
    int32 right;
    int32 bottom;

    constexpr bool IsValid() const { return left <= right && top <= bottom; }
    constexpr int32 Width() const { return right - left + 1; }   // pixels across
    constexpr int32 Height() const { return bottom - top + 1; }  // pixels down
    constexpr bool operator==(const clipping_rect& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    constexpr bool operator!=(const clipping_rect& o) const { return !(*this == o); }
};

namespace kit {

// Far beyond any screen, and far enough from INT32_MAX that sums of two stay defined.
constexpr int32 kPixelLimit = 1 << 28;

// The pixel a coordinate names. Values beyond +-kPixelLimit are clamped there; NaN names pixel
// -kPixelLimit, which no target holds.
inline int32 pixel_of(float c) {
    if (!(c == c)) return -kPixelLimit;
    float p = std::floor(c + 0.5f);
    if (p < float(-kPixelLimit)) return -kPixelLimit;
    if (p > float(kPixelLimit)) return kPixelLimit;
    return int32(p);
}

// The pixels from `from` to `to` inclusive; false (and first > last) when that is no pixel.
inline bool pixel_span(float from, float to, int32* first, int32* last) {
    *first = pixel_of(from);
    *last = pixel_of(to);
    if (!(from == from) || !(to == to)) {
        *first = 0;
        *last = -1;
    }
    return *first <= *last;
}

// The pixels a rectangle covers (invalid when it covers none).
inline clipping_rect pixel_rect(const BRect& r) {
    clipping_rect c;
    bool across = pixel_span(r.left, r.right, &c.left, &c.right);
    bool down = pixel_span(r.top, r.bottom, &c.top, &c.bottom);
    if (!across || !down) return {0, 0, -1, -1};
    return c;
}

// The float rectangle whose coordinates name exactly these pixels.
constexpr BRect rect_of(const clipping_rect& c) {
    return BRect(float(c.left), float(c.top), float(c.right), float(c.bottom));
}

}  // namespace kit
