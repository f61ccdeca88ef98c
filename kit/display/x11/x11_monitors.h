// X11Monitors: the screen's monitors as the RandR extension (1.5, GetMonitors) reports them,
// kept up to date by the display's event thread.
//
// RandR tells of a change of its outputs and modes with RRScreenChangeNotify and RRNotify, and
// of a monitor set or deleted by a client (xrandr --setmonitor, --delmonitor) with nothing but a
// ConfigureNotify of the root window; the event thread hands each of them to Refresh, which asks
// the server for the monitors again (one round trip). A server without RandR 1.5 is one
// monitor, the whole screen, and so is a server that reports no monitor at all.
#pragma once

#include <xcb/xcb.h>
#include <mutex>
#include <vector>

#include "kit/support/rect.h"

namespace kit::x11 {

class X11Connection;

class X11Monitors {
public:
    explicit X11Monitors(X11Connection& connection) : fConnection(connection) {}
    X11Monitors(const X11Monitors&) = delete;
    X11Monitors& operator=(const X11Monitors&) = delete;

    // Asks for RandR's change notifications on the root window and reads the monitors. Once,
    // before the event thread starts.
    void Start();
    // Whether `event` is one of RandR's notifications (the event thread then calls Refresh).
    bool IsRandrEvent(const xcb_generic_event_t* event) const;
    // Reads the monitors again; the event thread's.
    void Refresh();

    // The monitors' frames now, the primary one first; the whole screen when RandR says
    // nothing. Any thread.
    std::vector<BRect> Frames() const;

private:
    X11Connection& fConnection;
    uint8_t fEventBase = 0;     // RandR's first event, with RandR 1.5 only
    bool fHasMonitors = false;  // RandR 1.5 is there
    mutable std::mutex fLock;
    std::vector<BRect> fFrames;  // empty: the whole screen
};

}  // namespace kit::x11
