// Colour helpers: tinting a colour lighter or darker, and the interface's standard colours.
#pragma once

#include "kit/support/rgb_color.h"

// Tints for tint_color: below 1 lightens towards white (0 is white), above 1 darkens towards
// black (2 is black), 1 leaves the colour.
constexpr float B_LIGHTEN_MAX_TINT = 0.0f;
constexpr float B_LIGHTEN_2_TINT = 0.385f;
constexpr float B_LIGHTEN_1_TINT = 0.590f;
constexpr float B_NO_TINT = 1.0f;
constexpr float B_DARKEN_1_TINT = 1.147f;
constexpr float B_DARKEN_2_TINT = 1.295f;
constexpr float B_DARKEN_3_TINT = 1.407f;
constexpr float B_DARKEN_4_TINT = 1.555f;
constexpr float B_DARKEN_MAX_TINT = 2.0f;
constexpr float B_HIGHLIGHT_BACKGROUND_TINT = B_DARKEN_2_TINT;
constexpr float B_DISABLED_LABEL_TINT = B_DARKEN_3_TINT;
constexpr float B_DISABLED_MARK_TINT = B_LIGHTEN_2_TINT;

// Each of red, green and blue moves by the tint, rounded to the nearest integer:
//   tint < 1:  c + (255 - c) * (1 - tint)      (tint 0 gives 255)
//   tint >= 1: c * (2 - tint)                  (tint 2 gives 0)
// Tints outside [0, 2] are clamped into it. Alpha is kept.
rgb_color tint_color(rgb_color color, float tint);

enum color_which : int32 {
    B_PANEL_BACKGROUND_COLOR = 1,
    B_PANEL_TEXT_COLOR,
    B_DOCUMENT_BACKGROUND_COLOR,
    B_DOCUMENT_TEXT_COLOR,
    B_CONTROL_BACKGROUND_COLOR,
    B_CONTROL_TEXT_COLOR,
    B_CONTROL_BORDER_COLOR,
    B_CONTROL_HIGHLIGHT_COLOR,
    B_CONTROL_MARK_COLOR,
    B_NAVIGATION_BASE_COLOR,
    B_NAVIGATION_PULSE_COLOR,
    B_SHINE_COLOR,
    B_SHADOW_COLOR,
    B_MENU_BACKGROUND_COLOR,
    B_MENU_SELECTED_BACKGROUND_COLOR,
    B_MENU_ITEM_TEXT_COLOR,
    B_MENU_SELECTED_ITEM_TEXT_COLOR,
    B_MENU_SELECTED_BORDER_COLOR,
    B_TOOLTIP_BACKGROUND_COLOR,
    B_TOOLTIP_TEXT_COLOR,
    B_WINDOW_TAB_COLOR,
    B_WINDOW_TEXT_COLOR,
    B_WINDOW_INACTIVE_TAB_COLOR,
    B_WINDOW_INACTIVE_TEXT_COLOR,
    B_SUCCESS_COLOR,
    B_FAILURE_COLOR,
    B_DESKTOP_COLOR,
    B_KEYBOARD_NAVIGATION_COLOR = B_NAVIGATION_BASE_COLOR,
};

// The colour of an interface element; opaque. Unknown values give black.
rgb_color ui_color(color_which which);
