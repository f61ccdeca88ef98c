// The scale a display draws at: the one the desktop's settings ask for (device_scale.h), lowered
// where a titled window would not fit a monitor, so that an absurd setting (SPYGLINT_SCALE=100
// on a laptop) leaves the program usable rather than hiding its buttons off the screen.
//
// A display chooses once, when it opens, before it makes any window, and every window and
// coordinate of the process then shares that scale; so the rule cannot ask the windows for their
// size and keeps a room for them instead (kTitledWindowRoom). A window's logical size hardly
// changes with the scale (pictures and spacing are logical pixels, text follows Scale().text),
// so it takes about its 1x size times the larger of `pixels` and `text` in device pixels.
// A scale that fits is kept as it is; only whole scales stand below one that does not.
#pragma once

#include <string>
#include <vector>

#include "kit/graphics/device_scale.h"
#include "kit/support/rect.h"

namespace kit {

// A window's size in logical pixels at 1x, with the window manager's title bar and borders.
struct WindowRoom {
    int32 width = 0;
    int32 height = 0;
};

// The room kept for the largest titled window the program shows (its settings window is the
// tallest, about 290 logical pixels, its launcher the widest, 320), with some to spare for
// fonts wider than the usual ones and for a title bar.
inline constexpr WindowRoom kTitledWindowRoom{344, 332};

// Whether `room` fits `monitor` (device pixels) at `scale`.
bool room_fits(WindowRoom room, DeviceScale scale, BRect monitor);

// The largest scale up to `asked` at which `room` fits every one of `monitors` (device pixels):
// `asked` when it fits, otherwise the largest whole scale (its text no larger than its pixels)
// that does, 1x when none does. `asked` when there is no monitor.
DeviceScale fitting_scale(DeviceScale asked, WindowRoom room, const std::vector<BRect>& monitors);

// What a display draws at for `setting`, and the one line that tells the user why that is not
// what the setting asks for (no program name, no newline); empty where it is.
struct ScaleChoice {
    DeviceScale scale;
    std::string notice;
};
ScaleChoice choose_scale(const ScaleSetting& setting, WindowRoom room,
                         const std::vector<BRect>& monitors);

}  // namespace kit
