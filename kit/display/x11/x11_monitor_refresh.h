// MonitorRefresh: how long one refresh of the monitor under a point of the screen lasts, from
// RandR's CRTCs and their modes. The display paces the pointer events anywhere by it: no
// window that follows the pointer draws more than one frame a refresh of the monitor it is on.
// Where the server reports no mode timing (Xvfb's modes have no dot clock), or has no RandR, or
// the point lies on no monitor, a frame lasts as long as one of a 60 Hz screen.
//
// Event thread only: Load reads the monitors again when RandR reports a change.
#pragma once

#include <xcb/randr.h>
#include <xcb/xcb.h>
#include <chrono>
#include <vector>

namespace kit::x11 {

// One refresh of a mode: its pixel clock over its total pixels a frame, less the lines doubled
// by a double-scan mode and halved by interlacing; zero when the mode gives no timing, or one
// below 20 Hz.
std::chrono::microseconds refresh_frame_of(uint32_t dotClock, uint32_t htotal, uint32_t vtotal,
                                           uint32_t modeFlags);

class MonitorRefresh {
public:
    static constexpr std::chrono::microseconds kDefaultFrame{16667};  // 60 Hz

    // Selects RandR's change events on the root window (the first time) and reads every CRTC
    // that shows a mode: its place on the screen and its refresh.
    void Load(xcb_connection_t* c, xcb_window_t root);
    // Whether `responseType` is a RandR event after which Load should run again.
    bool IsChange(uint8_t responseType) const;
    // The frame of the monitor showing (x, y); of the fastest monitor where several show it.
    std::chrono::microseconds FrameAt(int x, int y) const;

private:
    struct Monitor {
        int x, y, width, height;
        std::chrono::microseconds frame;
    };
    std::vector<Monitor> fMonitors;
    uint8_t fEventBase = 0;  // 0: no RandR, or not yet asked
    bool fAsked = false;
};

}  // namespace kit::x11
