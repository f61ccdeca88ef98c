/*
 * Turns a window's look, feel, flags and pixel limits into plain hint structures, with no call to
 * the X server and no state kept between calls. window_hints settles menus first and returns
 * early; other windows get their decorations from the look, lose functions by flag, and then get
 * type, states and focus rules from the feel. The order matters, because later steps override or
 * trim what earlier ones set. size_hints works separately and yields the array of size limits.
 */
#include "kit/display/x11/x11_window_hints.h"

#include <algorithm>
#include <cmath>

namespace kit::x11 {

namespace {

bool is_floating(window_feel feel) {
    return feel == B_FLOATING_ALL_WINDOW_FEEL || feel == B_FLOATING_APP_WINDOW_FEEL ||
           feel == B_FLOATING_SUBSET_WINDOW_FEEL;
}

// Either the look or the feel is enough, so a modal look with an ordinary feel still counts.
bool is_modal(window_look look, window_feel feel) {
    return look == B_MODAL_WINDOW_LOOK || feel == B_MODAL_APP_WINDOW_FEEL ||
           feel == B_MODAL_SUBSET_WINDOW_FEEL || feel == B_MODAL_ALL_WINDOW_FEEL;
}

uint32_t clamp_size(float frameUnits) {
    // NaN is the one value unequal to itself; it must leave here because lround has no defined
    // result for it.
    if (!(frameUnits == frameUnits)) return 1;
    // Frame units are one less than pixels, hence the + 1: 99.0 gives 100, -5.0 gives 1 and
    // 40000.0 gives 32767.
    return uint32_t(std::clamp(std::lround(frameUnits) + 1, 1l, 32767l));
}

}  // namespace

WindowHints window_hints(window_look look, window_feel feel, uint32 flags, NativeWindowKind kind) {
    WindowHints hints;
    // Menus ignore look, feel and flags, and their Motif functions stay 0.
    if (kind == NativeWindowKind::kPopup) {
        hints.overrideRedirect = true;
        hints.type = Atom::_NET_WM_WINDOW_TYPE_POPUP_MENU;
        hints.acceptsFocus = false;
        hints.motif.decorations = 0;
        return hints;
    }

    // Decorations by look; the window manager draws them.
    MotifHints& m = hints.motif;
    switch (look) {
        case B_NO_BORDER_WINDOW_LOOK:
            m.decorations = 0;
            break;
        case B_BORDERED_WINDOW_LOOK:
            m.decorations = MotifHints::kDecorBorder;
            break;
        case B_MODAL_WINDOW_LOOK:
            m.decorations =
                MotifHints::kDecorBorder | MotifHints::kDecorTitle | MotifHints::kDecorMenu;
            break;
        default:
            m.decorations = MotifHints::kDecorBorder | MotifHints::kDecorTitle |
                            MotifHints::kDecorMenu | MotifHints::kDecorMinimize |
                            MotifHints::kDecorMaximize;
            if (!(flags & B_NOT_RESIZABLE)) m.decorations |= MotifHints::kDecorResizeH;
            break;
    }
    // Starts with every function named singly, and the flags below only take away. kFuncAll is not
    // used because in Motif that bit turns the others into exclusions.
    m.functions = MotifHints::kFuncMove | MotifHints::kFuncResize | MotifHints::kFuncMinimize |
                  MotifHints::kFuncMaximize | MotifHints::kFuncClose;
    if (flags & B_NOT_MOVABLE) m.functions &= ~MotifHints::kFuncMove;
    if (flags & B_NOT_RESIZABLE)
        m.functions &= ~(MotifHints::kFuncResize | MotifHints::kFuncMaximize);
    if (flags & B_NOT_ZOOMABLE) m.functions &= ~MotifHints::kFuncMaximize;
    if (flags & B_NOT_MINIMIZABLE) m.functions &= ~MotifHints::kFuncMinimize;
    if (flags & B_NOT_CLOSABLE) m.functions &= ~MotifHints::kFuncClose;
    // Runs after all flags so that no button stays for a removed function. A default look with
    // only B_NOT_RESIZABLE ends with functions 44 and decorations 122 - 64 = 58.
    if (!(m.functions & MotifHints::kFuncMaximize)) m.decorations &= ~MotifHints::kDecorMaximize;
    if (!(m.functions & MotifHints::kFuncMinimize)) m.decorations &= ~MotifHints::kDecorMinimize;

    // The kit decides what a modal window blocks, so the window manager only learns that it is
    // a dialog: no transient-for, no modal state.
    if (is_modal(look, feel)) hints.type = Atom::_NET_WM_WINDOW_TYPE_DIALOG;
    // Comes after the modal test and wins over it: a modal look with a floating feel becomes a
    // utility window.
    if (is_floating(feel) || look == B_FLOATING_WINDOW_LOOK)
        hints.type = Atom::_NET_WM_WINDOW_TYPE_UTILITY;
    if (feel == B_FLOATING_ALL_WINDOW_FEEL) {
        hints.states = {Atom::_NET_WM_STATE_ABOVE, Atom::_NET_WM_STATE_STICKY,
                        Atom::_NET_WM_STATE_SKIP_TASKBAR, Atom::_NET_WM_STATE_SKIP_PAGER};
        hints.allDesktops = true;
    } else if (is_floating(feel)) {
        hints.states = {Atom::_NET_WM_STATE_SKIP_TASKBAR, Atom::_NET_WM_STATE_SKIP_PAGER};
    }
    hints.focusByUserAction = is_floating(feel);
    // Borderless above all others: nothing of a window manager's is needed (no frame, every
    // desktop, no task bar), and the display does the stacking and the focus itself.
    if (feel == B_FLOATING_ALL_WINDOW_FEEL && look == B_NO_BORDER_WINDOW_LOOK)
        hints.overrideRedirect = hints.staysAbove = true;
    hints.acceptsFocus = !(flags & B_AVOID_FOCUS);
    hints.followToCurrentDesktop = (flags & B_NOT_ANCHORED_ON_ACTIVATE) != 0;
    return hints;
}

SizeHints size_hints(uint32 flags, float minWidth, float maxWidth, float minHeight, float maxHeight,
                     int currentWidth, int currentHeight) {
    SizeHints hints;
    uint32_t* v = hints.values;
    uint32_t minW = clamp_size(minWidth), maxW = clamp_size(maxWidth);
    uint32_t minH = clamp_size(minHeight), maxH = clamp_size(maxHeight);
    // The current size is already in pixels, so it skips clamp_size; equal minimum and maximum pin
    // the width, at least 1.
    if (flags & (B_NOT_RESIZABLE | B_NOT_H_RESIZABLE))
        minW = maxW = uint32_t(std::max(currentWidth, 1));
    if (flags & (B_NOT_RESIZABLE | B_NOT_V_RESIZABLE))
        minH = maxH = uint32_t(std::max(currentHeight, 1));
    // When limits cross, the minimum wins: 200 and 100 in frame units give 201 for both.
    maxW = std::max(maxW, minW);
    maxH = std::max(maxH, minH);
    v[0] = SizeHints::kUSPosition | SizeHints::kPPosition | SizeHints::kPMinSize |
           SizeHints::kPMaxSize | SizeHints::kPWinGravity;
    // Indexes follow the ICCCM field order; slots not assigned here stay zero.
    v[5] = minW;
    v[6] = minH;
    v[7] = maxW;
    v[8] = maxH;
    v[17] = SizeHints::kStaticGravity;
    return hints;
}

}  // namespace kit::x11
