#include "kit/display/wayland/wayland_connection.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace kit::wayland {

namespace {

// The client library's own complaints (a protocol error, a broken socket) become one line of
// ours each, the same one once.
void log_handler(const char* format, va_list args) {
    static std::mutex lock;
    static std::string last;
    char text[512];
    vsnprintf(text, sizeof text, format, args);
    std::string line(text);
    while (!line.empty() && line.back() == '\n') line.pop_back();
    std::lock_guard<std::mutex> guard(lock);
    if (line == last) return;
    last = line;
    fprintf(stderr, "%s: Wayland: %s\n", program_invocation_short_name, line.c_str());
}

const xdg_wm_base_listener kWmBaseListener = {
    .ping = [](void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); },
};

// Binds global `name` at `version` as a T.
template <typename T>
T* bind(wl_registry* registry, uint32_t name, const wl_interface* interface, uint32_t version) {
    return static_cast<T*>(wl_registry_bind(registry, name, interface, version));
}

}  // namespace

struct RegistryListener {
    static constexpr wl_registry_listener kListener = {
        .global =
            [](void* data, wl_registry*, uint32_t name, const char* interface, uint32_t version) {
                static_cast<WaylandConnection*>(data)->_Announced(name, interface, version);
            },
        .global_remove =
            [](void* data, wl_registry*, uint32_t name) {
                static_cast<WaylandConnection*>(data)->_Removed(name);
            },
    };
};

struct SeatListener {
    static constexpr wl_seat_listener kListener = {
        .capabilities =
            [](void* data, wl_seat*, uint32_t capabilities) {
                auto* connection = static_cast<WaylandConnection*>(data);
                connection->fSeatCapabilities.store(capabilities);
                if (connection->fSeatHeard) connection->fSeatHeard(capabilities);
            },
        .name = [](void*, wl_seat*, const char*) {},
    };
};

void WaylandConnection::OnSeatCapabilities(std::function<void(uint32_t)> heard) {
    fSeatHeard = std::move(heard);
    if (fSeatHeard) fSeatHeard(fSeatCapabilities.load());
}

std::unique_ptr<WaylandConnection> WaylandConnection::Open(const char* name, std::string* whyNot) {
    wl_log_set_handler_client(log_handler);
    const char* named = name ? name : getenv("WAYLAND_DISPLAY");
    if (!named || !*named) {
        *whyNot = "cannot open the Wayland display: WAYLAND_DISPLAY is not set";
        return nullptr;
    }
    const std::string display = named;
    if (display[0] != '/' && !getenv("XDG_RUNTIME_DIR")) {
        *whyNot = "cannot open the Wayland display \"" + display +
                  "\": XDG_RUNTIME_DIR is not set, and the name is no path";
        return nullptr;
    }
    wl_display* raw = wl_display_connect(display.c_str());
    if (!raw) {
        *whyNot = "cannot open the Wayland display \"" + display + "\": " + strerror(errno);
        return nullptr;
    }
    const int wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0) {
        *whyNot = std::string("cannot open the Wayland display: eventfd: ") + strerror(errno);
        wl_display_disconnect(raw);
        return nullptr;
    }
    std::unique_ptr<WaylandConnection> connection(new WaylandConnection(raw, display, wakeFd));
    connection->fRegistry.reset(wl_display_get_registry(raw));
    wl_registry_add_listener(connection->fRegistry.get(), &RegistryListener::kListener,
                             connection.get());
    // The first round trip brings the globals (bound as they come), the second what the bound
    // objects say at once: the outputs' modes, scales and logical frames.
    if (wl_display_roundtrip(raw) < 0) {
        connection->_NoteFailure();
        *whyNot =
            "cannot open the Wayland display \"" + display + "\": " + connection->FailureText();
        return nullptr;
    }
    if (std::string missing = missing_for_display(connection->Advertised()); !missing.empty()) {
        *whyNot = "cannot use the Wayland display \"" + display + "\": " + missing;
        return nullptr;
    }
    connection->fOutputs.UseXdgManager(connection->fXdgOutputManager.get());
    if (wl_display_roundtrip(raw) < 0) {
        connection->_NoteFailure();
        *whyNot =
            "cannot open the Wayland display \"" + display + "\": " + connection->FailureText();
        return nullptr;
    }
    return connection;
}

WaylandConnection::WaylandConnection(wl_display* display, std::string name, int wakeFd)
    : fConnection(display), fDisplay(display), fName(std::move(name)), fWakeFd(wakeFd) {}

WaylandConnection::~WaylandConnection() {
    // The proxies go with the members, the outputs first; the display is disconnected last.
    if (!HasFailed()) wl_display_flush(fDisplay);
}

void WaylandConnection::_Announced(uint32_t name, const char* interface, uint32_t offered) {
    {
        std::lock_guard<std::mutex> lock(fGlobalsLock);
        fGlobals.push_back({name, {interface, offered}});
    }
    const std::string_view which = interface;
    const uint32_t version = chosen_version({{interface, offered}}, which);
    if (version == 0) return;
    wl_registry* registry = fRegistry.get();
    // The first of each kind is the one used; wl_output is the one that comes many times.
    auto bind_once = [&](auto& proxy, const wl_interface* type) {
        using T = typename std::remove_reference_t<decltype(proxy)>::element_type;
        if (!proxy) proxy.reset(bind<T>(registry, name, type, version));
    };
    if (which == wl_output_interface.name)
        fOutputs.Add(name, bind<wl_output>(registry, name, &wl_output_interface, version));
    else if (which == wl_compositor_interface.name)
        bind_once(fCompositor, &wl_compositor_interface);
    else if (which == wl_shm_interface.name)
        bind_once(fShm, &wl_shm_interface);
    else if (which == wl_seat_interface.name) {
        if (!fSeat) {
            bind_once(fSeat, &wl_seat_interface);
            wl_seat_add_listener(fSeat.get(), &SeatListener::kListener, this);
        }
    } else if (which == wl_data_device_manager_interface.name)
        bind_once(fDataDeviceManager, &wl_data_device_manager_interface);
    else if (which == xdg_wm_base_interface.name) {
        bind_once(fWmBase, &xdg_wm_base_interface);
        xdg_wm_base_add_listener(fWmBase.get(), &kWmBaseListener, nullptr);
    } else if (which == zxdg_output_manager_v1_interface.name)
        bind_once(fXdgOutputManager, &zxdg_output_manager_v1_interface);
    else if (which == wp_viewporter_interface.name)
        bind_once(fViewporter, &wp_viewporter_interface);
    else if (which == wp_fractional_scale_manager_v1_interface.name)
        bind_once(fFractionalScale, &wp_fractional_scale_manager_v1_interface);
    else if (which == zxdg_decoration_manager_v1_interface.name)
        bind_once(fDecorations, &zxdg_decoration_manager_v1_interface);
    else if (which == xdg_activation_v1_interface.name)
        bind_once(fActivation, &xdg_activation_v1_interface);
    else if (which == zwlr_layer_shell_v1_interface.name)
        bind_once(fLayerShell, &zwlr_layer_shell_v1_interface);
    else if (which == zwlr_screencopy_manager_v1_interface.name)
        bind_once(fScreencopy, &zwlr_screencopy_manager_v1_interface);
    else if (which == zwlr_data_control_manager_v1_interface.name)
        bind_once(fDataControl, &zwlr_data_control_manager_v1_interface);
}

void WaylandConnection::_Removed(uint32_t name) {
    {
        std::lock_guard<std::mutex> lock(fGlobalsLock);
        std::erase_if(fGlobals, [&](const Global& global) { return global.name == name; });
    }
    // Of the globals bound only outputs go while a compositor runs.
    fOutputs.Remove(name);
}

std::vector<AdvertisedGlobal> WaylandConnection::Advertised() const {
    std::lock_guard<std::mutex> lock(fGlobalsLock);
    std::vector<AdvertisedGlobal> globals;
    for (const Global& global : fGlobals) globals.push_back(global.global);
    return globals;
}

void WaylandConnection::Wake() {
    const uint64_t one = 1;
    (void)!write(fWakeFd.get(), &one, sizeof one);
}

bool WaylandConnection::_ReadWhenReady(wl_event_queue* queue, int timeoutMs, bool wakeable) {
    // Until the read is prepared, events already queued must be dispatched first.
    for (;;) {
        const int prepared = queue ? wl_display_prepare_read_queue(fDisplay, queue)
                                   : wl_display_prepare_read(fDisplay);
        if (prepared == 0) break;
        const int dispatched = queue ? wl_display_dispatch_queue_pending(fDisplay, queue)
                                     : wl_display_dispatch_pending(fDisplay);
        if (dispatched < 0) {
            _NoteFailure();
            return false;
        }
        // Something was dispatched: let the caller look before waiting.
        if (dispatched > 0) return true;
    }
    // A full socket buffer (EAGAIN) empties while the compositor reads; the next turn sends the
    // rest.
    if (wl_display_flush(fDisplay) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(fDisplay);
        _NoteFailure();
        return false;
    }
    pollfd fds[2] = {{wl_display_get_fd(fDisplay), POLLIN, 0}, {fWakeFd.get(), POLLIN, 0}};
    const int ready = poll(fds, wakeable ? 2 : 1, timeoutMs);
    if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
        if (wl_display_read_events(fDisplay) < 0) {
            _NoteFailure();
            return false;
        }
    } else {
        wl_display_cancel_read(fDisplay);
    }
    if (wakeable && ready > 0 && (fds[1].revents & POLLIN)) {
        uint64_t count;
        (void)!read(fWakeFd.get(), &count, sizeof count);
    }
    return true;
}

bool WaylandConnection::DispatchDefault(std::chrono::milliseconds timeout) {
    if (HasFailed()) return false;
    if (!_ReadWhenReady(nullptr, int(timeout.count()), true)) return false;
    if (wl_display_dispatch_pending(fDisplay) < 0) {
        _NoteFailure();
        return false;
    }
    return true;
}

bool WaylandConnection::DispatchUntil(wl_event_queue* queue, const std::function<bool()>& done,
                                      std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        if (wl_display_dispatch_queue_pending(fDisplay, queue) < 0) {
            _NoteFailure();
            return false;
        }
        if (done()) return true;
        if (HasFailed()) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        // With the read prepared, the event thread's read of the socket waits for this one, so
        // the wait wakes for this queue's events whoever reads them.
        if (!_ReadWhenReady(queue, int(std::min<int64_t>(left.count(), 1000)) + 1, false))
            return false;
    }
}

void WaylandConnection::_NoteFailure() { fFailed.store(true); }

bool WaylandConnection::HasFailed() const {
    return fFailed.load() || wl_display_get_error(fDisplay) != 0;
}

std::string WaylandConnection::FailureText() const {
    const int error = wl_display_get_error(fDisplay);
    if (error == EPROTO) {
        const wl_interface* interface = nullptr;
        uint32_t id = 0;
        const uint32_t code = wl_display_get_protocol_error(fDisplay, &interface, &id);
        return "the compositor ended the connection over protocol error " + std::to_string(code) +
               " of " + (interface ? interface->name : "an object");
    }
    if (error != 0) return std::string("the connection broke: ") + strerror(error);
    return fFailed.load() ? "the connection broke" : "";
}

}  // namespace kit::wayland
