// When a floating tool loses the focus: the rule, and the looks that wait for a window manager
// that follows the pointer late. Pure: the display passes the facts it reads from its server
// and the time, and applies the answer.
//
// The floating tools stand beside the pointer and must keep their focus until the user acts.
// Under focus-follows-mouse the pointer crossing another window moves the focus without the user
// meaning anything by it, so a lost focus counts only when it went to a window that is not under
// the pointer (the keyboard moved it); a press outside the tool counts always (the display sees
// presses anywhere for that). The window manager follows the pointer late (a pointer that swept
// over one window into the next finds the focus still on the first), so a focus away from the
// pointer is looked at again once it had time to settle, and again while the pointer keeps going
// to other windows, up to a bound.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace kit {

// A display's own name of a top-level window (0 for none).
using TopLevelId = uint64_t;

// What the display finds when it looks: the top-level window that has the focus now (0 for
// none), the one under the pointer (the desktop's own for the bare desktop) and the tool's own
// (its window manager's frame, where it has one).
struct ToolFocusFacts {
    TopLevelId focused = 0, underPointer = 0, self = 0;
};

// For a floating tool that had the focus: whether losing it takes the kit's focus away. The facts
// are read when the loss is handled, which may be after the focus moved on again.
constexpr bool tool_focus_loss_counts(const ToolFocusFacts& facts) {
    if (facts.focused == 0) return false;           // the focus went nowhere: a window manager's
    if (facts.focused == facts.self) return false;  // it is back already
    return facts.focused != facts.underPointer;  // the pointer did not bring it: the keyboard did
}

enum class FocusLook { kKeep, kWaitAgain, kLose };

// The looks at one floating tool's focus once it went away from the pointer.
class ToolFocusLooks {
public:
    using Time = std::chrono::steady_clock::time_point;

    // How long each look waits for the window manager, and how many looks are made in all.
    static constexpr std::chrono::milliseconds kWait{250};
    static constexpr int kMostLooks = 8;

    // A look with the facts now, the window that was under the pointer at the look before (or
    // when the focus went) and the number of looks made before this one.
    static constexpr FocusLook Decide(const ToolFocusFacts& facts, TopLevelId underPointerBefore,
                                      int looksBefore) {
        if (!tool_focus_loss_counts(facts)) return FocusLook::kKeep;
        // The pointer went on to another window meanwhile: the window manager may be following.
        if (facts.underPointer != underPointerBefore && looksBefore + 1 < kMostLooks)
            return FocusLook::kWaitAgain;
        return FocusLook::kLose;
    }

    // The active tool lost the focus at `now` with nothing pending: true when the loss is to be
    // looked at (at Due()); false when it does not count at all.
    bool Lost(Time now, const ToolFocusFacts& facts);
    // Nothing more to look at: the focus came back, or the tool is no longer shown and active.
    void Cancel() { fPending.reset(); }
    bool Pending() const { return fPending.has_value(); }
    // When the next look falls due; nothing while none is pending.
    std::optional<Time> Due() const;
    // The look due at `now` (the caller checked Due()), with the facts, or nothing when the
    // display could not read them (the tool keeps its focus). kWaitAgain leaves the next look
    // pending; kKeep and kLose end the looks.
    FocusLook Look(Time now, const std::optional<ToolFocusFacts>& facts);

private:
    struct PendingLook {
        Time due;
        TopLevelId underPointer = 0;  // at the last look, or when the focus went
        int looks = 0;
    };
    std::optional<PendingLook> fPending;
};

}  // namespace kit
