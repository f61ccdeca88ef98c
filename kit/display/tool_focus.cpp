#include "kit/display/tool_focus.h"

namespace kit {

bool ToolFocusLooks::Lost(Time now, const ToolFocusFacts& facts) {
    if (fPending || !tool_focus_loss_counts(facts)) return false;
    fPending = PendingLook{now + kWait, facts.underPointer, 0};
    return true;
}

std::optional<ToolFocusLooks::Time> ToolFocusLooks::Due() const {
    if (!fPending) return std::nullopt;
    return fPending->due;
}

FocusLook ToolFocusLooks::Look(Time now, const std::optional<ToolFocusFacts>& facts) {
    if (!fPending) return FocusLook::kKeep;
    const FocusLook look =
        facts ? Decide(*facts, fPending->underPointer, fPending->looks) : FocusLook::kKeep;
    if (look == FocusLook::kWaitAgain) {
        fPending->underPointer = facts->underPointer;
        fPending->looks++;
        fPending->due = now + kWait;
    } else {
        fPending.reset();
    }
    return look;
}

}  // namespace kit
