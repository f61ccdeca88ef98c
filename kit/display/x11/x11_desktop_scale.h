// The desktop's scale on an X server: the environment's SPYGLINT_SCALE and GDK_SCALE, then
// Xft.dpi in the X resources (the RESOURCE_MANAGER property of the first screen's root, as
// `xrdb` sets it), lowered so that the program's titled windows fit the monitors
// (kit/display/scale_fit.h). Read once, when the display opens; a setting that is no scale or
// that had to be lowered says so in one line on standard error.
#pragma once

#include <vector>

#include "kit/display/x11/x11_connection.h"
#include "kit/graphics/device_scale.h"
#include "kit/support/rect.h"

namespace kit::x11 {

// `monitors`: RandR's frames, device pixels.
DeviceScale read_desktop_scale(X11Connection& connection, const std::vector<BRect>& monitors);

}  // namespace kit::x11
