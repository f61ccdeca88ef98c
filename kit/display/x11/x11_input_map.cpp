/*
 * Turns the numbers in X events into the kit's button masks, modifier masks and key text, by
 * switches and bit tests. Nothing is kept between calls: what varies with the server, the roles of
 * Mod1 to Mod5, is worked out by modifier_layout, and the caller hands it to kit_modifiers with
 * each state field. Input with no counterpart in the kit gives 0 or an empty string, not an error.
 */
#include "kit/display/x11/x11_input_map.h"

#include "kit/graphics/interface_defs.h"

namespace kit::x11 {

namespace {

// X state bits (core protocol).
constexpr uint16_t kShiftMask = 1 << 0, kLockMask = 1 << 1, kControlMask = 1 << 2;
constexpr uint16_t kButton1Mask = 1 << 8, kButton2Mask = 1 << 9, kButton3Mask = 1 << 10;

// Values of 0x110000 and above append nothing. The first byte's high bits tell the length and each
// later byte carries six bits: 0xe9 gives 0xc0 | 3 = 0xc3, then 0x80 | 0x29 = 0xa9.
void append_utf8(std::string* out, uint32_t c) {
    if (c < 0x80) {
        out->push_back(char(c));
    } else if (c < 0x800) {
        out->push_back(char(0xc0 | (c >> 6)));
        out->push_back(char(0x80 | (c & 0x3f)));
    } else if (c < 0x10000) {
        out->push_back(char(0xe0 | (c >> 12)));
        out->push_back(char(0x80 | ((c >> 6) & 0x3f)));
        out->push_back(char(0x80 | (c & 0x3f)));
    } else if (c < 0x110000) {
        out->push_back(char(0xf0 | (c >> 18)));
        out->push_back(char(0x80 | ((c >> 12) & 0x3f)));
        out->push_back(char(0x80 | ((c >> 6) & 0x3f)));
        out->push_back(char(0x80 | (c & 0x3f)));
    }
}

}  // namespace

uint32 kit_button(uint8_t button) {
    switch (button) {
        case 1:
            return B_PRIMARY_MOUSE_BUTTON;
        case 2:
            return B_TERTIARY_MOUSE_BUTTON;
        case 3:
            return B_SECONDARY_MOUSE_BUTTON;
        default:
            return 0;
    }
}

void wheel_delta(uint8_t button, float* dx, float* dy) {
    *dx = button == 6 ? -1.0f : button == 7 ? 1.0f : 0.0f;
    *dy = button == 4 ? -1.0f : button == 5 ? 1.0f : 0.0f;
}

uint32 kit_buttons_of_state(uint16_t state) {
    uint32 buttons = 0;
    if (state & kButton1Mask) buttons |= B_PRIMARY_MOUSE_BUTTON;
    if (state & kButton2Mask) buttons |= B_TERTIARY_MOUSE_BUTTON;
    if (state & kButton3Mask) buttons |= B_SECONDARY_MOUSE_BUTTON;
    return buttons;
}

// Pressing button 3 while button 1 is held: the state has 0x100, which gives primary, and the
// secondary bit joins it. A wheel button maps to 0 in kit_button and leaves the mask as it was,
// pressed or released.
uint32 kit_buttons_after(uint16_t stateBefore, uint8_t button, bool pressed) {
    uint32 buttons = kit_buttons_of_state(stateBefore);
    return pressed ? buttons | kit_button(button) : buttons & ~kit_button(button);
}

// The loop starts at 3 because indexes 0 to 2 are Shift, Lock and Control, whose bits the protocol
// fixes. A Super key on index 6 (Mod4) sets 1 << 6 = 0x40; a role found on several modifiers
// collects all their bits.
ModifierLayout modifier_layout(const uint32_t* const keysymsOfMod[8], const int countOfMod[8]) {
    // Zeros, not the struct's defaults, so that a role with no key on this server does not keep a
    // bit that another role may own.
    ModifierLayout layout{0, 0, 0, 0};
    for (int index = 3; index < 8; ++index) {
        const uint16_t bit = uint16_t(1u << index);
        for (int i = 0; i < countOfMod[index]; ++i) {
            switch (keysymsOfMod[index][i]) {
                case keysym::kAltL:
                case keysym::kAltR:
                case keysym::kMetaL:
                case keysym::kMetaR:
                    layout.alt |= bit;
                    break;
                case keysym::kSuperL:
                case keysym::kSuperR:
                case keysym::kHyperL:
                case keysym::kHyperR:
                    layout.super |= bit;
                    break;
                case keysym::kNumLock:
                    layout.numLock |= bit;
                    break;
                case keysym::kScrollLock:
                    layout.scrollLock |= bit;
                    break;
                default:
                    break;
            }
        }
    }
    // Alt and Meta often share a modifier with Super on odd layouts; Alt wins there.
    layout.super &= uint16_t(~layout.alt);
    // With none of these three found the usual layout serves, and a Scroll Lock bit found alone is
    // dropped. One of the three is enough to keep the result, with 0 for the others.
    if (!layout.alt && !layout.super && !layout.numLock) return ModifierLayout();
    return layout;
}

// A layout mask of 0 matches no state; one with several bits matches when any of them is set.
uint32 kit_modifiers(uint16_t state, const ModifierLayout& layout) {
    uint32 modifiers = 0;
    if (state & kShiftMask) modifiers |= B_SHIFT_KEY;
    if (state & kControlMask) modifiers |= B_CONTROL_KEY;
    if (state & kLockMask) modifiers |= B_CAPS_LOCK;
    if (state & layout.alt) modifiers |= B_COMMAND_KEY;
    if (state & layout.super) modifiers |= B_OPTION_KEY;
    if (state & layout.numLock) modifiers |= B_NUM_LOCK;
    if (state & layout.scrollLock) modifiers |= B_SCROLL_LOCK;
    return modifiers;
}

uint32 kit_sided_modifier(uint32_t sym) {
    switch (sym) {
        case keysym::kShiftL:
            return B_LEFT_SHIFT_KEY;
        case keysym::kShiftR:
            return B_RIGHT_SHIFT_KEY;
        case keysym::kControlL:
            return B_LEFT_CONTROL_KEY;
        case keysym::kControlR:
            return B_RIGHT_CONTROL_KEY;
        case keysym::kAltL:
        case keysym::kMetaL:
            return B_LEFT_COMMAND_KEY;
        case keysym::kAltR:
        case keysym::kMetaR:
            return B_RIGHT_COMMAND_KEY;
        case keysym::kSuperL:
            return B_LEFT_OPTION_KEY;
        case keysym::kSuperR:
            return B_RIGHT_OPTION_KEY;
        default:
            return 0;
    }
}

std::string kit_key_bytes(uint32_t sym) {
    std::string bytes;
    auto control = [&](uint8 byte) {
        bytes.push_back(char(byte));
        return bytes;
    };
    switch (sym) {
        case keysym::kTab:
        case keysym::kIsoLeftTab:
            return control(B_TAB);
        case keysym::kReturn:
        case keysym::kKpEnter:
            return control(B_ENTER);
        case keysym::kEscape:
            return control(B_ESCAPE);
        case keysym::kLeft:
        case keysym::kKpLeft:
            return control(B_LEFT_ARROW);
        case keysym::kRight:
        case keysym::kKpRight:
            return control(B_RIGHT_ARROW);
        case keysym::kUp:
        case keysym::kKpUp:
            return control(B_UP_ARROW);
        case keysym::kDown:
        case keysym::kKpDown:
            return control(B_DOWN_ARROW);
        case keysym::kBackSpace:
            return control(B_BACKSPACE);
        case keysym::kDelete:
            return control(B_DELETE);
        case keysym::kHome:
            return control(B_HOME);
        case keysym::kEnd:
            return control(B_END);
        case keysym::kPageUp:
            return control(B_PAGE_UP);
        case keysym::kPageDown:
            return control(B_PAGE_DOWN);
        case keysym::kInsert:
            return control(B_INSERT);
        default:
            break;
    }
    // F1 to F12 share one byte, so the text alone does not tell them apart.
    if (sym >= keysym::kF1 && sym <= keysym::kF12) return control(B_FUNCTION_KEY);
    // Latin-1 keysyms are their code points; 0x01000000 + U marks any other code point.
    if ((sym >= 0x20 && sym <= 0x7e) || (sym >= 0xa0 && sym <= 0xff))
        append_utf8(&bytes, sym);
    else if (sym >= 0x01000100 && sym <= 0x0110ffff)
        append_utf8(&bytes, sym - 0x01000000);
    // Keypad digits and operators type their characters.
    else if (sym >= 0xffaa && sym <= 0xffb9)
        append_utf8(&bytes, sym - 0xff80);
    else if (sym == 0xff80)
        bytes.push_back(' ');
    // For example 0x010020ac less 0x01000000 is 0x20ac, three bytes, and keypad 0xffb5 less 0xff80
    // is 0x35, the digit 5. A keysym that matched nothing above leaves the string empty.
    return bytes;
}

}  // namespace kit::x11
