// Monitors: the parts of the screen that each monitor shows, and which monitor a point belongs
// to. A desktop of several monitors keeps one screen (the root of all coordinates) whose frame
// holds them all; monitors may differ in size and leave parts of the screen that no monitor
// shows (the corner of an L-shaped layout). Whatever stands beside the pointer or opens in the
// middle of the user's view places itself against one monitor's frame, never the screen's.
#pragma once

#include <vector>

#include "kit/graphics/device_scale.h"
#include "kit/support/point.h"
#include "kit/support/rect.h"

namespace kit {

// The frame of the monitor that shows `where` (screen coordinates): the first of `monitors`
// that contains it. A point that no monitor shows belongs to the nearest monitor (the first of
// those equally near). `fallback` when `monitors` holds no valid frame.
BRect monitor_frame_at(const std::vector<BRect>& monitors, BPoint where, BRect fallback);

// The logical frames of monitors a windowing system reports in device pixels, for a screen at
// `scale`: each monitor's logical pixels that lie wholly on it (at 3x a monitor 1280 device
// pixels wide is 426 logical ones, as the screen's frame rounds down), so that a tool placed on
// one and a read kept inside its device pixels stay on that monitor. A monitor too small for one
// whole logical pixel keeps the logical pixels it meets. As they are at 1x.
std::vector<BRect> logical_monitor_frames(const std::vector<BRect>& device, DeviceScale scale);

}  // namespace kit
