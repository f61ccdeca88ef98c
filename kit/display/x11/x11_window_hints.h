// What a kit window's look, feel and flags mean to a window manager: the EWMH window type and
// states, the Motif decoration hints, the ICCCM size and input hints, and which focus rules the
// display applies. Computed without a server (compute, then apply): X11Window only writes them.
#pragma once

#include <cstdint>
#include <vector>

#include "kit/display/display.h"
#include "kit/display/x11/x11_atoms.h"

namespace kit::x11 {

// _MOTIF_WM_HINTS as five CARDINALs: flags, functions, decorations, input mode, status.
struct MotifHints {
    static constexpr uint32_t kFunctions = 1, kDecorations = 2;
    static constexpr uint32_t kFuncAll = 1, kFuncResize = 2, kFuncMove = 4, kFuncMinimize = 8,
                              kFuncMaximize = 16, kFuncClose = 32;
    static constexpr uint32_t kDecorAll = 1, kDecorBorder = 2, kDecorResizeH = 4, kDecorTitle = 8,
                              kDecorMenu = 16, kDecorMinimize = 32, kDecorMaximize = 64;
    uint32_t flags = kFunctions | kDecorations;
    uint32_t functions = 0;
    uint32_t decorations = 0;
    uint32_t inputMode = 0;
    uint32_t status = 0;
};

struct WindowHints {
    // Placed and stacked by the display alone, never seen by the window manager: menus, and the
    // borderless windows that float above all others (the tools, which move at every pointer
    // frame: through a window manager each move would cost it and the server a round of
    // requests and events). The EWMH hints below are still written, for tools that read them.
    bool overrideRedirect = false;
    // An override-redirect window that the display keeps above every managed window (raised at
    // every map and whenever one of them comes to cover it) and focuses itself.
    bool staysAbove = false;
    Atom type = Atom::_NET_WM_WINDOW_TYPE_NORMAL;
    std::vector<Atom> states;  // _NET_WM_STATE at map time
    MotifHints motif;
    // _NET_WM_DESKTOP 0xffffffff: on every desktop.
    bool allDesktops = false;
    // WM_HINTS input and WM_TAKE_FOCUS: the window accepts the keyboard focus.
    bool acceptsFocus = true;
    // The floating tools: only a press outside them or the keyboard takes their focus away,
    // never the pointer crossing another window (see x11_focus.h).
    bool focusByUserAction = false;
    // Moved to the current desktop when activated.
    bool followToCurrentDesktop = false;
};

WindowHints window_hints(window_look look, window_feel feel, uint32 flags, NativeWindowKind kind);

// WM_NORMAL_HINTS as 18 CARDINALs (ICCCM 4.1.2.3).
struct SizeHints {
    static constexpr uint32_t kUSPosition = 1, kPPosition = 4, kPMinSize = 16, kPMaxSize = 32,
                              kPBaseSize = 256, kPWinGravity = 512;
    static constexpr uint32_t kStaticGravity = 10;
    uint32_t values[18] = {};
};

// The size hints for limits in frame units (Width(), Height(): pixels - 1) and the window's
// flags: B_NOT_RESIZABLE (and the H and V forms) pin the size to `current`. The position is the
// program's own and names the content area (static gravity).
SizeHints size_hints(uint32 flags, float minWidth, float maxWidth, float minHeight, float maxHeight,
                     int currentWidth, int currentHeight);

}  // namespace kit::x11
