#include "tests/e2e/harness/wayland_keyboard.h"

#include <sys/mman.h>
#include <unistd.h>
#include <virtual-keyboard-unstable-v1-client-protocol.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <cstring>

namespace e2e {

struct WaylandKeyboard::State {
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_seat* seat = nullptr;
    zwp_virtual_keyboard_manager_v1* manager = nullptr;
    zwp_virtual_keyboard_v1* keyboard = nullptr;
    xkb_context* context = nullptr;
    xkb_keymap* keymap = nullptr;
    xkb_state* xkb = nullptr;

    ~State() {
        if (keyboard) zwp_virtual_keyboard_v1_destroy(keyboard);
        if (manager) zwp_virtual_keyboard_manager_v1_destroy(manager);
        if (seat) wl_seat_destroy(seat);
        if (registry) wl_registry_destroy(registry);
        if (display) wl_display_disconnect(display);
        if (xkb) xkb_state_unref(xkb);
        if (keymap) xkb_keymap_unref(keymap);
        if (context) xkb_context_unref(context);
    }

    static void Global(void* data, wl_registry* registry, uint32_t name, const char* interface,
                       uint32_t) {
        auto* state = static_cast<State*>(data);
        if (strcmp(interface, wl_seat_interface.name) == 0 && !state->seat)
            state->seat =
                static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        else if (strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
            state->manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
                wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
    }

    // Sends the keymap's text through a file of its own, as a compositor's keyboard does.
    bool SendKeymap() {
        const xkb_rule_names names = {"evdev", "pc105", "us", "", ""};
        keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
        if (!keymap) return false;
        xkb = xkb_state_new(keymap);
        char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
        const size_t size = strlen(text) + 1;
        const int fd = memfd_create("harness-keymap", MFD_CLOEXEC);
        const bool written = fd >= 0 && write(fd, text, size) == ssize_t(size);
        free(text);
        if (written)
            zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                           uint32_t(size));
        if (fd >= 0) close(fd);
        return written;
    }

    static uint32_t Now() {
        return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count());
    }
};

std::unique_ptr<WaylandKeyboard> WaylandKeyboard::Connect(const std::string& socket,
                                                          std::string* error) {
    auto state = std::make_unique<State>();
    state->context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    state->display = wl_display_connect(socket.c_str());
    if (!state->display || !state->context) {
        *error = "the virtual keyboard cannot connect to " + socket + ": " + strerror(errno);
        return nullptr;
    }
    static const wl_registry_listener listener = {State::Global,
                                                  [](void*, wl_registry*, uint32_t) {}};
    state->registry = wl_display_get_registry(state->display);
    wl_registry_add_listener(state->registry, &listener, state.get());
    if (wl_display_roundtrip(state->display) < 0 || !state->manager || !state->seat) {
        *error = "the compositor at " + socket + " offers no virtual keyboards";
        return nullptr;
    }
    state->keyboard =
        zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(state->manager, state->seat);
    if (!state->SendKeymap() || wl_display_roundtrip(state->display) < 0) {
        *error = "the compositor at " + socket + " refused a virtual keyboard";
        return nullptr;
    }
    return std::unique_ptr<WaylandKeyboard>(new WaylandKeyboard(std::move(state)));
}

WaylandKeyboard::WaylandKeyboard(std::unique_ptr<State> state) : state_(std::move(state)) {}

WaylandKeyboard::~WaylandKeyboard() = default;

bool WaylandKeyboard::Key(unsigned key, bool pressed) {
    zwp_virtual_keyboard_v1_key(
        state_->keyboard, State::Now(), key,
        pressed ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    // The modifiers follow the keys as the keymap says, as a real keyboard's would.
    xkb_state_update_key(state_->xkb, key + 8, pressed ? XKB_KEY_DOWN : XKB_KEY_UP);
    zwp_virtual_keyboard_v1_modifiers(
        state_->keyboard, xkb_state_serialize_mods(state_->xkb, XKB_STATE_MODS_DEPRESSED),
        xkb_state_serialize_mods(state_->xkb, XKB_STATE_MODS_LATCHED),
        xkb_state_serialize_mods(state_->xkb, XKB_STATE_MODS_LOCKED),
        xkb_state_serialize_layout(state_->xkb, XKB_STATE_LAYOUT_EFFECTIVE));
    return wl_display_roundtrip(state_->display) >= 0;
}

bool WaylandKeyboard::Type(unsigned key, bool shift) {
    constexpr unsigned kLeftShift = 42;
    if (shift && !Key(kLeftShift, true)) return false;
    if (!Key(key, true) || !Key(key, false)) return false;
    return !shift || Key(kLeftShift, false);
}

}  // namespace e2e
