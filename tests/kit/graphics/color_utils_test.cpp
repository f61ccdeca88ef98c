/*
 * Checks tint_color against a table of tints and base colours, then ui_color's panel background
 * against the grey that most rows start from. Tints below the neutral one lighten and those above
 * it darken.
 */
#include "kit/graphics/color_utils.h"

#include <gtest/gtest.h>

namespace {

TEST(ColorUtils, TintsMoveTowardsWhiteOrBlackAndKeepAlpha) {
    const rgb_color panel = {216, 216, 216, 255};
    struct Case {
        float tint;
        rgb_color color;
        rgb_color expected;
    };
    // Darkening scales each colour channel by 2 minus the tint: at 1.07, 189 * 0.93 = 175.8, which
    // rounds to 176. An alpha of 7 comes back as 7.
    const Case cases[] = {
        {B_NO_TINT, panel, panel},
        {B_LIGHTEN_MAX_TINT, panel, {255, 255, 255, 255}},
        {B_DARKEN_MAX_TINT, panel, {0, 0, 0, 255}},
        {B_DARKEN_2_TINT, panel, {152, 152, 152, 255}},   // 216 * 0.705 = 152.3
        {B_LIGHTEN_2_TINT, panel, {240, 240, 240, 255}},  // 216 + 39 * 0.615 = 240.0
        {B_LIGHTEN_1_TINT, {0, 100, 255, 7}, {105, 164, 255, 7}},
        {1.07f, {189, 186, 189, 255}, {176, 173, 176, 255}},
        {-3.0f, panel, {255, 255, 255, 255}},  // clamped to the lightest
        {9.0f, panel, {0, 0, 0, 255}},         // clamped to the darkest
    };
    for (const Case& c : cases) {
        rgb_color got = tint_color(c.color, c.tint);
        EXPECT_EQ(got, c.expected)
            << "tint " << c.tint << " gave " << int(got.red) << "," << int(got.green) << ","
            << int(got.blue) << "," << int(got.alpha);
    }
    EXPECT_EQ(ui_color(B_PANEL_BACKGROUND_COLOR), panel);
}

}  // namespace
