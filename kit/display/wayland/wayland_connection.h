// WaylandConnection: one connection to a Wayland compositor. It owns the wl_display, its
// registry, the globals the display binds (wayland_globals.h names them and their versions) and
// the outputs (wayland_outputs.h), and it is the one place that reads the connection's socket.
//
// Threads. The default event queue (the registry, the outputs, the shell's pings, later the
// windows and the seat) is dispatched by the display's event thread alone, one DispatchDefault
// after another. A thread that waits for answers of its own (a screen capture) makes its
// requests on a queue of its own and waits in DispatchUntil, which reads the socket beside the
// event thread by the client library's rule (prepare, poll, read or cancel), so that neither
// waits for the other's events.
//
// Errors. When the compositor goes away or ends the connection over a protocol error, every
// DispatchDefault and DispatchUntil returns false from then on, and FailureText says what
// happened in one line.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kit/display/wayland/wayland_globals.h"
#include "kit/display/wayland/wayland_outputs.h"
#include "kit/display/wayland/wayland_proxy.h"
#include "kit/display/wayland/wayland_unique_fd.h"

namespace kit::wayland {

struct RegistryListener;

class WaylandConnection {
public:
    // Connects to the compositor named `name` (a socket name in XDG_RUNTIME_DIR, or an absolute
    // path), or to $WAYLAND_DISPLAY's for null, and binds what it offers. Null with one line in
    // `whyNot` when there is none or it lacks the core of a window (missing_for_display).
    static std::unique_ptr<WaylandConnection> Open(const char* name, std::string* whyNot);
    WaylandConnection(const WaylandConnection&) = delete;
    WaylandConnection& operator=(const WaylandConnection&) = delete;
    ~WaylandConnection();

    wl_display* Raw() const { return fDisplay; }
    // The name connected to, for messages: "wayland-1", "/run/user/1000/wayland-1".
    const std::string& Name() const { return fName; }
    // Every global the compositor announced (the ones since removed left out).
    std::vector<AdvertisedGlobal> Advertised() const;

    // The globals bound (null where the compositor offers none); they live as long as this.
    wl_compositor* Compositor() const { return fCompositor.get(); }
    wl_shm* Shm() const { return fShm.get(); }
    wl_seat* Seat() const { return fSeat.get(); }
    wl_data_device_manager* DataDeviceManager() const { return fDataDeviceManager.get(); }
    xdg_wm_base* WmBase() const { return fWmBase.get(); }
    wp_viewporter* Viewporter() const { return fViewporter.get(); }
    wp_fractional_scale_manager_v1* FractionalScale() const { return fFractionalScale.get(); }
    zxdg_decoration_manager_v1* Decorations() const { return fDecorations.get(); }
    xdg_activation_v1* Activation() const { return fActivation.get(); }
    zwlr_layer_shell_v1* LayerShell() const { return fLayerShell.get(); }
    zwlr_screencopy_manager_v1* Screencopy() const { return fScreencopy.get(); }
    zwlr_data_control_manager_v1* DataControl() const { return fDataControl.get(); }

    WaylandOutputs& Outputs() { return fOutputs; }

    // The seat's devices (WL_SEAT_CAPABILITY_*) as last announced; the seat tells them once it
    // is bound, before anyone could listen, so the connection keeps them. `heard` is called with
    // them at once and on the event thread at each change; set before the event thread runs.
    uint32_t SeatCapabilities() const { return fSeatCapabilities.load(); }
    void OnSeatCapabilities(std::function<void(uint32_t)> heard);

    // The event thread's step: sends what waits, then waits for events (at most `timeout`, for
    // ever when it is negative, or until Wake) and dispatches the default queue. False once the
    // connection has failed.
    bool DispatchDefault(std::chrono::milliseconds timeout);
    // Ends the wait of a DispatchDefault under way (or the next one) at once.
    void Wake();

    // Dispatches `queue` until `done` holds (true) or `deadline` passes or the connection fails
    // (false). `done` is asked on the calling thread, between events.
    bool DispatchUntil(wl_event_queue* queue, const std::function<bool()>& done,
                       std::chrono::steady_clock::time_point deadline);

    bool HasFailed() const;
    // What ended the connection, one line; empty while it works.
    std::string FailureText() const;

private:
    WaylandConnection(wl_display* display, std::string name, int wakeFd);
    friend struct RegistryListener;
    friend struct SeatListener;
    void _Announced(uint32_t name, const char* interface, uint32_t version);
    void _Removed(uint32_t name);
    // Waits until the socket is readable or `timeout` passes, with the read prepared on
    // `queue` (null: the default queue); false when the connection failed.
    bool _ReadWhenReady(wl_event_queue* queue, int timeoutMs, bool wakeable);
    void _NoteFailure();

    // Disconnected last, after every proxy below.
    Proxy<wl_display> fConnection;
    wl_display* fDisplay;
    std::string fName;
    UniqueFd fWakeFd;
    std::atomic<bool> fFailed{false};

    mutable std::mutex fGlobalsLock;
    struct Global {
        uint32_t name;
        AdvertisedGlobal global;
    };
    std::vector<Global> fGlobals;

    Proxy<wl_registry> fRegistry;
    Proxy<wl_compositor> fCompositor;
    Proxy<wl_shm> fShm;
    Proxy<wl_seat> fSeat;
    std::atomic<uint32_t> fSeatCapabilities{0};
    std::function<void(uint32_t)> fSeatHeard;
    Proxy<wl_data_device_manager> fDataDeviceManager;
    Proxy<xdg_wm_base> fWmBase;
    Proxy<zxdg_output_manager_v1> fXdgOutputManager;
    Proxy<wp_viewporter> fViewporter;
    Proxy<wp_fractional_scale_manager_v1> fFractionalScale;
    Proxy<zxdg_decoration_manager_v1> fDecorations;
    Proxy<xdg_activation_v1> fActivation;
    Proxy<zwlr_layer_shell_v1> fLayerShell;
    Proxy<zwlr_screencopy_manager_v1> fScreencopy;
    Proxy<zwlr_data_control_manager_v1> fDataControl;
    // Declared after the globals it uses (the xdg_output manager), so that it goes first.
    WaylandOutputs fOutputs;
};

}  // namespace kit::wayland
