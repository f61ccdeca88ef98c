// A desktop to take the README's pictures on: an evening landscape as the root window's
// background, as a desktop's wallpaper setter puts it there.
#pragma once

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/e2e/harness/x_probe.h"

namespace e2e {

inline uint32_t mix(uint32_t a, uint32_t b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    auto channel = [&](int shift) {
        const double va = (a >> shift) & 0xff, vb = (b >> shift) & 0xff;
        return uint32_t(std::lround(va + (vb - va) * t)) << shift;
    };
    return channel(16) | channel(8) | channel(0);
}

constexpr double kHorizon = 0.64;

// Above the horizon (fy < kHorizon): a sky fading from deep blue to amber with a low sun, and
// two ranges of hills.
inline uint32_t landscape_pixel(double fx, double fy, double aspect) {
    const double far =
        kHorizon - 0.10 - 0.05 * std::sin(fx * 7.0 + 1.3) - 0.03 * std::sin(fx * 17.0);
    const double near =
        kHorizon - 0.03 - 0.06 * std::sin(fx * 4.0 + 4.0) - 0.02 * std::sin(fx * 23.0 + 2.0);
    if (fy > near) return mix(0x1d3b2f, 0x12261f, (fy - near) / (kHorizon - near));
    if (fy > far) return mix(0x3d5a6e, 0x2c4658, (fy - far) / (kHorizon - far));
    const uint32_t sky = mix(0x16244a, 0xe89a55, std::pow(std::max(fy, 0.0) / kHorizon, 1.6));
    const double dx = fx - 0.72, dy = (fy - 0.47) * aspect;
    const double sun = std::sqrt(dx * dx + dy * dy);
    if (sun < 0.035) return mix(0xffe9b0, 0xfff6dc, 1 - sun / 0.035);
    return mix(sky, 0xffc27a, 0.55 * std::exp(-sun * 9.0));
}

// An evening landscape above a lake that mirrors it, darker and rippled.
inline uint32_t wallpaper_pixel(int x, int y, int width, int height) {
    const double fx = double(x) / width, fy = double(y) / height, aspect = double(height) / width;
    if (fy < kHorizon) return landscape_pixel(fx, fy, aspect);
    const double ripple = 0.004 * std::sin(y * 0.9 + std::sin(x * 0.05) * 3.0);
    const double mirrored = std::min(kHorizon - (fy - kHorizon) * 1.4 + ripple, kHorizon - 1e-6);
    return mix(landscape_pixel(fx, mirrored, aspect), 0x0b1a2a,
               0.45 + 0.4 * (fy - kHorizon) / (1 - kHorizon));
}

// Sets the root window's background, as a desktop's wallpaper setter does; the connection stays
// open so that the picture stays for the length of the test.
class Wallpaper {
public:
    explicit Wallpaper(const std::string& display) {
        int screenNumber = 0;
        fConnection = xcb_connect(display.c_str(), &screenNumber);
        if (xcb_connection_has_error(fConnection)) return;
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(fConnection)).data;
        const int width = screen->width_in_pixels, height = screen->height_in_pixels;
        const xcb_pixmap_t pixmap = xcb_generate_id(fConnection);
        xcb_create_pixmap(fConnection, screen->root_depth, pixmap, screen->root, uint16_t(width),
                          uint16_t(height));
        const xcb_gcontext_t gc = xcb_generate_id(fConnection);
        xcb_create_gc(fConnection, gc, pixmap, 0, nullptr);
        const int band = 16;
        std::vector<uint32_t> rows(size_t(width) * band);
        for (int top = 0; top < height; top += band) {
            const int count = std::min(band, height - top);
            for (int y = 0; y < count; ++y)
                for (int x = 0; x < width; ++x)
                    rows[size_t(y) * size_t(width) + size_t(x)] =
                        wallpaper_pixel(x, top + y, width, height);
            xcb_put_image(fConnection, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, uint16_t(width),
                          uint16_t(count), 0, int16_t(top), 0, screen->root_depth,
                          uint32_t(size_t(width) * size_t(count) * 4),
                          reinterpret_cast<const uint8_t*>(rows.data()));
        }
        xcb_change_window_attributes(fConnection, screen->root, XCB_CW_BACK_PIXMAP, &pixmap);
        xcb_clear_area(fConnection, 0, screen->root, 0, 0, 0, 0);
        xcb_free_gc(fConnection, gc);
        Sync();
    }
    ~Wallpaper() {
        if (fConnection) xcb_disconnect(fConnection);
    }

private:
    void Sync() {
        free(xcb_get_input_focus_reply(fConnection, xcb_get_input_focus(fConnection), nullptr));
    }

    xcb_connection_t* fConnection = nullptr;
};

}  // namespace e2e
