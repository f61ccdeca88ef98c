#include "kit/display/x11/x11_tray_host_presses.h"

#include <algorithm>

#include "kit/display/x11/x11_connection.h"

namespace kit::x11 {

void X11TrayHostPresses::SetProcesses(const void* owner, std::vector<int32> pids) {
    std::lock_guard<std::mutex> lock(fLock);
    if (pids.empty())
        fProcesses.erase(owner);
    else
        fProcesses[owner] = std::move(pids);
}

bool X11TrayHostPresses::HasHosts() {
    std::lock_guard<std::mutex> lock(fLock);
    return !fProcesses.empty();
}

bool X11TrayHostPresses::HostWindowUnderPointer(X11Connection& x) {
    std::vector<int32> pids;
    {
        std::lock_guard<std::mutex> lock(fLock);
        for (const auto& [owner, list] : fProcesses)
            pids.insert(pids.end(), list.begin(), list.end());
    }
    if (pids.empty()) return false;
    xcb_connection_t* c = x.Raw();
    constexpr int kMaxDepth = 32;  // against a tree that changes while it is read
    xcb_window_t window = x.Root();
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        Reply<xcb_query_pointer_reply_t> pointer(
            xcb_query_pointer_reply(c, xcb_query_pointer(c, window), nullptr));
        if (!pointer || pointer->child == XCB_WINDOW_NONE) return false;
        window = pointer->child;
        Reply<xcb_get_property_reply_t> pid(xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, x[Atom::_NET_WM_PID], XCB_ATOM_CARDINAL, 0, 1),
            nullptr));
        if (pid && pid->format == 32 && xcb_get_property_value_length(pid.get()) >= 4) {
            const int32 owner = int32(*static_cast<uint32_t*>(xcb_get_property_value(pid.get())));
            if (std::find(pids.begin(), pids.end(), owner) != pids.end()) return true;
        }
    }
    return false;
}

void X11TrayHostPresses::Hold(int x, int y, xcb_timestamp_t time,
                              HeldTrayHostPress::Clock::time_point now) {
    // Calls counted but not yet weighed are left to the event sent behind them: those came
    // after the press, whose raw event the server queued first.
    fHeld = Press{x, y, time, HeldTrayHostPress{now, std::nullopt, false}};
}

HeldPressDecision X11TrayHostPresses::Decide(HeldTrayHostPress::Clock::time_point now,
                                             Press* decided) {
    if (!fHeld) return {HeldPressOutcome::kTheHosts};
    const HeldPressDecision decision = decide_held_press(fHeld->state, now);
    if (decision.outcome != HeldPressOutcome::kWait) {
        if (decided) *decided = *fHeld;
        fHeld.reset();
    }
    return decision;
}

}  // namespace kit::x11
