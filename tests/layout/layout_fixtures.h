// Fixtures of the layout tests: views with a fixed preferred size, a test manager without a
// preference, readable rectangles and colours, and windows on a small headless screen.
#pragma once

#include <ostream>

#include <gtest/gtest.h>

#include "kit/interface/view.h"
#include "kit/interface/window.h"
#include "kit/support/rect.h"
#include "kit/support/rgb_color.h"
#include "layout/y_layout_manager.h"
#include "tests/support/headless.h"

inline void PrintTo(const BRect& r, std::ostream* out) {
    *out << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

inline void PrintTo(const rgb_color& c, std::ostream* out) {
    *out << "rgb(" << int(c.red) << ", " << int(c.green) << ", " << int(c.blue) << ", "
         << int(c.alpha) << ")";
}

namespace layout_testing {

// A plain view that prefers a fixed size and counts how often it was asked.
class FixedView : public BView {
public:
    FixedView(float width, float height, const char* name = "fixed",
              BRect frame = BRect(0, 0, 100, 100))
        : BView(frame, name, B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW),
          fWidth(width),
          fHeight(height) {}

    void GetPreferredSize(float* width, float* height) override {
        asked++;
        *width = fWidth;
        *height = fHeight;
    }
    void SetPreferred(float width, float height) {
        fWidth = width;
        fHeight = height;
    }

    int asked = 0;

private:
    float fWidth;
    float fHeight;
};

// A manager with the base's answers (no preference) that places nothing.
class PassiveLayout : public YLayoutManager {
public:
    explicit PassiveLayout(int32 count) : YLayoutManager(count) {}
    void Layout(float width, float height) override {
        layouts++;
        lastWidth = width;
        lastHeight = height;
    }

    int layouts = 0;
    float lastWidth = -1;
    float lastHeight = -1;
};

// A frame given as (left, top, width, height), the way layouts think of their children.
inline BRect at(float left, float top, float width, float height) {
    return BRect(left, top, left + width, top + height);
}

// Windows for the layout tests stand on a 640 x 480 screen, so that a window larger than the
// screen is easy to make. The headless display is installed once for the whole test program;
// every test that needs a display uses this fixture, so the small screen is the first opened.
class LayoutWindowTest : public testing_support::HeadlessTest {
public:
    static constexpr float kScreenWidth = 640;
    static constexpr float kScreenHeight = 480;

    static void SetUpTestSuite();

protected:
    // A hidden titled window whose loop is not running; the test thread works on it directly.
    static BWindow* NewWindow(BRect frame, const char* title = "layout", uint32 flags = 0);
    // Locks `window` and quits it (deleting it and its views).
    static void Quit(BWindow* window);
    // Shows the window (starting its loop) and waits until it has drawn; from then on the test
    // thread locks the window to touch it.
    static void ShowAndWait(BWindow* window);
    // The colour the window of that title last presented at (x, y).
    rgb_color PixelOf(const char* title, int32 x, int32 y);
};

}  // namespace layout_testing
