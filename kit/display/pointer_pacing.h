// PointerPacing: when a display tells the windows that follow the pointer anywhere where it is.
//
// A mouse reports 100 to 1000 moves a second; a window that follows the pointer draws at most
// one frame a refresh of the monitor under it. So a display sends such windows at most one
// pointer event a frame: motion a frame or more after the last event goes out at once; motion
// within a frame of it is held, and the display sleeps out the rest of the frame without reading
// its server (the moves that come meanwhile, the report of the window's own move and the rest
// wake nobody), then sends what is held at the frame's end. A held event that nothing sends
// sooner goes out by itself two frames after the last. A pointer moved without device motion (a
// warp, an absolute move by a test tool) raises no motion event, so while a shown window wants
// the pointer anywhere and the display cannot trust its server to report every move, its place
// is checked whenever nothing said where it is for kCheckInterval.
//
// This class is the rule alone: the display passes the time and the facts and does what it is
// told (asks its server for the place, sends the event, sleeps). It holds no lock: the display
// keeps it under the lock that guards its pointer state.
#pragma once

#include <chrono>
#include <optional>

#include "kit/support/support_defs.h"

namespace kit {

class PointerPacing {
public:
    using Clock = std::chrono::steady_clock;
    using Time = Clock::time_point;
    using Duration = std::chrono::microseconds;

    // One refresh of a 60 Hz monitor: the frame until the display names another.
    static constexpr Duration kDefaultFrame{16667};
    // How long the pointer's place goes unchecked while it must be watched: five frames of a
    // 60 Hz screen, so a warp shows within a tenth of a second at twelve queries a second while
    // the pointer rests, and none while it moves.
    static constexpr Duration kCheckInterval = 5 * kDefaultFrame;
    // The read-ahead's margin around the guessed place: this much, plus half the last step,
    // and never more than kLargestAheadMargin.
    static constexpr int kAheadMargin = 16, kLargestAheadMargin = 64;

    struct Place {
        int x = 0, y = 0;
        uint32 state = 0;  // the display's own button and key bits
    };

    // What to do with news of the pointer.
    enum class Step {
        kNothing,  // the windows know it already
        kSend,     // send an event now (Sending, then Sent)
        kHold,     // held: it goes out at the frame's end, or when it falls due (HeldDue)
    };

    // How the display's event loop waits next.
    struct Wait {
        // True: sleep until `until` without reading the server (the quiet rest of a frame).
        bool quiet = false;
        // When the wait ends; Time::max() for a wait with no time-out.
        Time until = Time::max();
    };

    // Where the pointer will likely be at the next event, for reading the screen around it
    // ahead: the last place plus the last step, with a margin that grows with the step.
    struct Guess {
        int x = 0, y = 0, margin = 0;
    };

    // The frame of the monitor under the pointer, as the display measures it.
    void SetFrame(Duration frame) { fFrame = frame; }
    Duration Frame() const { return fFrame; }

    // Motion was read at `now` (its place not given). With `reset` (a window has just begun to
    // want the pointer) it goes out at once.
    Step Moved(Time now, bool reset);
    // The pointer was found at `place` without motion (a check). Nothing unless some window
    // wants the pointer and it moved (or `reset`); then as Moved.
    Step Found(Time now, Place place, bool wanted, bool reset);
    // An input event (a key or a button on one of the program's windows) at `place`: whether a
    // pointer event must go out before it, at that place, because one is held, because motion
    // came earlier in this batch (`movedInBatch`), or because the windows do not know the place.
    bool BeforeInput(Time now, Place place, bool wanted, bool movedInBatch);
    // A press anywhere at `place`: whether the windows must hear of that place first (an
    // eyedropper picks the colour there), also after a warp just before the press.
    bool BeforePress(Time now, Place place, bool wanted);
    // Whether the held event falls due at `now`: two frames after the last one sent.
    bool HeldDue(Time now) const { return fHeld && now >= fLastSent + 2 * fFrame; }
    // Whether the place must be checked at `now`; true also starts the next interval (a check
    // that fails waits as long as one that succeeds).
    bool CheckDue(Time now, bool watched);
    // A window asked for a fresh event even if the pointer rests: held from now. True when the
    // display must wake its event loop, which otherwise waits beyond the time the event falls
    // due (never from the event loop's own thread, `onLoopThread`).
    bool FreshWanted(Time now, bool onLoopThread);
    // How the event loop waits from `now`: `wanted` while some shown window wants the pointer
    // anywhere, `watched` while its place must be checked, `focusDue` the next check of a
    // floating tool's focus.
    Wait NextWait(Time now, bool wanted, bool watched, std::optional<Time> focusDue);

    // An event goes out at `now` (also when no window wants the pointer: what is held is
    // answered). With `reset` the windows are taken to know no place, so the next counts as a
    // change.
    void Sending(Time now, bool reset);
    // The place the event carries, where one is known: true when it differs from the last one
    // sent (every window that follows the pointer hears it then; otherwise only those that
    // asked for a fresh event).
    bool Sent(Place place);
    // The read-ahead's guess, once a place was sent.
    std::optional<Guess> NextGuess() const;
    // The last place sent, once one was.
    std::optional<Place> Last() const;

private:
    Duration fFrame = kDefaultFrame;
    Time fLastSent{};
    bool fHeld = false;
    // When the display last learned where the pointer is (a query, or an input event's place).
    Time fKnownAt{};
    // Until when the event loop waits; Time::max() with no time-out.
    Time fWaitsUntil = Time::max();
    bool fHasLast = false;
    Place fLast, fPrevious;  // the last place sent and the one before it
};

}  // namespace kit
