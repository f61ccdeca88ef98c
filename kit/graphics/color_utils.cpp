// Tints and the interface's standard colours.
#include "kit/graphics/color_utils.h"

#include <algorithm>
#include <cmath>

namespace {

// Computes tinted colours and looks up fixed interface colours, with no state between calls.
// tint_color first makes the tint a number within [0, 2], then sends each colour channel
// separately through tint_channel, which relies on that range. ui_color is independent of both: a
// plain table whose results can be passed to tint_color for shades.
uint8 tint_channel(uint8 c, float tint) {
    // With c = 216, tint 0.59 gives 216 + 39 * 0.41 = 231.99, rounded to 232; tint 1.147 gives 216
    // * 0.853 = 184.25, rounded to 184.
    float v = tint < 1.0f ? c + (255 - c) * (1.0f - tint) : c * (2.0f - tint);
    return uint8(std::clamp(std::floor(v + 0.5f), 0.0f, 255.0f));
}

}  // namespace

rgb_color tint_color(rgb_color color, float tint) {
    // Only NaN differs from itself. It must be caught before the clamp, which would let it through
    // to an undefined conversion to uint8.
    if (!(tint == tint)) return color;
    tint = std::clamp(tint, 0.0f, 2.0f);
    return {tint_channel(color.red, tint), tint_channel(color.green, tint),
            tint_channel(color.blue, tint), color.alpha};
}

rgb_color ui_color(color_which which) {
    switch (which) {
        case B_PANEL_BACKGROUND_COLOR:
            return {216, 216, 216, 255};
        case B_PANEL_TEXT_COLOR:
            return {0, 0, 0, 255};
        case B_DOCUMENT_BACKGROUND_COLOR:
            return {255, 255, 255, 255};
        case B_DOCUMENT_TEXT_COLOR:
            return {0, 0, 0, 255};
        case B_CONTROL_BACKGROUND_COLOR:
            return {245, 245, 245, 255};
        case B_CONTROL_TEXT_COLOR:
            return {0, 0, 0, 255};
        case B_CONTROL_BORDER_COLOR:
            return {0, 0, 0, 255};
        case B_CONTROL_HIGHLIGHT_COLOR:
            return {102, 152, 203, 255};
        case B_CONTROL_MARK_COLOR:
            return {99, 151, 99, 255};
        // B_KEYBOARD_NAVIGATION_COLOR has this same value, so it is answered here; a case of its
        // own would be a duplicate and not compile.
        case B_NAVIGATION_BASE_COLOR:
            return {0, 0, 229, 255};
        case B_NAVIGATION_PULSE_COLOR:
            return {0, 0, 0, 255};
        case B_SHINE_COLOR:
            return {255, 255, 255, 255};
        case B_SHADOW_COLOR:
            return {0, 0, 0, 255};
        // Equal to the panel background, but a separate literal: changing one leaves the other.
        case B_MENU_BACKGROUND_COLOR:
            return {216, 216, 216, 255};
        case B_MENU_SELECTED_BACKGROUND_COLOR:
            return {115, 120, 184, 255};
        case B_MENU_ITEM_TEXT_COLOR:
            return {0, 0, 0, 255};
        case B_MENU_SELECTED_ITEM_TEXT_COLOR:
            return {255, 255, 255, 255};
        case B_MENU_SELECTED_BORDER_COLOR:
            return {0, 0, 0, 255};
        case B_TOOLTIP_BACKGROUND_COLOR:
            return {255, 255, 208, 255};
        case B_TOOLTIP_TEXT_COLOR:
            return {0, 0, 0, 255};
        case B_WINDOW_TAB_COLOR:
            return {255, 203, 0, 255};
        case B_WINDOW_TEXT_COLOR:
            return {0, 0, 0, 255};
        case B_WINDOW_INACTIVE_TAB_COLOR:
            return {232, 232, 232, 255};
        case B_WINDOW_INACTIVE_TEXT_COLOR:
            return {80, 80, 80, 255};
        case B_SUCCESS_COLOR:
            return {0, 255, 0, 255};
        case B_FAILURE_COLOR:
            return {255, 0, 0, 255};
        case B_DESKTOP_COLOR:
            return {51, 102, 152, 255};
    }
    // Reached by a number cast to color_which that has no case, such as 0.
    return {0, 0, 0, 255};
}
