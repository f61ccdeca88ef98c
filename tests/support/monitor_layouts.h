// Layouts of several monitors for the tests of what stands on which monitor, laid out on the
// headless display with SetMonitors: monitors side by side of different heights, stacked, one
// offset from the screen's top, and an L of three with a corner that no monitor shows. With
// each, the points to try: the corners, the middles of the edges and the centre of each monitor,
// and points in the gaps with the monitor they belong to (the nearest).
#pragma once

#include <ostream>
#include <vector>

#include "kit/support/point.h"
#include "kit/support/rect.h"

namespace testing_support {

struct GapPoint {
    BPoint where;
    size_t monitor;  // index of the nearest monitor
};

struct MonitorLayout {
    const char* name;
    std::vector<BRect> monitors;  // the primary first
    std::vector<GapPoint> gaps;
};

inline const std::vector<MonitorLayout>& monitor_layouts() {
    static const std::vector<MonitorLayout> layouts = {
        // 1280x1024 and 1280x800 beside it, tops aligned: below the right one, a gap.
        {"side by side",
         {BRect(0, 0, 1279, 1023), BRect(1280, 0, 2559, 799)},
         {{BPoint(2540, 1000), 1}, {BPoint(1290, 1023), 0}}},
        // 1280x1024 above 1600x900.
        {"stacked", {BRect(0, 0, 1279, 1023), BRect(0, 1024, 1599, 1923)}, {{BPoint(1590, 10), 0}}},
        // 1920x1080 lowered by 300 pixels beside 1280x1024 at the top: above the first, a gap.
        {"offset",
         {BRect(0, 300, 1919, 1379), BRect(1920, 0, 3199, 1023)},
         {{BPoint(100, 100), 0}, {BPoint(1910, 0), 1}, {BPoint(3190, 1370), 1}}},
        // Three of 1280x1024 in an L: the corner at the bottom right is no monitor's.
        {"L",
         {BRect(0, 0, 1279, 1023), BRect(1280, 0, 2559, 1023), BRect(0, 1024, 1279, 2047)},
         {{BPoint(1300, 1030), 1}, {BPoint(1290, 1500), 2}, {BPoint(2559, 2047), 1}}},
    };
    return layouts;
}

// The four corners, the middles of the four edges and the centre of `monitor`.
inline std::vector<BPoint> probe_points(BRect m) {
    const float cx = float(int32((m.left + m.right) / 2)),
                cy = float(int32((m.top + m.bottom) / 2));
    return {BPoint(m.left, m.top),     BPoint(m.right, m.top), BPoint(m.left, m.bottom),
            BPoint(m.right, m.bottom), BPoint(cx, m.top),      BPoint(cx, m.bottom),
            BPoint(m.left, cy),        BPoint(m.right, cy),    BPoint(cx, cy)};
}

// A pointer place to try and the monitor a tool there must stand on.
struct MonitorProbe {
    BPoint where;
    BRect monitor;
};

// Every monitor's probe points, then the layout's gap points.
inline std::vector<MonitorProbe> layout_probes(const MonitorLayout& layout) {
    std::vector<MonitorProbe> probes;
    for (const BRect& monitor : layout.monitors)
        for (BPoint where : probe_points(monitor)) probes.push_back({where, monitor});
    for (const GapPoint& gap : layout.gaps)
        probes.push_back({gap.where, layout.monitors[gap.monitor]});
    return probes;
}

}  // namespace testing_support
