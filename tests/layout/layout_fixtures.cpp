/*
 * Installs the small headless screen and gives the layout tests windows to make, show, read pixels
 * from and quit.
 */
#include "tests/layout/layout_fixtures.h"

#include "kit/display/display.h"
#include "kit/graphics/bitmap.h"

namespace layout_testing {

void LayoutWindowTest::SetUpTestSuite() {
    kit::HeadlessOptions options;
    options.width = int32(kScreenWidth);
    options.height = int32(kScreenHeight);
    kit::HeadlessDisplay& display = kit::Display::InstallHeadless(options);
    // Frame edges are inclusive, so 640 x 480 ends at (639, 479).
    ASSERT_EQ(display.ScreenFrame(), BRect(0, 0, kScreenWidth - 1, kScreenHeight - 1))
        << "another display was opened before the layout tests' small screen";
}

BWindow* LayoutWindowTest::NewWindow(BRect frame, const char* title, uint32 flags) {
    return new BWindow(frame, title, B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, flags);
}

// `window` must not be used after this call.
void LayoutWindowTest::Quit(BWindow* window) {
    window->Lock();
    window->Quit();
}

void LayoutWindowTest::ShowAndWait(BWindow* window) {
    const BString title = window->Title();  // read while the window is still the test's
    window->Show();
    // Waiting for idle makes sense only once the window is up, so the order matters.
    ASSERT_TRUE(testing_support::wait_until_shown(title.String()));
    ASSERT_TRUE(testing_support::wait_until_idle({window}));
}

rgb_color LayoutWindowTest::PixelOf(const char* title, int32 x, int32 y) {
    std::unique_ptr<BBitmap> pixels = display().WindowPixels(title);
    // Without pixels for that title the answer is fully transparent black, which a test expecting
    // an opaque colour will not match.
    return pixels ? pixels->PixelAt(x, y) : rgb_color{0, 0, 0, 0};
}

}  // namespace layout_testing
