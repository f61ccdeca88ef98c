// The largest scale at which the program's windows fit their monitors.
#include "kit/display/scale_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kit {

namespace {

std::string scale_text(DeviceScale scale) {
    char text[32];
    std::snprintf(text, sizeof text, "%gx", double(scale.text));
    return text;
}

std::string size_text(BRect monitor) {
    return std::to_string(monitor.IntegerWidth() + 1) + "x" +
           std::to_string(monitor.IntegerHeight() + 1);
}

// The first monitor that `room` does not fit at `scale`; null when it fits them all.
const BRect* too_small(WindowRoom room, DeviceScale scale, const std::vector<BRect>& monitors) {
    for (const BRect& monitor : monitors)
        if (monitor.IsValid() && !room_fits(room, scale, monitor)) return &monitor;
    return nullptr;
}

}  // namespace

bool room_fits(WindowRoom room, DeviceScale scale, BRect monitor) {
    const double factor = std::max(double(scale.pixels), double(scale.text));
    return std::ceil(room.width * factor) <= double(monitor.IntegerWidth()) + 1 &&
           std::ceil(room.height * factor) <= double(monitor.IntegerHeight()) + 1;
}

DeviceScale fitting_scale(DeviceScale asked, WindowRoom room, const std::vector<BRect>& monitors) {
    if (!too_small(room, asked, monitors)) return asked;
    for (int32 pixels = asked.pixels; pixels > 1; pixels--) {
        const DeviceScale whole{pixels, std::min(asked.text, float(pixels))};
        if (!too_small(room, whole, monitors)) return whole;
    }
    return DeviceScale();
}

ScaleChoice choose_scale(const ScaleSetting& setting, WindowRoom room,
                         const std::vector<BRect>& monitors) {
    ScaleChoice choice;
    if (!setting.readable) {
        choice.notice = setting.setting + " is not a scale; drawing at 1x";
        return choice;
    }
    choice.scale = fitting_scale(setting.scale, room, monitors);
    const BRect* monitor = too_small(room, setting.scale, monitors);
    if (monitor && choice.scale != setting.scale)
        choice.notice = setting.setting + " is too large for the " + size_text(*monitor) +
                        " monitor; drawing at " + scale_text(choice.scale);
    else if (setting.capped)
        choice.notice = setting.setting + " is beyond " + std::to_string(DeviceScale::kMaxPixels) +
                        "x; drawing at " + scale_text(choice.scale);
    return choice;
}

}  // namespace kit
