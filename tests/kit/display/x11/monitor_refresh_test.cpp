// How long a monitor's refresh lasts, from its mode's timing, and which monitor a point is on.
#include <gtest/gtest.h>

#include "kit/display/x11/x11_monitor_refresh.h"

namespace kit::x11 {
namespace {

// A frame lasts htotal * vtotal / dotClock: 2200 * 1125 / 148500000 s is 16667 microseconds.
// Double scan doubles that and interlace halves it. Zero means no usable timing, from a missing
// clock or totals or from a frame that is too long: 41667 still passes, but 1000 * 1000 / 10000000
// s, 100 ms, does not.
TEST(X11MonitorRefresh, AModesFrameIsItsPixelsOverItsClockLessDoubledOrInterlacedLines) {
    struct Case {
        const char* name;
        uint32_t dotClock, htotal, vtotal, flags;
        int64_t micros;
    };
    const Case cases[] = {
        {"1920x1080 at 60 Hz (CEA)", 148500000, 2200, 1125, 0, 16667},
        {"2560x1440 at 144 Hz", 586586000, 2720, 1497, 0, 6942},
        {"640x480 at 60 Hz", 25175000, 800, 525, 0, 16683},
        {"double scan: twice the lines", 25175000, 800, 525, XCB_RANDR_MODE_FLAG_DOUBLE_SCAN,
         33366},
        {"interlaced: half the lines a field", 74250000, 2200, 1125, XCB_RANDR_MODE_FLAG_INTERLACE,
         16667},
        {"no clock, as Xvfb reports", 0, 1280, 800, 0, 0},
        {"no totals", 148500000, 0, 0, 0, 0},
        {"24 Hz, as films", 59400000, 2750, 900, 0, 41667},
        {"below 20 Hz: no monitor's timing", 10000000, 1000, 1000, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refresh_frame_of(c.dotClock, c.htotal, c.vtotal, c.flags).count(), c.micros)
            << c.name;
}

// Before any monitor is known, FrameAt gives the default for whatever point is asked, even a
// negative one, so callers need no case for it.
TEST(X11MonitorRefresh, WithoutAnyMonitorKnownAFrameIsOneOfASixtyHertzScreen) {
    MonitorRefresh refresh;
    EXPECT_EQ(refresh.FrameAt(0, 0), MonitorRefresh::kDefaultFrame);
    EXPECT_EQ(refresh.FrameAt(-5, 9000), MonitorRefresh::kDefaultFrame);
    EXPECT_FALSE(refresh.IsChange(0));
}

}  // namespace
}  // namespace kit::x11
