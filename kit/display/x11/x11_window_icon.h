// The program's icon for window managers and task bars (_NET_WM_ICON), read once from the PNG
// files that ship with the program (all their sizes), where they exist.
#pragma once

#include <xcb/xcb.h>

namespace kit::x11 {

class X11Connection;

// Writes _NET_WM_ICON on `window`; nothing when the program has no icon file.
void write_program_icon(X11Connection& connection, xcb_window_t window);

}  // namespace kit::x11
