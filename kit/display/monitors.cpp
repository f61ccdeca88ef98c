#include "kit/display/monitors.h"

#include <algorithm>
#include <limits>

namespace kit {

namespace {

// The square of the distance from `p` to the nearest point of `r`; 0 inside it.
double distance_squared(BRect r, BPoint p) {
    const double dx = std::max({double(r.left) - p.x, 0.0, double(p.x) - r.right});
    const double dy = std::max({double(r.top) - p.y, 0.0, double(p.y) - r.bottom});
    return dx * dx + dy * dy;
}

}  // namespace

BRect monitor_frame_at(const std::vector<BRect>& monitors, BPoint where, BRect fallback) {
    BRect nearest = fallback;
    double best = std::numeric_limits<double>::infinity();
    for (const BRect& monitor : monitors) {
        if (!monitor.IsValid()) continue;
        if (monitor.Contains(where)) return monitor;
        const double distance = distance_squared(monitor, where);
        if (distance < best) {
            best = distance;
            nearest = monitor;
        }
    }
    return nearest;
}

}  // namespace kit
