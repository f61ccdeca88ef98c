// The native displays of a build with XCB: X11 on $DISPLAY.
#include "kit/display/display.h"
#include "kit/display/native/native_displays.h"
#include "kit/display/x11/x11_display.h"

namespace kit {

namespace {

std::unique_ptr<Display> open_x11(std::string* whyNot) {
    return x11::X11Display::Open(nullptr, whyNot);
}

}  // namespace

void register_native_displays() {
    (void)Display::RegisterNative(NativeDisplayEntry{"x11", "DISPLAY", open_x11});
}

}  // namespace kit
