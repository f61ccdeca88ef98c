#include "kit/display/wayland/wayland_keyboard_map.h"

#include <xkbcommon/xkbcommon.h>

#include "kit/graphics/interface_defs.h"

namespace kit::wayland {

namespace {

uint32 sided_modifier(xkb_keysym_t sym) {
    switch (sym) {
        case XKB_KEY_Shift_L:
            return B_LEFT_SHIFT_KEY;
        case XKB_KEY_Shift_R:
            return B_RIGHT_SHIFT_KEY;
        case XKB_KEY_Control_L:
            return B_LEFT_CONTROL_KEY;
        case XKB_KEY_Control_R:
            return B_RIGHT_CONTROL_KEY;
        case XKB_KEY_Alt_L:
        case XKB_KEY_Meta_L:
            return B_LEFT_COMMAND_KEY;
        case XKB_KEY_Alt_R:
        case XKB_KEY_Meta_R:
            return B_RIGHT_COMMAND_KEY;
        case XKB_KEY_Super_L:
            return B_LEFT_OPTION_KEY;
        case XKB_KEY_Super_R:
            return B_RIGHT_OPTION_KEY;
        default:
            return 0;
    }
}

}  // namespace

std::string kit_key_text(uint32_t sym) {
    auto control = [](uint8 byte) { return std::string(1, char(byte)); };
    switch (sym) {
        case XKB_KEY_Tab:
        case XKB_KEY_ISO_Left_Tab:
            return control(B_TAB);
        case XKB_KEY_Return:
        case XKB_KEY_KP_Enter:
            return control(B_ENTER);
        case XKB_KEY_Escape:
            return control(B_ESCAPE);
        case XKB_KEY_Left:
        case XKB_KEY_KP_Left:
            return control(B_LEFT_ARROW);
        case XKB_KEY_Right:
        case XKB_KEY_KP_Right:
            return control(B_RIGHT_ARROW);
        case XKB_KEY_Up:
        case XKB_KEY_KP_Up:
            return control(B_UP_ARROW);
        case XKB_KEY_Down:
        case XKB_KEY_KP_Down:
            return control(B_DOWN_ARROW);
        case XKB_KEY_BackSpace:
            return control(B_BACKSPACE);
        case XKB_KEY_Delete:
        case XKB_KEY_KP_Delete:
            return control(B_DELETE);
        case XKB_KEY_Home:
        case XKB_KEY_KP_Home:
            return control(B_HOME);
        case XKB_KEY_End:
        case XKB_KEY_KP_End:
            return control(B_END);
        case XKB_KEY_Page_Up:
        case XKB_KEY_KP_Page_Up:
            return control(B_PAGE_UP);
        case XKB_KEY_Page_Down:
        case XKB_KEY_KP_Page_Down:
            return control(B_PAGE_DOWN);
        case XKB_KEY_Insert:
        case XKB_KEY_KP_Insert:
            return control(B_INSERT);
        default:
            break;
    }
    if (sym >= XKB_KEY_F1 && sym <= XKB_KEY_F12) return control(B_FUNCTION_KEY);
    char text[8] = {};
    const int size = xkb_keysym_to_utf8(sym, text, sizeof text);
    // Other keys without a printable character (the modifiers, dead keys) have no text; a
    // control character would only mislead a view.
    if (size <= 1 || static_cast<unsigned char>(text[0]) < 0x20 || text[0] == 0x7f) return {};
    return std::string(text, size_t(size - 1));
}

std::unique_ptr<KeyboardMap> KeyboardMap::FromText(std::string_view keymap, std::string* whyNot) {
    std::unique_ptr<KeyboardMap> map(new KeyboardMap());
    map->fContext = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    // The one line below says what failed; the library's own lines would only repeat it.
    if (map->fContext) xkb_context_set_log_level(map->fContext, XKB_LOG_LEVEL_CRITICAL);
    if (!map->fContext) {
        *whyNot = "libxkbcommon cannot start";
        return nullptr;
    }
    // The keymap's text may end with its terminating zero; the library takes the text only.
    while (!keymap.empty() && keymap.back() == '\0') keymap.remove_suffix(1);
    map->fKeymap =
        xkb_keymap_new_from_buffer(map->fContext, keymap.data(), keymap.size(),
                                   XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!map->fKeymap) {
        *whyNot = "the compositor's keymap does not compile";
        return nullptr;
    }
    map->fState = xkb_state_new(map->fKeymap);
    if (!map->fState) {
        *whyNot = "no keyboard state for the compositor's keymap";
        return nullptr;
    }
    return map;
}

KeyboardMap::~KeyboardMap() {
    if (fState) xkb_state_unref(fState);
    if (fKeymap) xkb_keymap_unref(fKeymap);
    if (fContext) xkb_context_unref(fContext);
}

void KeyboardMap::SetModifiers(uint32_t depressed, uint32_t latched, uint32_t locked,
                               uint32_t group) {
    xkb_state_update_mask(fState, depressed, latched, locked, 0, 0, group);
}

std::string KeyboardMap::Key(uint32_t evdevKey, bool pressed) {
    const xkb_keysym_t sym = xkb_state_key_get_one_sym(fState, evdevKey + 8);
    if (const uint32 sided = sided_modifier(sym)) {
        fSided = pressed ? (fSided | sided) : (fSided & ~sided);
        return {};
    }
    return kit_key_text(sym);
}

uint32 KeyboardMap::Modifiers() const {
    auto active = [&](const char* name) {
        return xkb_state_mod_name_is_active(fState, name, XKB_STATE_MODS_EFFECTIVE) > 0;
    };
    uint32 modifiers = fSided;
    if (active(XKB_MOD_NAME_SHIFT)) modifiers |= B_SHIFT_KEY;
    if (active(XKB_MOD_NAME_CTRL)) modifiers |= B_CONTROL_KEY;
    if (active(XKB_MOD_NAME_ALT)) modifiers |= B_COMMAND_KEY;
    if (active(XKB_MOD_NAME_LOGO)) modifiers |= B_OPTION_KEY;
    if (active(XKB_MOD_NAME_CAPS)) modifiers |= B_CAPS_LOCK;
    if (active(XKB_MOD_NAME_NUM)) modifiers |= B_NUM_LOCK;
    return modifiers;
}

}  // namespace kit::wayland
