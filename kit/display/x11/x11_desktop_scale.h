// The desktop's scale on an X server: the environment's SPYGLINT_SCALE and GDK_SCALE, then
// Xft.dpi in the X resources (the RESOURCE_MANAGER property of the first screen's root, as
// `xrdb` sets it). Read once, when the display opens.
#pragma once

#include "kit/display/x11/x11_connection.h"
#include "kit/graphics/device_scale.h"

namespace kit::x11 {

DeviceScale read_desktop_scale(X11Connection& connection);

}  // namespace kit::x11
