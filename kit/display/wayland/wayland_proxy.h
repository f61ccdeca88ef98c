// Proxy: sole ownership of one Wayland protocol object of the client library, destroyed with its
// own destructor request when the owner goes (xdg_surface_destroy, wl_output_release, ...).
//
//   Proxy<wl_surface> surface(wl_compositor_create_surface(compositor));
//
// Each interface's way to go is named once, below. A proxy of a connection that has failed is
// still destroyed this way (the request is dropped, the client-side object freed). Every proxy
// must go before its wl_display is disconnected and before the event queue it was made on is
// destroyed: owners declare the display or queue first.
#pragma once

#include <memory>

#include <fractional-scale-v1-client-protocol.h>
#include <viewporter-client-protocol.h>
#include <wayland-client.h>
#include <wlr-data-control-unstable-v1-client-protocol.h>
#include <wlr-layer-shell-unstable-v1-client-protocol.h>
#include <wlr-screencopy-unstable-v1-client-protocol.h>
#include <xdg-activation-v1-client-protocol.h>
#include <xdg-decoration-unstable-v1-client-protocol.h>
#include <xdg-output-unstable-v1-client-protocol.h>
#include <xdg-shell-client-protocol.h>

namespace kit::wayland {

// How a T goes; specialised for every interface the display owns objects of.
template <typename T>
struct ProxyTraits;

template <typename T>
struct ProxyDeleter {
    void operator()(T* proxy) const {
        if (proxy) ProxyTraits<T>::Destroy(proxy);
    }
};

template <typename T>
using Proxy = std::unique_ptr<T, ProxyDeleter<T>>;

#define KIT_WAYLAND_PROXY(type, destroy)                     \
    template <>                                              \
    struct ProxyTraits<type> {                               \
        static void Destroy(type* proxy) { destroy(proxy); } \
    }

KIT_WAYLAND_PROXY(wl_display, wl_display_disconnect);
KIT_WAYLAND_PROXY(wl_registry, wl_registry_destroy);
KIT_WAYLAND_PROXY(wl_compositor, wl_compositor_destroy);
KIT_WAYLAND_PROXY(wl_shm, wl_shm_destroy);
KIT_WAYLAND_PROXY(wl_shm_pool, wl_shm_pool_destroy);
KIT_WAYLAND_PROXY(wl_surface, wl_surface_destroy);
KIT_WAYLAND_PROXY(wl_buffer, wl_buffer_destroy);
KIT_WAYLAND_PROXY(wl_seat, wl_seat_destroy);
KIT_WAYLAND_PROXY(wl_data_device_manager, wl_data_device_manager_destroy);
KIT_WAYLAND_PROXY(xdg_wm_base, xdg_wm_base_destroy);
KIT_WAYLAND_PROXY(xdg_surface, xdg_surface_destroy);
KIT_WAYLAND_PROXY(xdg_toplevel, xdg_toplevel_destroy);
KIT_WAYLAND_PROXY(zxdg_toplevel_decoration_v1, zxdg_toplevel_decoration_v1_destroy);
KIT_WAYLAND_PROXY(zxdg_output_manager_v1, zxdg_output_manager_v1_destroy);
KIT_WAYLAND_PROXY(zxdg_output_v1, zxdg_output_v1_destroy);
KIT_WAYLAND_PROXY(wp_viewporter, wp_viewporter_destroy);
KIT_WAYLAND_PROXY(wp_fractional_scale_manager_v1, wp_fractional_scale_manager_v1_destroy);
KIT_WAYLAND_PROXY(zxdg_decoration_manager_v1, zxdg_decoration_manager_v1_destroy);
KIT_WAYLAND_PROXY(xdg_activation_v1, xdg_activation_v1_destroy);
KIT_WAYLAND_PROXY(zwlr_layer_shell_v1, zwlr_layer_shell_v1_destroy);
KIT_WAYLAND_PROXY(zwlr_screencopy_manager_v1, zwlr_screencopy_manager_v1_destroy);
KIT_WAYLAND_PROXY(zwlr_screencopy_frame_v1, zwlr_screencopy_frame_v1_destroy);
KIT_WAYLAND_PROXY(zwlr_data_control_manager_v1, zwlr_data_control_manager_v1_destroy);

// wl_output.release came with version 3; before it the proxy is only forgotten.
template <>
struct ProxyTraits<wl_output> {
    static void Destroy(wl_output* output) {
        if (wl_output_get_version(output) >= WL_OUTPUT_RELEASE_SINCE_VERSION)
            wl_output_release(output);
        else
            wl_output_destroy(output);
    }
};

// wl_pointer.release and wl_keyboard.release came with version 3 of the seat.
template <>
struct ProxyTraits<wl_pointer> {
    static void Destroy(wl_pointer* pointer) {
        if (wl_pointer_get_version(pointer) >= WL_POINTER_RELEASE_SINCE_VERSION)
            wl_pointer_release(pointer);
        else
            wl_pointer_destroy(pointer);
    }
};

template <>
struct ProxyTraits<wl_keyboard> {
    static void Destroy(wl_keyboard* keyboard) {
        if (wl_keyboard_get_version(keyboard) >= WL_KEYBOARD_RELEASE_SINCE_VERSION)
            wl_keyboard_release(keyboard);
        else
            wl_keyboard_destroy(keyboard);
    }
};

#undef KIT_WAYLAND_PROXY

}  // namespace kit::wayland
