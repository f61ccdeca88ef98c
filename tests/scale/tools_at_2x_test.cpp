// The eyedropper and the magnifier on a 2x screen: they work in the screen's device pixels. The
// desktop's every device pixel tells where it stands (tool_test.h's coordinate colours), so a
// picked colour or a lens pixel names the device pixel read.
#include <gtest/gtest.h>

#include <string>

#include "common/spyglint_messages.h"
#include "eyedropper/eyedropper.h"
#include "kit/app/clipboard.h"
#include "kit/interface/screen.h"
#include "magnifier/magnifier.h"
#include "tests/scale/scale_test.h"
#include "tests/support/tool_test.h"

using kit::pixel_of;
using kit::pixel_rect;

namespace {

using scale_testing::kScale;
using testing_support::coordinate_color;
using testing_support::coordinate_of;
using testing_support::make_picture;
using testing_support::save_picture;
using testing_support::ToolTest;
using testing_support::wait_for;
using testing_support::wait_until_shown;

// The whole screen in device pixels, each its own colour.
std::unique_ptr<BBitmap> device_desktop(kit::HeadlessDisplay& display) {
    clipping_rect screen = pixel_rect(display.ScreenFrame());
    return make_picture(screen.Width() * kScale, screen.Height() * kScale, coordinate_color);
}

std::string clipboard_text() {
    std::string text;
    if (!be_clipboard->Lock()) return text;
    const void* bytes = nullptr;
    ssize_t size = 0;
    if (be_clipboard->Data()->FindData("text/plain", B_MIME_TYPE, &bytes, &size) == B_OK)
        text.assign(static_cast<const char*>(bytes), size_t(size));
    be_clipboard->Unlock();
    return text;
}

template <class Tool>
class ScaledToolTest : public ToolTest<Tool> {
protected:
    ScaledToolTest(const char* title, uint32 code) : ToolTest<Tool>(title, code) {}
    void SetUp() override {
        scale_testing::install_scaled_display();
        ToolTest<Tool>::SetUp();
        this->display().SetDesktop(*device_desktop(this->display()));
    }
};

class EyedropperAt2x : public ScaledToolTest<SwatchWindow> {
protected:
    EyedropperAt2x() : ScaledToolTest("Eyedropper", MSG_EYEDROPPER_CLOSED) {}
    SwatchView* View() { return static_cast<SwatchView*>(tool->FindView("SwatchView")); }
    rgb_color Color() {
        return Locked([&] { return View() ? View()->Color() : rgb_color{}; });
    }
    // Puts the pointer on a device pixel and waits until the view shows `color`.
    testing::AssertionResult Pick(BPoint device, rgb_color color) {
        display().MovePointerDevice(device);
        if (wait_for([&] { return Color() == color; }, {tool})) return testing::AssertionSuccess();
        BPoint got = coordinate_of(Color());
        return testing::AssertionFailure()
               << "device " << device.x << "," << device.y << " picked " << got.x << "," << got.y;
    }
};

// The four device pixels of one logical pixel each pick their own colour; the window stands by
// the logical rules (17 logical pixels right of and below the logical pixel), and the sample is
// the 5 by 5 device pixels from the one under the hot spot.
TEST_F(EyedropperAt2x, PicksEachOfTheFourDevicePixelsOfALogicalPixel) {
    Wake();
    const BPoint logical(300, 200);
    for (BPoint offset : {BPoint(0, 0), BPoint(1, 0), BPoint(0, 1), BPoint(1, 1)}) {
        const BPoint device(logical.x * kScale + offset.x, logical.y * kScale + offset.y);
        SCOPED_TRACE(testing::Message() << "device " << device.x << "," << device.y);
        ASSERT_TRUE(Pick(device, coordinate_color(int32(device.x), int32(device.y))));
        EXPECT_TRUE(WindowAt(logical + BPoint(17, 17)));
        EXPECT_EQ(Locked([&] { return View()->SampleRect(); }),
                  BRect(device.x, device.y, device.x + 4, device.y + 4));
    }
    // Its window has twice the device pixels of its frame each way.
    std::unique_ptr<BBitmap> pixels = display().WindowPixels(fTitle);
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels->Width(), 101 * kScale);
    EXPECT_EQ(pixels->Height(), 41 * kScale);
}

// The edge rule counts device pixels: in the screen's last four device columns and rows the
// sample is pushed back to end on the last one.
TEST_F(EyedropperAt2x, TheEdgeRuleCountsDevicePixels) {
    struct Case {
        BPoint device;
        BPoint read;
    };
    const Case cases[] = {
        {BPoint(2555, 1000), BPoint(2555, 1000)}, {BPoint(2556, 1000), BPoint(2555, 1000)},
        {BPoint(2559, 1000), BPoint(2555, 1000)}, {BPoint(1000, 2044), BPoint(1000, 2043)},
        {BPoint(2559, 2047), BPoint(2555, 2043)},
    };
    Wake();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "device " << c.device.x << "," << c.device.y);
        ASSERT_TRUE(Pick(c.device, coordinate_color(int32(c.read.x), int32(c.read.y))));
        EXPECT_EQ(Locked([&] { return View()->SampleRect(); }),
                  BRect(c.read.x, c.read.y, c.read.x + 4, c.read.y + 4));
    }
}

// A click elsewhere copies the device pixel where the click was made.
TEST_F(EyedropperAt2x, TheCopyIsOfTheDevicePixelClicked) {
    SendSetting(MSG_SET_CLICK_TO_QUIT, "eye_click_to_quit", true);
    Wake();
    const BPoint device(803, 601);
    ASSERT_TRUE(Pick(device, coordinate_color(803, 601)));
    display().PressButtons(B_PRIMARY_MOUSE_BUTTON);
    display().ReleaseButtons(B_PRIMARY_MOUSE_BUTTON);
    ASSERT_TRUE(wait_until_shown(fTitle, false));
    ASSERT_TRUE(ReportsReach(1));
    // Red 803 mod 256 = 0x23, green 601 mod 256 = 0x59, blue 3 << 4 | 2.
    EXPECT_EQ(clipboard_text(), "235932");
}

class MagnifierAt2x : public ScaledToolTest<MagnifyWindow> {
protected:
    MagnifierAt2x() : ScaledToolTest("Magnifier", MSG_MAGNIFIER_CLOSED) {}
    MagnifyView* View() { return static_cast<MagnifyView*>(tool->FindView("MagnifyView")); }
    BRect Capture() {
        return Locked([&] { return View()->CaptureRect(); });
    }
};

// At level 3 a lens of 201 logical pixels is 402 device pixels and reads 134 device pixels
// each way: each becomes a block of 3 by 3 device pixels of the lens, none left out, in order,
// the pointer's own device pixel in the middle.
TEST_F(MagnifierAt2x, TheLensShowsEveryDevicePixelAsALevelByLevelBlock) {
    SendSetting(MSG_SET_WINDOW_SIZE, "mag_window", BRect(0, 0, 200, 200));
    SendSetting(MSG_SET_MAGNIFICATION, "mag_level", 3.0);
    Wake();
    const BPoint device(1001, 801);
    display().MovePointerDevice(device);
    ASSERT_TRUE(WindowAt(BPoint(500 + 20, 400 + 20)));
    BRect read(0, 0, -1, -1);
    std::unique_ptr<BBitmap> pixels;
    ASSERT_TRUE(wait_for(
        [&] {
            read = Capture();
            pixels = display().WindowPixels(fTitle);
            return pixels && coordinate_of(pixels->PixelAt(199, 199)) == device;
        },
        {tool}));
    EXPECT_EQ(pixels->Width(), 402);
    EXPECT_EQ(pixels->Height(), 402);
    EXPECT_NEAR(read.Width(), 133, 1e-4);
    const int32 left = pixel_of(read.left), top = pixel_of(read.top);
    EXPECT_EQ(left, 1001 - 66);
    EXPECT_EQ(top, 801 - 66);
    // Inside the frame, one logical pixel (two device pixels) wide; the lens's own window, at
    // device pixels (1040, 840) on, shows in its corner (the refreshes read it too) and is left
    // out.
    int32 wrong = 0;
    for (int32 y = 2; y < 400; y++) {
        for (int32 x = 2; x < 400; x++) {
            const BPoint expected(float(left + x / 3), float(top + y / 3));
            if (expected.x >= 1040 && expected.y >= 840) continue;
            BPoint shown = coordinate_of(pixels->PixelAt(x, y));
            if (shown != expected && wrong++ < 3)
                ADD_FAILURE() << x << "," << y << " shows " << shown.x << "," << shown.y;
        }
    }
    EXPECT_EQ(wrong, 0);
    save_picture(*pixels, "magnifier-2x.png");
}

}  // namespace
