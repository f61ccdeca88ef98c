// Which X focus changes the kit hears of. Pure rules over the numbers in FocusIn and FocusOut
// events, tested without a server.
//
// Titled windows follow the X focus, less the changes that grabs cause (a menu taking the
// keyboard, a window manager's key binding) and those that only move the focus inside the window
// or along with the pointer.
//
// The floating tools keep their focus by the rule of kit/display/tool_focus.h: a FocusOut counts
// only when the focus went to a window that is not under the pointer, once the window manager had
// time to follow it; a press outside them counts always (the display watches raw button presses
// on the root window for that).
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

}  // namespace kit::x11
