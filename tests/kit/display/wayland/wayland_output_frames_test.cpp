#include "kit/display/wayland/wayland_output_frames.h"

#include <gtest/gtest.h>

namespace kit::wayland {
namespace {

OutputState output(int32_t lx, int32_t ly, int32_t lw, int32_t lh, int32_t modeW, int32_t modeH,
                   int32_t scale = 1) {
    OutputState s;
    s.x = lx;
    s.y = ly;
    s.logicalX = lx;
    s.logicalY = ly;
    s.logicalWidth = lw;
    s.logicalHeight = lh;
    s.modeWidth = modeW;
    s.modeHeight = modeH;
    s.scale = scale;
    return s;
}

TEST(WaylandOutputFrames, TheOutputShowingTheOriginStandsFirst) {
    // sway lays a second output out right of the first; a user may put it left, at negative x.
    const OutputState right = output(1280, 0, 800, 600, 800, 600);
    const OutputState main = output(0, 0, 1280, 800, 1280, 800);
    const OutputState left = output(-1024, 100, 1024, 768, 1024, 768);
    const struct {
        const char* what;
        std::vector<OutputState> outputs;
        std::vector<BRect> frames;
    } cases[] = {
        {"one", {main}, {BRect(0, 0, 1279, 799)}},
        {"the second announced first",
         {right, main},
         {BRect(0, 0, 1279, 799), BRect(1280, 0, 2079, 599)}},
        {"three",
         {left, main, right},
         {BRect(0, 0, 1279, 799), BRect(-1024, 100, -1, 867), BRect(1280, 0, 2079, 599)}},
        {"none at the origin: the first in order",
         {right, left},
         {BRect(1280, 0, 2079, 599), BRect(-1024, 100, -1, 867)}},
        {"none", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(output_monitor_frames(c.outputs), c.frames);
    }
}

TEST(WaylandOutputFrames, WithoutXdgOutputTheModeOverTheScaleIsTheSize) {
    OutputState s;
    s.x = 1280;
    s.modeWidth = 2560;
    s.modeHeight = 1600;
    s.scale = 2;
    EXPECT_EQ(output_logical_frame(s), BRect(1280, 0, 2559, 799));
    s.transform = 1;  // a quarter turn: portrait
    EXPECT_EQ(output_logical_frame(s), BRect(1280, 0, 2079, 1279));
    EXPECT_FALSE(output_logical_frame(OutputState()).IsValid()) << "no mode said yet";
    EXPECT_TRUE(output_monitor_frames({OutputState()}).empty());
}

TEST(WaylandOutputFrames, TheScaleIsTheModeOverTheLogicalSize) {
    const struct {
        const char* what;
        OutputState output;
        double factor;
        int32 pixels;
    } cases[] = {
        {"1x", output(0, 0, 1280, 800, 1280, 800), 1.0, 1},
        {"2x", output(0, 0, 640, 400, 1280, 800, 2), 2.0, 2},
        // sway at `scale 1.5`: 853 logical pixels, wl_output.scale says 2.
        {"1.5", output(0, 0, 853, 533, 1280, 800, 2), 1.5, 2},
        {"1.25", output(0, 0, 1536, 864, 1920, 1080, 2), 1.25, 1},
        {"turned a quarter at 2x",
         [] {
             OutputState s = output(0, 0, 400, 640, 1280, 800, 2);
             s.transform = 3;
             return s;
         }(),
         2.0, 2},
        {"no xdg_output: the integer scale",
         [] {
             OutputState s;
             s.modeWidth = 2560;
             s.modeHeight = 1600;
             s.scale = 2;
             return s;
         }(),
         2.0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_DOUBLE_EQ(output_scale_factor(c.output), c.factor);
        const DeviceScale scale = desktop_scale({c.output});
        EXPECT_EQ(scale.pixels, c.pixels);
        EXPECT_FLOAT_EQ(scale.text, float(c.factor));
    }
    // The desktop's scale is that of the output standing first.
    EXPECT_EQ(
        desktop_scale({output(1280, 0, 640, 400, 1280, 800, 2), output(0, 0, 1280, 800, 1280, 800)})
            .pixels,
        1);
    EXPECT_TRUE(desktop_scale({}).IsIdentity());
}

}  // namespace
}  // namespace kit::wayland
