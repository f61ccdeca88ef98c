// Which monitor a point belongs to, and the monitors of the headless display as BScreen sees
// them: one until a test lays out several, the screen growing to hold them, and back to one at
// Reset.
#include <vector>

#include <gtest/gtest.h>

#include "kit/display/headless/headless_display.h"
#include "kit/display/monitors.h"
#include "kit/interface/screen.h"
#include "tests/support/headless.h"

using kit::DeviceScale;

namespace {

using testing_support::HeadlessTest;

const BRect kLeft(0, 0, 1279, 1023);
const BRect kRight(1280, 0, 2559, 799);
const BRect kBelow(0, 1024, 1279, 2047);
const BRect kNone(0, 0, -1, -1);

TEST(MonitorFrameAt, ThePointsMonitorOrTheNearest) {
    const BRect fallback(0, 0, 99, 99);
    struct Case {
        std::vector<BRect> monitors;
        BPoint where;
        BRect expected;
    };
    const Case cases[] = {
        {{kLeft, kRight}, BPoint(0, 0), kLeft},
        {{kLeft, kRight}, BPoint(1279, 1023), kLeft},  // edges are the monitor's own
        {{kLeft, kRight}, BPoint(1280, 0), kRight},
        {{kLeft, kRight}, BPoint(2559, 799), kRight},
        {{kLeft, kRight}, BPoint(2540, 1000), kRight},          // below the shorter one: 201 away
        {{kLeft, kRight}, BPoint(1290, 1023), kLeft},           // 11 away from the left one
        {{kLeft, kRight, kBelow}, BPoint(1300, 810), kRight},   // 11 below, 21 beside
        {{kLeft, kRight, kBelow}, BPoint(1300, 1030), kBelow},  // 21 beside, 231 below
        {{kLeft, kRight}, BPoint(-50, -50), kLeft},             // off the screen
        {{kLeft, kLeft.OffsetByCopy(100, 0)}, BPoint(1200, 10), kLeft},   // overlap: the first
        {{kLeft, kLeft.OffsetByCopy(1290, 0)}, BPoint(1284, 10), kLeft},  // as near: the first
        {{kNone, kRight}, BPoint(0, 0), kRight},  // an invalid frame is no monitor
        {{}, BPoint(5, 5), fallback},
        {{kNone}, BPoint(5, 5), fallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "point " << c.where.x << "," << c.where.y << " of "
                                        << c.monitors.size() << " monitors");
        EXPECT_EQ(kit::monitor_frame_at(c.monitors, c.where, fallback), c.expected);
    }
}

// RandR's device frames as the kit's logical ones: each monitor's whole logical pixels, so that
// a tool kept on one stays on that monitor's device pixels.
TEST(LogicalMonitorFrames, TheWholeLogicalPixelsOfEachMonitor) {
    struct Case {
        int32 pixels;
        BRect device;
        BRect logical;
    };
    const Case cases[] = {
        {1, BRect(1280, 0, 2559, 799), BRect(1280, 0, 2559, 799)},
        {2, BRect(0, 0, 2559, 2047), BRect(0, 0, 1279, 1023)},
        {2, BRect(2560, 0, 5119, 1599), BRect(1280, 0, 2559, 799)},
        {2, BRect(1, 3, 100, 101), BRect(1, 2, 49, 50)},      // odd edges: the pixels inside
        {3, BRect(0, 0, 1279, 1023), BRect(0, 0, 425, 340)},  // as the screen rounds down
        {3, BRect(1280, 0, 2559, 1023), BRect(427, 0, 852, 340)},
        {4, BRect(5, 5, 6, 6), BRect(1, 1, 1, 1)},  // no whole pixel: the one it meets
        {2, kNone, kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.pixels << "x, device " << c.device.left << "," << c.device.top << " - "
                     << c.device.right << "," << c.device.bottom);
        const auto frames = kit::logical_monitor_frames({c.device}, DeviceScale{c.pixels, 1.0f});
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0], c.logical);
    }
}

class HeadlessMonitorsTest : public HeadlessTest {};

TEST_F(HeadlessMonitorsTest, OneMonitorIsTheWholeScreen) {
    BScreen screen;
    EXPECT_EQ(screen.MonitorFrames(), std::vector<BRect>{screen.Frame()});
    EXPECT_EQ(screen.MonitorFrame(BPoint(600, 500)), screen.Frame());
    EXPECT_EQ(BScreen(screen_id{7}).MonitorFrames(), std::vector<BRect>{});
    EXPECT_FALSE(BScreen(screen_id{7}).MonitorFrame(BPoint(0, 0)).IsValid());
}

TEST_F(HeadlessMonitorsTest, LaidOutMonitorsSizeTheScreenUntilReset) {
    const BRect original = BScreen().Frame();
    display().MovePointer(BPoint(1200, 1000));
    display().SetMonitors({kLeft, kNone, kRight, kBelow});
    ASSERT_TRUE(display().WaitUntilIdle(testing_support::kWaitTimeout));
    BScreen screen;
    EXPECT_EQ(screen.Frame(), BRect(0, 0, 2559, 2047));
    EXPECT_EQ(screen.MonitorFrames(), (std::vector<BRect>{kLeft, kRight, kBelow}));
    EXPECT_EQ(screen.MonitorFrame(BPoint(2000, 100)), kRight);
    EXPECT_EQ(screen.MonitorFrame(BPoint(2000, 900)), kRight);   // in the gap, nearer to it
    EXPECT_EQ(screen.MonitorFrame(BPoint(2000, 1900)), kBelow);  // than to the one below
    EXPECT_EQ(display().TrayFrame().right, 2559);                // the tray stays top-right
    // The pointer may go where no monitor shows, as on an X screen.
    display().MovePointer(BPoint(2000, 1900));
    ASSERT_TRUE(display().WaitUntilIdle(testing_support::kWaitTimeout));
    EXPECT_EQ(display().PointerPosition(), BPoint(2000, 1900));

    // A smaller layout shrinks the screen and keeps the pointer on it.
    display().SetMonitors({BRect(0, 0, 799, 599)});
    ASSERT_TRUE(display().WaitUntilIdle(testing_support::kWaitTimeout));
    EXPECT_EQ(screen.Frame(), BRect(0, 0, 799, 599));
    EXPECT_EQ(display().PointerPosition(), BPoint(799, 599));

    display().Reset();
    EXPECT_EQ(screen.Frame(), original);
    EXPECT_EQ(screen.MonitorFrames(), std::vector<BRect>{original});
}

}  // namespace
