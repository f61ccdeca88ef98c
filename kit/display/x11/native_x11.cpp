// The native display of this build: X11 on $DISPLAY.
#include "kit/display/display.h"
#include "kit/display/x11/x11_display.h"

std::unique_ptr<kit::Display> open_native_display(std::string* whyNot) {
    return kit::x11::X11Display::Open(nullptr, whyNot);
}
