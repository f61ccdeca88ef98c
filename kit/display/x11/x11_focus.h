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
// display watches raw button presses on the root window for that). The window manager follows
// the pointer late (a pointer that swept over one window into the next finds the focus still on
// the first), so a focus away from the pointer is looked at again once it had time to settle,
// and again while the pointer keeps going to other windows (see FocusSettling).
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

// How long a floating tool waits before a focus that went away from the pointer counts, and how
// many looks it makes in all while the pointer is still on its way over other windows.
struct FocusSettling {
    static constexpr int kWaitMs = 250;
    static constexpr int kMostLooks = 8;
};

enum class FocusLook { kKeep, kWaitAgain, kLose };

// A look at a floating tool's focus that had gone away from the pointer, with the state now (as
// for tool_focus_loss_counts), the top-level window that was under the pointer at the look
// before (or when the focus went) and the number of looks made before this one.
constexpr FocusLook look_at_focus_loss(uint32_t newFocus, uint32_t underPointer, uint32_t self,
                                       uint32_t underPointerBefore, int looksBefore) {
    if (!tool_focus_loss_counts(newFocus, underPointer, self)) return FocusLook::kKeep;
    // The pointer went on to another window meanwhile: the window manager may be following it.
    if (underPointer != underPointerBefore && looksBefore + 1 < FocusSettling::kMostLooks)
        return FocusLook::kWaitAgain;
    return FocusLook::kLose;
}

}  // namespace kit::x11
