/*
 * Finds the monitor a point belongs to and turns monitor frames from device into logical pixels.
 * Neither function keeps state. Both expect invalid frames: the search skips them, while the
 * conversion hands them through, so that its result matches its input index for index.
 */
#include "kit/display/monitors.h"

#include <algorithm>
#include <limits>

#include "kit/graphics/pixel_rules.h"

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
        // Starting from infinity, the first valid monitor replaces the fallback; being strict, the
        // test keeps the earlier of two equally near ones.
        if (distance < best) {
            best = distance;
            nearest = monitor;
        }
    }
    return nearest;
}

std::vector<BRect> logical_monitor_frames(const std::vector<BRect>& device, DeviceScale scale) {
    if (scale.pixels == 1) return device;
    std::vector<BRect> logical;
    logical.reserve(device.size());
    for (const BRect& monitor : device) {
        if (!monitor.IsValid()) {
            logical.push_back(monitor);
            continue;
        }
        // Left edges round up and right edges down. At 3x, device columns 1280 to 2559 become 1282
        // / 3 = 427 to 2560 / 3 - 1 = 852.
        const clipping_rect d = pixel_rect(monitor);
        // The first logical pixel that starts on the monitor, the last that ends on it.
        clipping_rect inner = {scale.ToLogical(d.left + scale.pixels - 1),
                               scale.ToLogical(d.top + scale.pixels - 1),
                               scale.ToLogical(d.right + 1) - 1, scale.ToLogical(d.bottom + 1) - 1};
        logical.push_back(rect_of(inner.IsValid() ? inner : scale.ToLogical(d)));
    }
    return logical;
}

}  // namespace kit
