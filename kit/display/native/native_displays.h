// The native displays this build of the kit was made with, handed to the kit by the program's
// start: a program that shows itself calls register_native_displays() first thing in main, before
// anything opens a display (Display::Get chooses among them then; see display_choice.h). Tests and
// benchmarks that install the headless display need not call it. Only kit_native, which programs
// link beside the kit's layers, defines it: no layer under it knows which displays exist.
#pragma once

namespace kit {

// Registers every native display of this build, the most specific first (X11 today; none in a
// build without XCB, where Display::Get then says that no display is available).
void register_native_displays();

}  // namespace kit
