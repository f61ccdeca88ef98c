// The magnifier on several monitors (tests/support/monitor_layouts.h): wherever the pointer is,
// the window stands 20 pixels beside it wholly on the monitor under it, flipped at that
// monitor's right and bottom edges, and the capture is centred on it and pushed back inside that
// monitor; a pointer on no monitor counts as standing at the nearest edge of the nearest one.
#include <algorithm>

#include <gtest/gtest.h>

#include "common/spyglint_messages.h"
#include "magnifier/magnifier.h"
#include "tests/support/monitor_layouts.h"
#include "tests/support/tool_test.h"

namespace {

using testing_support::coordinate_color;
using testing_support::coordinate_of;
using testing_support::layout_probes;
using testing_support::make_desktop;
using testing_support::monitor_layouts;
using testing_support::ToolTest;
using testing_support::wait_for;

class MagnifierMonitorsTest : public ToolTest<MagnifyWindow> {
protected:
    MagnifierMonitorsTest() : ToolTest("Magnifier", MSG_MAGNIFIER_CLOSED) {}

    // With the window locked.
    BRect Capture() {
        return Locked([&] {
            auto* view = static_cast<MagnifyView*>(tool->FindView("MagnifyView"));
            return view ? view->CaptureRect() : BRect();
        });
    }
    // The screen pixel shown at the middle of the window.
    BPoint ShownInTheMiddle() {
        std::unique_ptr<BBitmap> pixels = display().WindowPixels(fTitle);
        return pixels ? coordinate_of(pixels->PixelAt(50, 50)) : BPoint(-1, -1);
    }
};

// Level 5 in the 101 by 101 window: a capture of 20 by 20, the window 100 wide and high in
// frame units. The expected places follow the tools' rules against the one monitor's frame.
TEST_F(MagnifierMonitorsTest, StandsAndReadsWhollyOnThePointersMonitor) {
    SendSetting(MSG_SET_MAGNIFICATION, "mag_level", 5.0);
    Wake();
    for (const auto& layout : monitor_layouts()) {
        SCOPED_TRACE(layout.name);
        display().SetMonitors(layout.monitors);
        ASSERT_TRUE(display().WaitUntilIdle(testing_support::kWaitTimeout));
        display().SetDesktop(*make_desktop(display(), coordinate_color));
        for (const auto& probe : layout_probes(layout)) {
            const BRect m = probe.monitor;
            const BPoint p = probe.where;
            SCOPED_TRACE(testing::Message() << "pointer " << p.x << "," << p.y);
            // Beside the pointer, taken onto its monitor.
            const BPoint on(std::clamp(p.x, m.left, m.right), std::clamp(p.y, m.top, m.bottom));
            const BPoint window(on.x + 120 <= m.right ? on.x + 20 : on.x - 120,
                                on.y + 120 <= m.bottom ? on.y + 20 : on.y - 120);
            BRect capture(p.x - 10, p.y - 10, p.x + 10, p.y + 10);
            if (capture.left < m.left) capture.OffsetBy(m.left - capture.left, 0);
            if (capture.top < m.top) capture.OffsetBy(0, m.top - capture.top);
            if (capture.right > m.right) capture.OffsetBy(m.right - capture.right, 0);
            if (capture.bottom > m.bottom) capture.OffsetBy(0, m.bottom - capture.bottom);

            display().MovePointer(p);
            EXPECT_TRUE(wait_for(
                [&] { return Info().frame.LeftTop() == window && Capture() == capture; }, {tool}))
                << "window at " << Info().frame.left << "," << Info().frame.top << ", capture "
                << Capture().left << "," << Capture().top;
            EXPECT_TRUE(m.Contains(Info().frame));
            EXPECT_TRUE(m.Contains(Capture()));
            // What it shows comes from that monitor, around the capture's middle.
            EXPECT_TRUE(wait_for(
                [&] { return ShownInTheMiddle() == BPoint(capture.left + 10, capture.top + 10); },
                {tool}))
                << ShownInTheMiddle().x << "," << ShownInTheMiddle().y;
        }
    }
}

// The monitors may change while the magnifier is awake: its next move follows the new ones.
TEST_F(MagnifierMonitorsTest, FollowsMonitorsThatChangeWhileItIsAwake) {
    SendSetting(MSG_SET_MAGNIFICATION, "mag_level", 5.0);
    Wake();
    display().SetMonitors({BRect(0, 0, 1279, 1023), BRect(1280, 0, 2559, 1023)});
    display().MovePointer(BPoint(1250, 700));
    ASSERT_TRUE(WindowAt(BPoint(1130, 720)));  // flipped at the left monitor's right edge
    display().SetMonitors({BRect(0, 0, 2559, 1023)});
    display().MovePointer(BPoint(1251, 700));
    ASSERT_TRUE(WindowAt(BPoint(1271, 720)));  // one monitor: room on the right
}

}  // namespace
