#include "kit/display/pointer_pacing.h"

#include <algorithm>
#include <cstdlib>

namespace kit {

namespace {

bool same_place(const PointerPacing::Place& a, const PointerPacing::Place& b) {
    return a.x == b.x && a.y == b.y;
}

}  // namespace

PointerPacing::Step PointerPacing::Moved(Time now, bool reset) {
    if (reset || now - fLastSent >= fFrame) return Step::kSend;
    fHeld = true;
    return Step::kHold;
}

PointerPacing::Step PointerPacing::Found(Time now, Place place, bool wanted, bool reset) {
    fKnownAt = now;
    if (!wanted) return Step::kNothing;
    if (!reset && fHasLast && same_place(place, fLast)) return Step::kNothing;
    return Moved(now, reset);
}

bool PointerPacing::BeforeInput(Time now, Place place, bool wanted, bool movedInBatch) {
    fKnownAt = now;
    const bool elsewhere = wanted && !(fHasLast && same_place(place, fLast));
    return movedInBatch || fHeld || elsewhere;
}

bool PointerPacing::BeforePress(Time now, Place place, bool wanted) {
    fKnownAt = now;
    const bool elsewhere = !(fHasLast && same_place(place, fLast));
    return wanted && (fHeld || elsewhere);
}

bool PointerPacing::CheckDue(Time now, bool watched) {
    if (!watched || now < fKnownAt + kCheckInterval) return false;
    fKnownAt = now;
    return true;
}

bool PointerPacing::FreshWanted(Time now, bool onLoopThread) {
    fHeld = true;
    // Only a loop that would not wake by itself by the time the event falls due must be woken,
    // and once.
    const Time due = std::max(now, fLastSent + 2 * fFrame);
    const bool wake = fWaitsUntil > due && !onLoopThread;
    if (wake) fWaitsUntil = Time::min();
    return wake;
}

PointerPacing::Wait PointerPacing::NextWait(Time now, bool wanted, bool watched,
                                            std::optional<Time> focusDue) {
    Wait wait;
    if (wanted && now < fLastSent + fFrame) {
        wait.quiet = true;
        wait.until = fLastSent + fFrame;
    } else {
        std::optional<Time> deadline;
        const Time due = fLastSent + 2 * fFrame;
        if (fHeld || (wanted && now < due)) deadline = due;
        if (watched && (!deadline || fKnownAt + kCheckInterval < *deadline))
            deadline = fKnownAt + kCheckInterval;
        if (focusDue && (!deadline || *focusDue < *deadline)) deadline = focusDue;
        wait.until = deadline.value_or(Time::max());
    }
    fWaitsUntil = wait.until;
    return wait;
}

void PointerPacing::Sending(Time now, bool reset) {
    fHeld = false;
    fLastSent = now;
    if (reset) fHasLast = false;
}

bool PointerPacing::Sent(Place place) {
    fKnownAt = fLastSent;
    const bool changed = !fHasLast || !same_place(place, fLast) || place.state != fLast.state;
    fPrevious = fHasLast ? fLast : place;
    fLast = place;
    fHasLast = true;
    return changed;
}

std::optional<PointerPacing::Guess> PointerPacing::NextGuess() const {
    if (!fHasLast) return std::nullopt;
    const int stepX = fLast.x - fPrevious.x, stepY = fLast.y - fPrevious.y;
    const int margin = std::min(kAheadMargin + std::max(std::abs(stepX), std::abs(stepY)) / 2,
                                kLargestAheadMargin);
    return Guess{fLast.x + stepX, fLast.y + stepY, margin};
}

std::optional<PointerPacing::Place> PointerPacing::Last() const {
    if (!fHasLast) return std::nullopt;
    return fLast;
}

}  // namespace kit
