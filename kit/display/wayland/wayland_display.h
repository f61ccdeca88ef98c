// WaylandDisplay: the kit's display on a Wayland compositor, through libwayland-client.
//
// One connection (wayland_connection.h) and one event thread, which dispatches the connection's
// default queue: the registry (outputs coming and going), the outputs' descriptions, the shell's
// pings. Reads of the screen go through screen capture on a queue of their own
// (wayland_screen_reader.h), dispatched by the reading thread.
//
// What it offers: the monitors (MonitorFrames, from xdg_output's logical frames, kept up to
// date as outputs come and go), the desktop's scale (fixed at the opening, from the first
// monitor's mode over its logical size: wl_output.scale, or a fractional one), the screen's
// pixels, what the desktop lacks for the floating tools (ToolSupport), windows as xdg_toplevels
// (wayland_window.h) and the seat's pointer and keyboard in them (wayland_seat.h). A client
// hears the pointer only over its own windows and never learns where they stand, so
// PointerPosition is the last point heard, in the window that had the pointer. The clipboard is
// still the process's own. So no program registers this display yet; a program on a Wayland
// desktop runs on X11 through Xwayland.
//
// When the compositor goes away or ends the connection, the event thread prints
//     <program>: lost the connection to the Wayland compositor on "<name>"; quitting
// once and reports the loss (Display::ConnectionLost, unless the opener asked otherwise); every
// call answers from what it knew, reads answer B_ERROR, and nothing waits on the dead socket.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kit/display/display.h"
#include "kit/display/wayland/wayland_connection.h"
#include "kit/display/wayland/wayland_globals.h"
#include "kit/display/wayland/wayland_screen_reader.h"
#include "kit/display/wayland/wayland_seat.h"

namespace kit::wayland {

struct WaylandDisplayOptions {
    // What a lost connection does, called once on the event thread with the line printed. Empty:
    // Display::ConnectionLost, which ends the process (the program cannot go on unseen).
    std::function<void(const std::string& line)> lost;
};

class WaylandDisplay final : public Display {
public:
    // Connects to `name` (see WaylandConnection::Open; null for $WAYLAND_DISPLAY). Null with one
    // line in `whyNot` when the compositor cannot be reached or lacks the core of a window.
    static std::unique_ptr<WaylandDisplay> Open(const char* name, std::string* whyNot,
                                                WaylandDisplayOptions options = {});
    ~WaylandDisplay() override;

    // --- Display

    const char* Name() const override { return "wayland"; }
    // The rectangle from (0, 0) that holds every monitor's frame.
    BRect ScreenFrame() override;
    std::vector<BRect> MonitorFrames() override;
    DeviceScale Scale() override { return fScale; }
    [[nodiscard]] status_t ReadScreen(BRect area, BBitmap* into) override;
    std::unique_ptr<NativeWindow> CreateWindow(const NativeWindowParams& params) override;
    BPoint PointerPosition() override;
    uint32 PointerButtons() override;
    uint32 Modifiers() override;
    bool IsTrayAvailable() override;
    std::unique_ptr<ClipboardBackend> CreateClipboardBackend() override;

    // --- Wayland's own

    // What the floating tools find on this desktop (wayland_globals.h).
    ToolSupport Tools() const;
    WaylandConnection& Connection() { return *fConnection; }
    // True once the connection has been lost.
    bool Lost() const { return fLost.load(); }
    WaylandSeat& Seat() { return *fSeat; }
    // Keeps what a window's event listeners use until the event thread is between two
    // dispatches, so that a listener under way while the window goes finishes on live memory.
    void Retire(std::shared_ptr<void> listened);

private:
    WaylandDisplay(std::unique_ptr<WaylandConnection> connection, WaylandDisplayOptions options);
    void _EventLoop();
    void _ConnectionLost();

    std::unique_ptr<WaylandConnection> fConnection;
    WaylandDisplayOptions fOptions;
    DeviceScale fScale;
    std::unique_ptr<WaylandScreenReader> fReader;
    std::unique_ptr<WaylandSeat> fSeat;
    std::mutex fRetiredLock;
    std::vector<std::shared_ptr<void>> fRetired;

    // The monitors as last known, for the time after the connection is lost or while no output
    // is there (a screen always has one).
    std::mutex fMonitorsLock;
    std::vector<BRect> fLastMonitors;

    std::thread fEventThread;
    std::atomic<bool> fStopping{false};
    std::atomic<bool> fLost{false};
};

}  // namespace kit::wayland
