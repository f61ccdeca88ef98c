// The tools on two monitors side by side at 2x: the right one is shorter than the left, so the
// screen reaches below it where no monitor shows. The tools stand on the logical frame of the
// monitor under the pointer and read inside that monitor's device pixels; the desktop's every
// device pixel tells where it stands, so a picked colour or a lens pixel names the device pixel
// read.
#include <gtest/gtest.h>

#include <vector>

#include "common/spyglint_messages.h"
#include "eyedropper/eyedropper.h"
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
using testing_support::ToolTest;
using testing_support::wait_for;

// Logical frames; in device pixels the left monitor is (0, 0)-(1279, 959), the right one
// (1280, 0)-(2559, 799), and the screen 2560 by 960.
const BRect kLeft(0, 0, 639, 479);
const BRect kRight(640, 0, 1279, 399);
const BRect kRightDevice(1280, 0, 2559, 799);

template <class Tool>
class MonitorsAt2xTest : public ToolTest<Tool> {
protected:
    MonitorsAt2xTest(const char* title, uint32 code) : ToolTest<Tool>(title, code) {}
    void SetUp() override {
        scale_testing::install_scaled_display();
        ToolTest<Tool>::SetUp();
        kit::HeadlessDisplay& display = this->display();
        display.SetMonitors({kLeft, kRight});
        ASSERT_TRUE(display.WaitUntilIdle(testing_support::kWaitTimeout));
        const clipping_rect screen = pixel_rect(display.ScreenFrame());
        ASSERT_EQ(screen.Width(), 1280);
        ASSERT_EQ(screen.Height(), 480);
        display.SetDesktop(
            *make_picture(screen.Width() * kScale, screen.Height() * kScale, coordinate_color));
    }
};

class EyedropperOnMonitorsAt2x : public MonitorsAt2xTest<SwatchWindow> {
protected:
    EyedropperOnMonitorsAt2x() : MonitorsAt2xTest("Eyedropper", MSG_EYEDROPPER_CLOSED) {}
    SwatchView* View() { return static_cast<SwatchView*>(tool->FindView("SwatchView")); }
};

// Near the right monitor's right edge and above its bottom edge (which the screen passes), the
// four device pixels of one logical pixel each pick their own colour, the 5 by 5 sample pushed
// back inside that monitor's last device column and row; the window stands flipped on that
// monitor's logical frame. On the left monitor its right edge pushes the sample back, though
// the screen goes on.
TEST_F(EyedropperOnMonitorsAt2x, PicksTheDevicePixelWithTheSampleInsideThePointersMonitor) {
    struct Case {
        BPoint device;
        BPoint read;    // the sample's top-left, device pixels
        BPoint window;  // the window's top-left, logical pixels
    };
    const Case cases[] = {
        // Logical pixel (1278, 398): 17 left of and above it, the window being 101 by 41.
        {BPoint(2556, 796), BPoint(2555, 795), BPoint(1278 - 117, 398 - 57)},
        {BPoint(2557, 796), BPoint(2555, 795), BPoint(1278 - 117, 398 - 57)},
        {BPoint(2556, 797), BPoint(2555, 795), BPoint(1278 - 117, 398 - 57)},
        {BPoint(2557, 797), BPoint(2555, 795), BPoint(1278 - 117, 398 - 57)},
        // Far from the bottom, the right edge alone.
        {BPoint(2559, 401), BPoint(2555, 401), BPoint(1279 - 117, 200 + 17)},
        {BPoint(2554, 200), BPoint(2554, 200), BPoint(1277 - 117, 100 + 17)},
        // The left monitor's right edge, the right monitor beside it.
        {BPoint(1278, 900), BPoint(1275, 900), BPoint(639 - 117, 450 - 57)},
        {BPoint(1276, 101), BPoint(1275, 101), BPoint(638 - 117, 50 + 17)},
    };
    Wake();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "device " << c.device.x << "," << c.device.y);
        const rgb_color color = coordinate_color(int32(c.read.x), int32(c.read.y));
        const BRect sample(c.read.x, c.read.y, c.read.x + 4, c.read.y + 4);
        display().MovePointerDevice(c.device);
        EXPECT_TRUE(wait_for(
            [&] {
                return Locked([&] { return View()->Color() == color; }) &&
                       Locked([&] { return View()->SampleRect(); }) == sample &&
                       Info().frame.LeftTop() == c.window;
            },
            {tool}))
            << "picked " << coordinate_of(Locked([&] { return View()->Color(); })).x << ","
            << coordinate_of(Locked([&] { return View()->Color(); })).y << ", window at "
            << Info().frame.left << "," << Info().frame.top;
    }
}

class MagnifierOnMonitorsAt2x : public MonitorsAt2xTest<MagnifyWindow> {
protected:
    MagnifierOnMonitorsAt2x() : MonitorsAt2xTest("Magnifier", MSG_MAGNIFIER_CLOSED) {}
    MagnifyView* View() { return static_cast<MagnifyView*>(tool->FindView("MagnifyView")); }
};

// Near the right monitor's bottom-right corner the lens (201 logical pixels, 402 device ones,
// reading 134 device pixels at level 3) stands wholly on that monitor, flipped left of and above
// the pointer, and its read is pushed back to end on that monitor's last device column and row,
// not the screen's: the lens's last inner pixel shows device pixel (2559, 799).
TEST_F(MagnifierOnMonitorsAt2x, StandsAndReadsWhollyOnThePointersMonitor) {
    SendSetting(MSG_SET_WINDOW_SIZE, "mag_window", BRect(0, 0, 200, 200));
    SendSetting(MSG_SET_MAGNIFICATION, "mag_level", 3.0);
    Wake();
    display().MovePointerDevice(BPoint(2555, 795));  // logical (1277, 397)
    ASSERT_TRUE(WindowAt(BPoint(1277 - 220, 397 - 220)));
    const BRect frame = Info().frame;
    EXPECT_TRUE(kRight.Contains(frame)) << frame.left << "," << frame.top;

    std::unique_ptr<BBitmap> pixels;
    BRect read;
    ASSERT_TRUE(wait_for(
        [&] {
            read = Locked([&] { return View()->CaptureRect(); });
            pixels = display().WindowPixels(fTitle);
            return pixels && coordinate_of(pixels->PixelAt(399, 399)) == BPoint(2559, 799);
        },
        {tool}))
        << "read " << read.left << "," << read.top << " - " << read.right << "," << read.bottom;
    EXPECT_TRUE(kRightDevice.Contains(read));
    EXPECT_EQ(pixel_of(read.right), 2559);
    EXPECT_EQ(pixel_of(read.bottom), 799);
    // The read's other corners, where the lens's own window does not cover the screen.
    EXPECT_EQ(coordinate_of(pixels->PixelAt(2, 399)), BPoint(2426, 799));
    EXPECT_EQ(coordinate_of(pixels->PixelAt(399, 2)), BPoint(2559, 666));
}

}  // namespace
