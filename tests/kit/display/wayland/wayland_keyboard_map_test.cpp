#include "kit/display/wayland/wayland_keyboard_map.h"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include <string>

#include "kit/graphics/interface_defs.h"

namespace kit::wayland {
namespace {

// evdev codes, as wl_keyboard.key gives them.
constexpr uint32_t kEsc = 1, kOne = 2, kBackspace = 14, kTab = 15, kA = 30, kEnter = 28,
                   kLeftShift = 42, kLeftAlt = 56, kF1 = 59, kKp1 = 79, kRightCtrl = 97,
                   kLeft = 105, kDelete = 111, kLeftMeta = 125, kE = 18;

// A compositor's keymap as it hands it over: the text of an XKB keymap, here the US layout's,
// with its terminating zero; and the masks of its modifiers, to play wl_keyboard.modifiers.
struct Compositor {
    Compositor(const char* layout = "us") {
        context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        const xkb_rule_names names = {"evdev", "pc105", layout, "", ""};
        keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
        char* raw = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
        text.assign(raw, strlen(raw) + 1);
        free(raw);
    }
    ~Compositor() {
        xkb_keymap_unref(keymap);
        xkb_context_unref(context);
    }
    uint32_t Mask(const char* name) const { return 1u << xkb_keymap_mod_get_index(keymap, name); }

    xkb_context* context;
    xkb_keymap* keymap;
    std::string text;
};

TEST(WaylandKeyboardMap, KeysGiveTheKitsTextAndModifiers) {
    Compositor compositor;
    ASSERT_NE(compositor.keymap, nullptr) << "no US keymap on this machine";
    const uint32_t shift = compositor.Mask(XKB_MOD_NAME_SHIFT),
                   ctrl = compositor.Mask(XKB_MOD_NAME_CTRL),
                   alt = compositor.Mask(XKB_MOD_NAME_ALT),
                   logo = compositor.Mask(XKB_MOD_NAME_LOGO),
                   caps = compositor.Mask(XKB_MOD_NAME_CAPS),
                   num = compositor.Mask(XKB_MOD_NAME_NUM);
    const struct {
        const char* name;
        uint32_t key;
        uint32_t depressed, locked;
        std::string bytes;
        uint32 modifiers;
    } cases[] = {
        {"a", kA, 0, 0, "a", 0},
        {"shift a", kA, shift, 0, "A", B_SHIFT_KEY},
        {"caps lock a", kA, 0, caps, "A", B_CAPS_LOCK},
        // Control keeps the letter, as on X11: the view reads the modifiers.
        {"control a", kA, ctrl, 0, "a", B_CONTROL_KEY},
        {"alt a", kA, alt, 0, "a", B_COMMAND_KEY},
        {"super a", kA, logo, 0, "a", B_OPTION_KEY},
        {"shift 1", kOne, shift, 0, "!", B_SHIFT_KEY},
        {"enter", kEnter, 0, 0, std::string(1, char(B_ENTER)), 0},
        {"tab", kTab, 0, 0, std::string(1, char(B_TAB)), 0},
        {"shift tab", kTab, shift, 0, std::string(1, char(B_TAB)), B_SHIFT_KEY},
        {"escape", kEsc, 0, 0, std::string(1, char(B_ESCAPE)), 0},
        {"backspace", kBackspace, 0, 0, std::string(1, char(B_BACKSPACE)), 0},
        {"delete", kDelete, 0, 0, std::string(1, char(B_DELETE)), 0},
        {"left", kLeft, 0, 0, std::string(1, char(B_LEFT_ARROW)), 0},
        {"f1", kF1, 0, 0, std::string(1, char(B_FUNCTION_KEY)), 0},
        {"keypad 1 with num lock", kKp1, 0, num, "1", B_NUM_LOCK},
        {"keypad 1 without", kKp1, 0, 0, std::string(1, char(B_END)), 0},
    };
    for (const auto& c : cases) {
        std::string why;
        auto map = KeyboardMap::FromText(compositor.text, &why);
        ASSERT_TRUE(map) << why;
        map->SetModifiers(c.depressed, 0, c.locked, 0);
        EXPECT_EQ(map->Key(c.key, true), c.bytes) << c.name;
        EXPECT_EQ(map->Modifiers(), c.modifiers) << c.name;
    }
}

TEST(WaylandKeyboardMap, ModifierKeysHaveNoTextAndSetTheirSide) {
    Compositor compositor;
    std::string why;
    auto map = KeyboardMap::FromText(compositor.text, &why);
    ASSERT_TRUE(map) << why;
    const struct {
        uint32_t key;
        uint32 sided;
    } keys[] = {{kLeftShift, B_LEFT_SHIFT_KEY},
                {kRightCtrl, B_RIGHT_CONTROL_KEY},
                {kLeftAlt, B_LEFT_COMMAND_KEY},
                {kLeftMeta, B_LEFT_OPTION_KEY}};
    for (const auto& k : keys) {
        EXPECT_EQ(map->Key(k.key, true), "");
        EXPECT_EQ(map->Modifiers() & k.sided, k.sided) << k.key;
        EXPECT_EQ(map->Key(k.key, false), "");
        EXPECT_EQ(map->Modifiers() & k.sided, 0u) << k.key;
    }
}

TEST(WaylandKeyboardMap, AnotherLayoutAndKeyCodes) {
    Compositor compositor("de");
    ASSERT_NE(compositor.keymap, nullptr);
    std::string why;
    auto map = KeyboardMap::FromText(compositor.text, &why);
    ASSERT_TRUE(map) << why;
    // The German layout's Y and Z change places; AltGr e is the euro sign.
    EXPECT_EQ(map->Key(21, true), "z");
    map->SetModifiers(0, 0, 0, 0);
    const uint32_t altGr = compositor.Mask("Mod5");
    map->SetModifiers(altGr, 0, 0, 0);
    EXPECT_EQ(map->Key(kE, true), "\u20ac");
    EXPECT_EQ(KeyboardMap::KitKeyCode(kA), 38);
}

TEST(WaylandKeyboardMap, ABrokenKeymapIsRefusedWithALine) {
    std::string why;
    EXPECT_FALSE(KeyboardMap::FromText("xkb_keymap { this is not a keymap", &why));
    EXPECT_FALSE(why.empty());
    why.clear();
    EXPECT_FALSE(KeyboardMap::FromText(std::string_view(), &why));
    EXPECT_FALSE(why.empty());
}

}  // namespace
}  // namespace kit::wayland
