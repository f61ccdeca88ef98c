// Looking at views found by name in a running window: where a point of one is on the screen,
// its frame in its window, and counts of the window's pixels (read from the test's thread, with
// the window locked).
#pragma once

#include <cmath>

#include <gtest/gtest.h>

#include "kit/graphics/bitmap.h"
#include "kit/interface/view.h"
#include "kit/interface/window.h"
#include "kit/support/rgb_color.h"
#include "tests/support/locked.h"

namespace testing_support {

// `where` in the named view's coordinates, on the screen; the view's centre by default.
inline BPoint screen_point(BWindow* window, const char* name, BPoint where = BPoint(-1, -1)) {
    return read_locked(window, [&] {
        BView* view = window->FindView(name);
        EXPECT_NE(view, nullptr) << name;
        if (!view) return BPoint();
        if (where.x < 0) {
            BRect bounds = view->Bounds();
            where = BPoint(std::floor(bounds.Width() / 2), std::floor(bounds.Height() / 2));
        }
        return view->ConvertToScreen(where);
    });
}

// The named view's frame in its window's coordinates (the window's pixel coordinates).
inline BRect window_frame_of(BWindow* window, const char* name) {
    return read_locked(window, [&] {
        BView* view = window->FindView(name);
        EXPECT_NE(view, nullptr) << name;
        return view ? view->ConvertToScreen(view->Bounds())
                          .OffsetByCopy(-window->Frame().left, -window->Frame().top)
                    : BRect();
    });
}

inline bool same_rgb(rgb_color a, rgb_color b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

inline int count_pixels(const BBitmap& pixels, BRect area, rgb_color color) {
    int count = 0;
    for (int32 y = int32(area.top); y <= int32(area.bottom); y++) {
        for (int32 x = int32(area.left); x <= int32(area.right); x++)
            count += same_rgb(pixels.PixelAt(x, y), color) ? 1 : 0;
    }
    return count;
}

// The smallest rectangle holding every pixel of `area` that differs from `background`;
// invalid when there is none.
inline BRect ink_bounds(const BBitmap& pixels, BRect area, rgb_color background) {
    BRect ink(1e9f, 1e9f, -1e9f, -1e9f);
    for (int32 y = int32(area.top); y <= int32(area.bottom); y++) {
        for (int32 x = int32(area.left); x <= int32(area.right); x++) {
            if (same_rgb(pixels.PixelAt(x, y), background)) continue;
            ink = ink | BRect(float(x), float(y), float(x), float(y));
        }
    }
    return ink;
}

}  // namespace testing_support
