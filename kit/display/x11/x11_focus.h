// Which X focus changes the kit hears of. Pure rules over the numbers in FocusIn and FocusOut
// events, tested without a server.
//
// Titled windows follow the X focus, less the changes that grabs cause (a menu taking the
// keyboard, a window manager's key binding) and those that only move the focus inside the window
// or along with the pointer.
//
// The floating tools stand beside the pointer and must keep their focus until the user acts:
// under focus-follows-mouse the pointer crossing another window moves the X focus without the
// user meaning anything by it. For them a FocusOut counts only when the focus went to a window
// that is not under the pointer (the keyboard moved it); a press outside them counts always (the
// display watches raw button presses on the root window for that).
#pragma once

#include <cstdint>

namespace kit::x11 {

// X's NotifyMode and NotifyDetail values.
enum : uint8_t {
    kNotifyNormal = 0,
    kNotifyGrab = 1,
    kNotifyUngrab = 2,
    kNotifyWhileGrabbed = 3,
};
enum : uint8_t {
    kNotifyAncestor = 0,
    kNotifyVirtual = 1,
    kNotifyInferior = 2,
    kNotifyNonlinear = 3,
    kNotifyNonlinearVirtual = 4,
    kNotifyPointer = 5,
    kNotifyPointerRoot = 6,
    kNotifyDetailNone = 7,
};

// Whether a FocusIn or FocusOut on a top-level window changes its activation.
constexpr bool focus_change_counts(uint8_t mode, uint8_t detail) {
    if (mode == kNotifyGrab || mode == kNotifyUngrab) return false;
    return detail != kNotifyInferior && detail != kNotifyPointer && detail != kNotifyPointerRoot &&
           detail != kNotifyDetailNone;
}

// For a floating tool that had the focus: whether losing the X focus takes the kit's focus away.
// The state is read when the FocusOut is handled, which may be after the focus moved on again:
// `newFocus` is the top-level window that has the focus now (0 for none), `underPointer` the
// top-level window under the pointer (the root for the bare desktop) and `self` the tool's own
// top-level window (its window manager's frame, where it has one).
constexpr bool tool_focus_loss_counts(uint32_t newFocus, uint32_t underPointer, uint32_t self) {
    if (newFocus == 0) return false;     // the focus went nowhere: a window manager's doing
    if (newFocus == self) return false;  // it is back already (a FocusIn follows)
    return newFocus != underPointer;     // the pointer did not bring it there: the keyboard did
}

}  // namespace kit::x11
