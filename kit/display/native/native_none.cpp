// The native displays of a build without XCB: none. Display::Get then says that no display is
// available, and a program that needs one ends.
#include "kit/display/native/native_displays.h"

namespace kit {

void register_native_displays() {}

}  // namespace kit
