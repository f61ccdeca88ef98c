// X11TrayHostPresses: the presses on tray hosts' panels that X11Display holds while they would
// take a floating tool's focus (the rule: kit/display/tray_host_press.h).
//
// A window is a host's when it, or a window above it under the pointer, carries the _NET_WM_PID
// of a host's process: a panel may draw its tray in a window of another process embedded in its
// own (xfce4-panel's status tray runs in a plugin process of its own, whose window stands inside
// the panel's), so the whole chain of windows under the pointer is looked at, down from the
// top-level one.
//
// A host's call reaches the display from the item's thread, after the host has heard the press
// on its window; the display counts it here and sends itself an X event behind it (see
// X11Display::TrayHostAnswered), and takes the count when that event comes: the server queued
// the raw press (and the release) of the click the host answers before that event, so the
// event thread weighs every call after the presses the user made before it.
//
// Threads: SetProcesses and NoteAnswer from any thread; the rest on the display's event thread.
#pragma once

#include <xcb/xcb.h>

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "kit/display/tray_host_press.h"
#include "kit/support/support_defs.h"

namespace kit::x11 {

class X11Connection;

class X11TrayHostPresses {
public:
    // A press held: where and when the server says it was, and what is known of it since.
    struct Press {
        int x = 0, y = 0;
        xcb_timestamp_t time = 0;
        HeldTrayHostPress state;
    };

    void SetProcesses(const void* owner, std::vector<int32> pids);
    void NoteAnswer() { fAnswers.fetch_add(1, std::memory_order_release); }

    // Whether any host's process is known (no question need be asked of the server otherwise).
    bool HasHosts();
    // Whether the window under the pointer now, or one it stands in, is a host's. One round
    // trip a level of the tree on `x`.
    bool HostWindowUnderPointer(X11Connection& x);

    const std::optional<Press>& Held() const { return fHeld; }
    void Hold(int x, int y, xcb_timestamp_t time, HeldTrayHostPress::Clock::time_point now);
    // A further press on a host while one is held: its release is waited for.
    void PressedAgain() {
        if (fHeld) fHeld->state.released.reset();
    }
    void Released(HeldTrayHostPress::Clock::time_point now) {
        if (fHeld) fHeld->state.released = now;
    }
    // The calls counted so far are weighed: a press held now is answered.
    void TakeAnswers() {
        if (fAnswers.exchange(0, std::memory_order_acq_rel) > 0 && fHeld)
            fHeld->state.answered = true;
    }
    // The press's decision now; a decided press is no longer held (`decided` gets it).
    HeldPressDecision Decide(HeldTrayHostPress::Clock::time_point now, Press* decided);

private:
    std::mutex fLock;
    std::map<const void*, std::vector<int32>> fProcesses;  // under fLock
    std::atomic<int> fAnswers{0};
    std::optional<Press> fHeld;  // event thread
};

}  // namespace kit::x11
