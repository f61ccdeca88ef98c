// KeyboardMap: the keys of a wl_keyboard in the kit's terms, through libxkbcommon. The
// compositor hands its keymap as XKB text (wl_keyboard.keymap) and the state of the modifiers
// (wl_keyboard.modifiers); this turns each key into the kit's "bytes" (UTF-8 text, or the kit's
// control byte for Tab, Enter, Escape, the arrows, the editing and function keys) and the
// modifiers into the kit's mask: Shift B_SHIFT_KEY, Control B_CONTROL_KEY, Alt B_COMMAND_KEY
// (the key beside the space bar, as on X11), Super B_OPTION_KEY, Caps Lock and Num Lock their
// own bits, with the sided bits of the modifier keys held.
//
// The key code the kit reports ("key") is the XKB key code, the evdev code + 8: the same number
// the X11 display reports through Xwayland or an evdev X server.
//
// Not locked: the display's event thread alone uses a map.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "kit/support/support_defs.h"

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace kit::wayland {

class KeyboardMap {
public:
    // The map of keymap text `keymap` (XKB_KEYMAP_FORMAT_TEXT_V1); null with one line in
    // `whyNot` when libxkbcommon cannot compile it.
    static std::unique_ptr<KeyboardMap> FromText(std::string_view keymap, std::string* whyNot);
    KeyboardMap(const KeyboardMap&) = delete;
    KeyboardMap& operator=(const KeyboardMap&) = delete;
    ~KeyboardMap();

    // wl_keyboard.modifiers: the compositor's word on the modifiers and the layout group.
    void SetModifiers(uint32_t depressed, uint32_t latched, uint32_t locked, uint32_t group);
    // A key (evdev code) went down or up: its text in the present state (empty for modifier
    // keys, dead keys and keys without text). Notes the sided modifiers.
    std::string Key(uint32_t evdevKey, bool pressed);
    // The kit's modifiers now.
    uint32 Modifiers() const;

    static int32 KitKeyCode(uint32_t evdevKey) { return int32(evdevKey + 8); }

private:
    KeyboardMap() = default;

    xkb_context* fContext = nullptr;
    xkb_keymap* fKeymap = nullptr;
    xkb_state* fState = nullptr;
    uint32 fSided = 0;  // B_LEFT_SHIFT_KEY ... of the modifier keys held
};

// The kit's text of a keysym (see above); empty for keys without text.
std::string kit_key_text(uint32_t keysym);

}  // namespace kit::wayland
