// BScreen::DeviceWhere on a 2x screen: which device pixel a pointer hook's logical position
// stands for, from the event being handled or from the pointer now.
#include <gtest/gtest.h>

#include <optional>

#include "kit/app/app_defs.h"
#include "kit/app/message.h"
#include "kit/display/display_events.h"
#include "kit/interface/screen.h"
#include "tests/scale/scale_test.h"
#include "tests/support/headless.h"

namespace {

TEST(DeviceWhereAt2x, FromTheEventThenThePointerThenTheFirstDevicePixel) {
    kit::HeadlessDisplay& display = scale_testing::install_scaled_display();
    display.Reset();
    display.MovePointerDevice(BPoint(301, 201));  // in logical pixel (150, 100)
    ASSERT_TRUE(display.WaitUntilIdle(testing_support::kWaitTimeout));
    struct Case {
        const char* name;
        uint32 what;
        std::optional<BPoint> device;  // the event's own field
        BPoint logical;                // the position handed to the hook
        BPoint expected;
    };
    const Case cases[] = {
        {"moved, its own", B_MOUSE_MOVED, BPoint(41, 60), BPoint(20, 30), BPoint(41, 60)},
        {"down, its own", B_MOUSE_DOWN, BPoint(41, 61), BPoint(20, 30), BPoint(41, 61)},
        {"up, its own", B_MOUSE_UP, BPoint(40, 61), BPoint(20, 30), BPoint(40, 61)},
        {"another logical pixel's", B_MOUSE_MOVED, BPoint(43, 60), BPoint(20, 30), BPoint(40, 60)},
        {"no field, pointer elsewhere", B_MOUSE_MOVED, std::nullopt, BPoint(20, 30),
         BPoint(40, 60)},
        {"no field, the pointer's pixel", B_MOUSE_MOVED, std::nullopt, BPoint(150, 100),
         BPoint(301, 201)},
        {"not a pointer event", B_WINDOW_ACTIVATED, BPoint(41, 61), BPoint(150, 100),
         BPoint(301, 201)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BMessage event(c.what);
        if (c.device) event.AddPoint(kit::event_field::kDeviceWhere, *c.device);
        EXPECT_EQ(BScreen::DeviceWhere(&event, c.logical), c.expected);
    }
    EXPECT_EQ(BScreen::DeviceWhere(nullptr, BPoint(150, 100)), BPoint(301, 201));
    EXPECT_EQ(BScreen().DeviceFrame(), BRect(0, 0, 2559, 2047));
    EXPECT_EQ(BScreen().Frame(), BRect(0, 0, 1279, 1023));
}

}  // namespace
