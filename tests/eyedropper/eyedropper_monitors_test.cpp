// The eyedropper on several monitors (tests/support/monitor_layouts.h): wherever the pointer is,
// the window stands 17 pixels beside it wholly on the monitor under it, flipped at that
// monitor's right and bottom edges, and the 5 by 5 sample is pushed back inside that monitor in
// its last four columns and rows; a pointer on no monitor counts as standing at the nearest
// edge of the nearest one.
#include <algorithm>

#include <gtest/gtest.h>

#include "common/spyglint_messages.h"
#include "eyedropper/eyedropper.h"
#include "tests/support/monitor_layouts.h"
#include "tests/support/tool_test.h"

namespace {

using testing_support::coordinate_color;
using testing_support::layout_probes;
using testing_support::make_desktop;
using testing_support::monitor_layouts;
using testing_support::ToolTest;
using testing_support::wait_for;

class EyedropperMonitorsTest : public ToolTest<SwatchWindow> {
protected:
    EyedropperMonitorsTest() : ToolTest("Eyedropper", MSG_EYEDROPPER_CLOSED) {}

    // With the window locked.
    BRect Sample() {
        return Locked([&] {
            auto* view = static_cast<SwatchView*>(tool->FindView("SwatchView"));
            return view ? view->SampleRect() : BRect();
        });
    }
    rgb_color Color() {
        return Locked([&] {
            auto* view = static_cast<SwatchView*>(tool->FindView("SwatchView"));
            return view ? view->Color() : rgb_color{};
        });
    }
};

// The window is 101 by 41 pixels (100 by 40 in frame units). The expected places follow the
// tools' rules against the one monitor's frame; the colour taken is the sample's top-left pixel
// of a desktop whose every pixel tells its coordinates.
TEST_F(EyedropperMonitorsTest, StandsAndReadsWhollyOnThePointersMonitor) {
    Wake();
    display().MovePointer(BPoint(5, 5));  // away from the first probe, (0, 0), where it rests
    for (const auto& layout : monitor_layouts()) {
        SCOPED_TRACE(layout.name);
        display().SetMonitors(layout.monitors);
        ASSERT_TRUE(display().WaitUntilIdle(testing_support::kWaitTimeout));
        display().SetDesktop(*make_desktop(display(), coordinate_color));
        for (const auto& probe : layout_probes(layout)) {
            const BRect m = probe.monitor;
            const BPoint p = probe.where;
            SCOPED_TRACE(testing::Message() << "pointer " << p.x << "," << p.y);
            const BPoint on(std::clamp(p.x, m.left, m.right), std::clamp(p.y, m.top, m.bottom));
            const BPoint window(on.x + 117 <= m.right ? on.x + 17 : on.x - 117,
                                on.y + 57 <= m.bottom ? on.y + 17 : on.y - 57);
            const BPoint read(std::min(on.x, m.right - 4), std::min(on.y, m.bottom - 4));
            const BRect sample(read.x, read.y, read.x + 4, read.y + 4);
            const rgb_color color = coordinate_color(int32(read.x), int32(read.y));

            display().MovePointer(p);
            EXPECT_TRUE(wait_for(
                [&] {
                    return Info().frame.LeftTop() == window && Sample() == sample &&
                           Color() == color;
                },
                {tool}))
                << "window at " << Info().frame.left << "," << Info().frame.top << ", sample at "
                << Sample().left << "," << Sample().top;
            EXPECT_TRUE(m.Contains(Info().frame));
            EXPECT_TRUE(m.Contains(Sample()));
        }
    }
}

}  // namespace
