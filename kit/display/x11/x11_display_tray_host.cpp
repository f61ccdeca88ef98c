// X11Display and the presses on tray hosts' panels: which presses are held, and how a held one
// ends (kit/display/tray_host_press.h, x11_tray_host_presses.h).
#include "kit/display/x11/x11_display.h"
#include "kit/display/x11/x11_window.h"

namespace kit::x11 {

void X11Display::SetTrayHostProcesses(const void* owner, std::vector<int32> pids) {
    fTrayHostPresses.SetProcesses(owner, std::move(pids));
}

void X11Display::TrayHostAnswered() {
    fTrayHostPresses.NoteAnswer();
    // Behind every raw event of the server's so far: the event thread weighs the call after the
    // presses that came before it.
    _SendToHelper(Atom::_KIT_TRAY_ANSWER);
}

bool X11Display::_HoldsPress(int x, int y, xcb_timestamp_t time) {
    bool takesFocus = false;
    for (auto& [id, window] : fWindows) takesFocus |= window->LosesFocusToPressAt(x, y, time);
    if (!takesFocus || !fTrayHostPresses.HasHosts()) return false;
    const bool onHost = fTrayHostPresses.HostWindowUnderPointer(*fRoundTrips);
    if (fTrayHostPresses.Held()) {
        // The press held first stays the one that a click elsewhere would be.
        if (onHost) {
            fTrayHostPresses.PressedAgain();
            return true;
        }
        // The user went on elsewhere: what the host did not answer by now was a click elsewhere,
        // and it comes first.
        _EndHeldPress(std::chrono::steady_clock::time_point::max());
        return false;
    }
    if (!onHost) return false;
    const auto now = std::chrono::steady_clock::now();
    fTrayHostPresses.Hold(x, y, time, now);
    FocusCheckDueAt(decide_held_press(fTrayHostPresses.Held()->state, now).due);
    return true;
}

void X11Display::_EndHeldPress(std::chrono::steady_clock::time_point now) {
    if (!fTrayHostPresses.Held()) return;
    X11TrayHostPresses::Press press;
    const HeldPressDecision decision = fTrayHostPresses.Decide(now, &press);
    if (decision.outcome == HeldPressOutcome::kWait) {
        FocusCheckDueAt(decision.due);
        return;
    }
    if (decision.outcome == HeldPressOutcome::kElsewhere) {
        std::lock_guard<std::recursive_mutex> lock(fWindowsLock);
        for (auto& [id, window] : fWindows) window->OnPressAnywhere(press.x, press.y, press.time);
    }
    // The windows that follow the pointer heard nothing of it while the press was held: they
    // hear where it is now, after the loss of the focus that the press may have brought.
    fPointerReset = true;
    fPointerMoved = true;
}

}  // namespace kit::x11
