// How X input reads in the kit's terms: buttons, modifier state and keys. Pure functions over
// the numbers in X events, so that they are tested without a server.
#pragma once

#include <cstdint>
#include <string>

#include "kit/support/support_defs.h"

namespace kit::x11 {

// The kit's mask for X button `button` (1 primary, 3 secondary, 2 tertiary); 0 for the wheel
// (4 to 7) and for buttons the kit has no name for.
uint32 kit_button(uint8_t button);
// X buttons 4 to 7 turn the wheel: never a press of a mouse button.
inline bool is_wheel_button(uint8_t button) { return button >= 4 && button <= 7; }
// The wheel's step for a wheel button: (dx, dy), each -1, 0 or 1.
void wheel_delta(uint8_t button, float* dx, float* dy);
// The kit's buttons held in an X event's state field (the state before the event).
uint32 kit_buttons_of_state(uint16_t state);
// "buttons" of a press or a release: those held before, with the button just pressed, or without
// the one just released.
uint32 kit_buttons_after(uint16_t stateBefore, uint8_t button, bool pressed);

// Which of the X modifiers Mod1 to Mod5 carry Alt, Super, Num Lock and Scroll Lock on this
// server, as masks of the X state bits (Mod1Mask...). The usual layout is the default.
struct ModifierLayout {
    uint16_t alt = 1 << 3;      // Mod1
    uint16_t super = 1 << 6;    // Mod4
    uint16_t numLock = 1 << 4;  // Mod2
    uint16_t scrollLock = 0;
};
// Finds the layout from the server's modifier mapping: `keysymsOfModifier(index)` gives the
// keysyms of the keys on modifier index 3..7 (Mod1..Mod5), as `count` values at `keysyms`.
ModifierLayout modifier_layout(const uint32_t* const keysymsOfMod[8], const int countOfMod[8]);

// The kit's modifiers for an X state field: Shift is B_SHIFT_KEY, Control B_CONTROL_KEY, Alt
// B_COMMAND_KEY (the key beside the space bar, as the kit's users expect), Super B_OPTION_KEY,
// Caps Lock, Num Lock and Scroll Lock their own bits.
uint32 kit_modifiers(uint16_t state, const ModifierLayout& layout);
// The sided bit (B_LEFT_SHIFT_KEY...) a modifier key's keysym sets, 0 for other keys.
uint32 kit_sided_modifier(uint32_t keysym);

// A key as the kit reports it: its UTF-8 text ("bytes"; the kit's control byte for Tab, Enter,
// Escape, the arrows and the other editing keys). Empty for keys that produce no text (modifier
// keys, dead keys, unknown keys).
std::string kit_key_bytes(uint32_t keysym);

// The server's times of presses (milliseconds, 32 bits, wrapping every 49.7 days) as
// microseconds on a clock that never goes back, for the kit's click rule: each time moves it on
// by the time since the one before, taken modulo 2^32. A time earlier than the last one moves
// it a long way, so that the press is not the next click of the last.
class PressClock {
public:
    bigtime_t Microseconds(uint32_t serverTime) {
        fNow += bigtime_t(uint32_t(serverTime - fLast)) * 1000;
        fLast = serverTime;
        return fNow;
    }

private:
    uint32_t fLast = 0;
    bigtime_t fNow = 0;
};

// X keysyms the tests and the mapping name.
namespace keysym {
constexpr uint32_t kTab = 0xff09, kIsoLeftTab = 0xfe20, kReturn = 0xff0d, kKpEnter = 0xff8d,
                   kEscape = 0xff1b, kSpace = 0x20, kLeft = 0xff51, kUp = 0xff52, kRight = 0xff53,
                   kDown = 0xff54, kBackSpace = 0xff08, kDelete = 0xffff, kHome = 0xff50,
                   kEnd = 0xff57, kPageUp = 0xff55, kPageDown = 0xff56, kInsert = 0xff63,
                   kF1 = 0xffbe, kF12 = 0xffc9, kShiftL = 0xffe1, kShiftR = 0xffe2,
                   kControlL = 0xffe3, kControlR = 0xffe4, kCapsLock = 0xffe5, kMetaL = 0xffe7,
                   kMetaR = 0xffe8, kAltL = 0xffe9, kAltR = 0xffea, kSuperL = 0xffeb,
                   kSuperR = 0xffec, kHyperL = 0xffed, kHyperR = 0xffee, kNumLock = 0xff7f,
                   kScrollLock = 0xff14, kKpLeft = 0xff96, kKpUp = 0xff97, kKpRight = 0xff98,
                   kKpDown = 0xff99;
}  // namespace keysym

}  // namespace kit::x11
