// The native display of a build without one: there is none, and Display::Get says so.
#include "kit/display/display.h"

std::unique_ptr<kit::Display> open_native_display(std::string* whyNot) {
    if (whyNot) *whyNot = "no display is available (this build has no native display)";
    return nullptr;
}
