// The tests of this folder run on a headless display at 2x: a 1280 by 1024 screen of 2560 by
// 2048 device pixels. It is installed before anything opens a display.
#pragma once

#include "kit/display/headless/headless_display.h"

namespace scale_testing {

constexpr int32 kScale = 2;

inline kit::HeadlessDisplay& install_scaled_display() {
    kit::HeadlessOptions options;
    options.scale = kit::DeviceScale{kScale, float(kScale)};
    return kit::Display::InstallHeadless(options);
}

}  // namespace scale_testing
