// X buttons, modifier state and keysyms in the kit's terms.
#include <gtest/gtest.h>

#include "kit/display/x11/x11_input_map.h"
#include "kit/interface/interface_defs.h"

namespace kit::x11 {
namespace {

// Bits of the state field in X events: modifiers in the low byte, held buttons from bit 8 up.
// Mod3, bit 5, is written out where it is used.
constexpr uint16_t kShift = 1, kLock = 2, kControl = 4, kMod1 = 8, kMod2 = 16, kMod4 = 64;
constexpr uint16_t kButton1 = 1 << 8, kButton2 = 1 << 9, kButton3 = 1 << 10;

// X reports the state as it was just before the event, so the button itself has to be added on a
// press and taken out on a release: with 1 and 3 held, releasing 3 leaves only the primary. X
// numbers the middle button 2 and the right one 3, hence tertiary and secondary.
TEST(X11InputMap, ButtonsHeldIncludeTheOneJustPressedAndNeverTheWheel) {
    struct Case {
        uint16_t before;
        uint8_t button;
        bool pressed;
        uint32 buttons;
    } cases[] = {
        {0, 1, true, B_PRIMARY_MOUSE_BUTTON},
        {0, 3, true, B_SECONDARY_MOUSE_BUTTON},
        {0, 2, true, B_TERTIARY_MOUSE_BUTTON},
        {kButton1, 3, true, B_PRIMARY_MOUSE_BUTTON | B_SECONDARY_MOUSE_BUTTON},
        {kButton1 | kButton3, 3, false, B_PRIMARY_MOUSE_BUTTON},
        {kButton1, 1, false, 0},
        {kButton2 | kButton3, 1, true,
         B_PRIMARY_MOUSE_BUTTON | B_SECONDARY_MOUSE_BUTTON | B_TERTIARY_MOUSE_BUTTON},
        {kButton1, 4, true, B_PRIMARY_MOUSE_BUTTON},  // the wheel adds no button
        {0, 8, true, 0},                              // nor does a button the kit has no name for
    };
    for (const Case& c : cases)
        EXPECT_EQ(kit_buttons_after(c.before, c.button, c.pressed), c.buttons)
            << "state " << c.before << " button " << int(c.button)
            << (c.pressed ? " pressed" : " released");
    for (uint8_t wheel : {4, 5, 6, 7}) EXPECT_TRUE(is_wheel_button(wheel));
    for (uint8_t button : {1, 2, 3, 8}) EXPECT_FALSE(is_wheel_button(button));
    float dx, dy;
    // X sends wheel steps as button presses: 5 is one step down, positive y, and 6 one step left,
    // negative x.
    wheel_delta(5, &dx, &dy);
    EXPECT_EQ(dx, 0.0f);
    EXPECT_EQ(dy, 1.0f);
    wheel_delta(6, &dx, &dy);
    EXPECT_EQ(dx, -1.0f);
}

TEST(X11InputMap, ModifiersFollowTheServersLayoutOfAltAndSuper) {
    // The default layout has Alt on Mod1, Super on Mod4 and Num Lock on Mod2.
    const ModifierLayout usual;
    EXPECT_EQ(kit_modifiers(kShift | kControl, usual), B_SHIFT_KEY | B_CONTROL_KEY);
    EXPECT_EQ(kit_modifiers(kMod1, usual), B_COMMAND_KEY);
    EXPECT_EQ(kit_modifiers(kMod4, usual), B_OPTION_KEY);
    EXPECT_EQ(kit_modifiers(kLock | kMod2, usual), B_CAPS_LOCK | B_NUM_LOCK);
    EXPECT_EQ(kit_modifiers(kButton1, usual), 0u) << "buttons are no modifiers";

    // A server with Alt on Mod3 and Super on Mod1.
    const uint32_t mod1[] = {keysym::kSuperL}, mod3[] = {keysym::kAltL, keysym::kMetaL},
                   mod2[] = {keysym::kNumLock};
    // One row for each X modifier in the order of its bit: Shift, Lock, Control, then Mod1 to
    // Mod5. Index 3 is thus Mod1 and index 5 is Mod3, whose mask is 1 << 5; a null row has a count
    // of 0.
    const uint32_t* keysyms[8] = {nullptr, nullptr, nullptr, mod1, mod2, mod3, nullptr, nullptr};
    const int counts[8] = {0, 0, 0, 1, 1, 2, 0, 0};
    const ModifierLayout odd = modifier_layout(keysyms, counts);
    EXPECT_EQ(kit_modifiers(1 << 5, odd), B_COMMAND_KEY);
    EXPECT_EQ(kit_modifiers(kMod1, odd), B_OPTION_KEY);
    EXPECT_EQ(kit_modifiers(kMod2, odd), B_NUM_LOCK);
    // The side comes from the keysym, as the state bits do not tell left from right.
    EXPECT_EQ(kit_sided_modifier(keysym::kShiftR), B_RIGHT_SHIFT_KEY);
    EXPECT_EQ(kit_sided_modifier('a'), 0u);
}

// Latin-1 keysyms equal their code points, and those from 0x01000000 up carry the code point in
// the low bits. Both come out as UTF-8: 0xe9 as two bytes, 0x010020ac as the three of U+20AC.
TEST(X11InputMap, KeysymsBecomeTheKitsBytes) {
    struct Case {
        uint32_t keysym;
        std::string bytes;
    } cases[] = {
        {keysym::kTab, "\t"},
        {keysym::kIsoLeftTab, "\t"},
        {keysym::kReturn, "\n"},
        {keysym::kKpEnter, "\n"},
        {keysym::kEscape, "\x1b"},
        {keysym::kSpace, " "},
        {keysym::kLeft, "\x1c"},
        {keysym::kRight, "\x1d"},
        {keysym::kUp, "\x1e"},
        {keysym::kDown, "\x1f"},
        {keysym::kKpLeft, "\x1c"},
        {keysym::kBackSpace, "\x08"},
        {keysym::kDelete, "\x7f"},
        {keysym::kF1, "\x10"},
        {'a', "a"},
        {'Z', "Z"},
        {0xe9, "\xc3\xa9"},
        {0x010020ac, "\xe2\x82\xac"},
        {0xffb5, "5"},
        {keysym::kShiftL, ""},
        {keysym::kControlR, ""},
        {0xfe52, ""},  // a dead key
    };
    for (const Case& c : cases) EXPECT_EQ(kit_key_bytes(c.keysym), c.bytes) << std::hex << c.keysym;
}

// Two presses are as far apart on the press clock as on the server's, also across its wrap; a
// press stamped before the last one lands far after it.
TEST(X11InputMap, PressClockCountsOnAcrossTheServersWrap) {
    PressClock clock;
    const bigtime_t first = clock.Microseconds(0xfffffe00u);
    // Server times are 32-bit milliseconds and the clock's are microseconds: 0x100 apart is 256
    // ms.
    EXPECT_EQ(clock.Microseconds(0xffffff00u) - first, 256 * 1000);
    // From 0xfffffe00 over the wrap to 0x100 is 0x300, or 768 ms.
    EXPECT_EQ(clock.Microseconds(0x00000100u) - first, 768 * 1000);  // wrapped
    const bigtime_t last = clock.Microseconds(0x00000200u);
    // One millisecond back counts as 2^32 - 1 forward, about 4.3e12 microseconds, well above 2^40.
    // The clock remembers the last press, so the order of these calls matters.
    EXPECT_GT(clock.Microseconds(0x000001ffu) - last, bigtime_t(1) << 40);
}

}  // namespace
}  // namespace kit::x11
