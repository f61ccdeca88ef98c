// The separator: its preferred size, its colour, and the engraved line's exact pixels.
#include <gtest/gtest.h>

#include "kit/graphics/color_utils.h"
#include "layout/y_spacer.h"
#include "tests/layout/layout_fixtures.h"

using layout_testing::LayoutWindowTest;

namespace {

TEST(SeparatorPreferredSize, IsTheLineAcrossAndNothingAlong) {
    struct Case {
        int32 orientation;
        float offset;
        BPoint expected;
    } cases[] = {
        {0, 0, {0, 2}},
        {0, 2.5f, {0, 7}},
        {1, 3, {8, 0}},
        {-4, 0, {2, 0}},  // any orientation but 0 is vertical
    };
    for (const Case& c : cases) {
        YSeparator separator(BRect(0, 0, 100, 100), "sep", c.orientation, c.offset, 0);
        // Start at -1 because 0 is an expected result: an output left unwritten then fails the
        // comparison.
        float width = -1, height = -1;
        separator.GetPreferredSize(&width, &height);
        EXPECT_EQ(BPoint(width, height), c.expected) << c.orientation << " / " << c.offset;
        EXPECT_EQ(separator.Flags(), uint32(B_WILL_DRAW));
    }
}

class SeparatorDrawing : public LayoutWindowTest {};

TEST_F(SeparatorDrawing, DrawsADarkThenALightTintOfItsParentsColour) {
    const rgb_color c = make_color(200, 100, 50);
    const rgb_color dark = tint_color(c, B_DARKEN_2_TINT);
    const rgb_color light = tint_color(c, B_LIGHTEN_2_TINT);
    // If a tint equalled the parent's colour, the probes could not tell the line from its
    // background.
    ASSERT_NE(dark, c);
    ASSERT_NE(light, c);

    BWindow* window = NewWindow(BRect(100, 100, 139, 119), "separators");
    auto* parent = new BView(window->Bounds(), "parent", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
    parent->SetViewColor(c);
    // Horizontal, offset 0, three rows high, in rows 0..2; vertical, offset 3, in columns 30..39.
    parent->AddChild(new YSeparator(BRect(0, 0, 20, 2), "horizontal", 0, 0, B_FOLLOW_NONE));
    parent->AddChild(new YSeparator(BRect(30, 0, 39, 10), "vertical", 1, 3, B_FOLLOW_NONE));
    window->AddChild(parent);
    ShowAndWait(window);

    // Positions count from the window's top left, where the parent also starts. Columns 33 and 36
    // bound the vertical line on both sides; (20, 1), (20, 2), (34, 0) and (35, 10) check that the
    // lines reach the ends of their frames.
    struct Probe {
        int32 x, y;
        rgb_color expected;
    } probes[] = {
        {5, 0, c},     {5, 1, dark},   {5, 2, light}, {20, 1, dark}, {20, 2, light},  {33, 5, c},
        {34, 5, dark}, {35, 5, light}, {36, 5, c},    {34, 0, dark}, {35, 10, light},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(PixelOf("separators", p.x, p.y), p.expected) << p.x << "," << p.y;
    Quit(window);
}

TEST_F(SeparatorDrawing, WithoutAParentTakesThePanelColour) {
    BWindow* window = NewWindow(BRect(100, 100, 139, 119), "lone");
    auto* separator = new YSeparator(window->Bounds(), "lone", 0, 0, B_FOLLOW_ALL_SIDES);
    // The lock is held from AddChild until the colour is read, so the colour must come from
    // attaching the view, not from a later draw.
    window->Lock();
    window->AddChild(separator);
    EXPECT_EQ(separator->ViewColor(), ui_color(B_PANEL_BACKGROUND_COLOR));
    window->Unlock();
    Quit(window);
}

}  // namespace
