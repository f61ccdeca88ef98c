// The monitors and the scale of a Wayland desktop, computed from what its outputs say about
// themselves. Pure: the outputs tracker (wayland_outputs.h) hands in the states it gathered from
// wl_output and xdg_output, a table test hands in stand-ins.
//
// A compositor lays its outputs out in one logical space (the compositor's global coordinates);
// xdg_output gives each output's logical frame there, wl_output its mode in device pixels and an
// integer scale (the fractional one, 1.5, is the mode over the logical size). The kit's screen
// coordinates are those logical coordinates. Wayland knows no primary output: the one that shows
// the logical origin (0, 0) stands first, as the top-left monitor of an X screen usually is the
// primary one, then the rest in the order the compositor announced them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kit/graphics/device_scale.h"
#include "kit/support/rect.h"

namespace kit::wayland {

// What one output has said about itself so far.
struct OutputState {
    std::string name;  // "HEADLESS-1", from wl_output 4 or xdg_output 2
    // wl_output.geometry: the position in the compositor's space, the transform.
    int32_t x = 0, y = 0;
    int32_t transform = 0;  // wl_output.transform: odd values turn the output a quarter
    // wl_output.mode (the current one): device pixels.
    int32_t modeWidth = 0, modeHeight = 0;
    int32_t scale = 1;  // wl_output.scale
    // xdg_output: the logical frame; width 0 until it spoke.
    int32_t logicalX = 0, logicalY = 0, logicalWidth = 0, logicalHeight = 0;
};

// The output's logical frame (kit frame, inclusive edges): xdg_output's where it spoke, otherwise
// the geometry's position and the mode over the integer scale. Invalid for an output that has not
// said its size.
BRect output_logical_frame(const OutputState& output);

// The frames of the outputs that said their size, the one showing (0, 0) first, the rest in
// their order. Empty when none did.
std::vector<BRect> output_monitor_frames(const std::vector<OutputState>& outputs);

// How many device pixels one logical pixel of the output is: the mode over the logical size
// where both are known (1.5 for 1280 device pixels shown as 853 logical ones), the integer
// scale otherwise.
double output_scale_factor(const OutputState& output);

// The desktop's scale (device_scale.h): that of the output standing first in
// output_monitor_frames; 1x without outputs.
DeviceScale desktop_scale(const std::vector<OutputState>& outputs);

}  // namespace kit::wayland
