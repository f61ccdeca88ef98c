#include "kit/display/wayland/wayland_output_frames.h"

#include <cmath>

namespace kit::wayland {

namespace {

bool turned(const OutputState& output) { return (output.transform & 1) != 0; }

// The index of the output that stands first: the one showing (0, 0), else the first with a size.
int first_output(const std::vector<OutputState>& outputs) {
    int first = -1;
    for (size_t i = 0; i < outputs.size(); ++i) {
        const BRect frame = output_logical_frame(outputs[i]);
        if (!frame.IsValid()) continue;
        if (frame.Contains(BPoint(0, 0))) return int(i);
        if (first < 0) first = int(i);
    }
    return first;
}

}  // namespace

BRect output_logical_frame(const OutputState& output) {
    if (output.logicalWidth > 0 && output.logicalHeight > 0)
        return BRect(float(output.logicalX), float(output.logicalY),
                     float(output.logicalX + output.logicalWidth - 1),
                     float(output.logicalY + output.logicalHeight - 1));
    const int32_t scale = output.scale > 0 ? output.scale : 1;
    int32_t width = (turned(output) ? output.modeHeight : output.modeWidth) / scale;
    int32_t height = (turned(output) ? output.modeWidth : output.modeHeight) / scale;
    if (width <= 0 || height <= 0) return BRect(0, 0, -1, -1);
    return BRect(float(output.x), float(output.y), float(output.x + width - 1),
                 float(output.y + height - 1));
}

std::vector<BRect> output_monitor_frames(const std::vector<OutputState>& outputs) {
    std::vector<BRect> frames;
    const int first = first_output(outputs);
    if (first < 0) return frames;
    frames.push_back(output_logical_frame(outputs[size_t(first)]));
    for (size_t i = 0; i < outputs.size(); ++i) {
        if (int(i) == first) continue;
        const BRect frame = output_logical_frame(outputs[i]);
        if (frame.IsValid()) frames.push_back(frame);
    }
    return frames;
}

double output_scale_factor(const OutputState& output) {
    const int32_t deviceWidth = turned(output) ? output.modeHeight : output.modeWidth;
    if (output.logicalWidth > 0 && deviceWidth > 0) {
        const double ratio = double(deviceWidth) / double(output.logicalWidth);
        // Logical sizes are rounded, so 1280 / 853 is 1.5006: the nearest 120th, the step of the
        // fractional-scale protocol, is the factor.
        return std::round(ratio * 120.0) / 120.0;
    }
    return output.scale > 0 ? double(output.scale) : 1.0;
}

DeviceScale desktop_scale(const std::vector<OutputState>& outputs) {
    const int first = first_output(outputs);
    if (first < 0) return DeviceScale();
    return DeviceScale::OfFactor(output_scale_factor(outputs[size_t(first)]));
}

}  // namespace kit::wayland
