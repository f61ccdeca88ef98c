// What the headless display knows of one window: the state behind a HeadlessDisplay::Window,
// kept in the display's table and guarded by the display's lock.
#pragma once

#include <memory>
#include <vector>

#include "kit/display/headless/headless_display.h"

namespace kit {

struct HeadlessDisplay::WindowState {
    BString title;
    window_look look = B_TITLED_WINDOW_LOOK;
    window_feel feel = B_NORMAL_WINDOW_FEEL;
    uint32 flags = 0;
    NativeWindowKind kind = NativeWindowKind::kNormal;
    std::shared_ptr<WindowEventPort> port;

    BRect frame;  // whole numbers, screen coordinates
    float minWidth = 0, maxWidth = 32767, minHeight = 0, maxHeight = 32767;
    bool shown = false;
    bool minimized = false;
    bool docked = false;
    bool redock = false;
    bool wantsPointer = false;
    uint64 stackStamp = 0;

    // The presented pixels, as large as the frame in device pixels (B_RGB32 words, row after
    // row).
    std::vector<uint32> pixels;
    int32 pixelWidth = 0;
    int32 pixelHeight = 0;

    // The stacking layer: normal, modal, floating, docked, pop-up.
    int32 Layer() const {
        if (kind == NativeWindowKind::kPopup) return 4;
        if (docked) return 3;
        switch (feel) {
            case B_FLOATING_ALL_WINDOW_FEEL:
            case B_FLOATING_APP_WINDOW_FEEL:
            case B_FLOATING_SUBSET_WINDOW_FEEL:
                return 2;
            case B_MODAL_APP_WINDOW_FEEL:
            case B_MODAL_ALL_WINDOW_FEEL:
            case B_MODAL_SUBSET_WINDOW_FEEL:
                return 1;
            default:
                return 0;
        }
    }
    // `scale`: the display's device pixels a logical pixel.
    void ResizePixels(int32 scale);
};

}  // namespace kit
