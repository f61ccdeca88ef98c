#include "kit/display/wayland/wayland_pixel_format.h"

#include <wayland-client.h>

namespace kit::wayland {

namespace {

// The channels at their bits, red first: [bytes, red shift and bits, green, blue].
constexpr ShmPixelLayout layout(int bytes, int r, int rb, int g, int gb, int b, int bb) {
    return {bytes, r, rb, g, gb, b, bb};
}

uint32_t channel(uint32_t word, int shift, int bits) {
    const uint32_t max = (1u << bits) - 1;
    const uint32_t value = (word >> shift) & max;
    return bits == 8 ? value : (value * 255 + max / 2) / max;
}

}  // namespace

std::optional<ShmPixelLayout> shm_pixel_layout(uint32_t format) {
    switch (format) {
        case WL_SHM_FORMAT_ARGB8888:
        case WL_SHM_FORMAT_XRGB8888:
            return layout(4, 16, 8, 8, 8, 0, 8);
        case WL_SHM_FORMAT_ABGR8888:
        case WL_SHM_FORMAT_XBGR8888:
            return layout(4, 0, 8, 8, 8, 16, 8);
        case WL_SHM_FORMAT_RGBA8888:
        case WL_SHM_FORMAT_RGBX8888:
            return layout(4, 24, 8, 16, 8, 8, 8);
        case WL_SHM_FORMAT_BGRA8888:
        case WL_SHM_FORMAT_BGRX8888:
            return layout(4, 8, 8, 16, 8, 24, 8);
        case WL_SHM_FORMAT_ARGB2101010:
        case WL_SHM_FORMAT_XRGB2101010:
            return layout(4, 20, 10, 10, 10, 0, 10);
        case WL_SHM_FORMAT_ABGR2101010:
        case WL_SHM_FORMAT_XBGR2101010:
            return layout(4, 0, 10, 10, 10, 20, 10);
        case WL_SHM_FORMAT_RGB888:
            return layout(3, 16, 8, 8, 8, 0, 8);
        case WL_SHM_FORMAT_BGR888:
            return layout(3, 0, 8, 8, 8, 16, 8);
        case WL_SHM_FORMAT_RGB565:
            return layout(2, 11, 5, 5, 6, 0, 5);
        case WL_SHM_FORMAT_BGR565:
            return layout(2, 0, 5, 5, 6, 11, 5);
        default:
            return std::nullopt;
    }
}

void shm_row_to_kit(const ShmPixelLayout& layout, const uint8_t* source, uint32_t* target,
                    int count) {
    if (layout.IsKitOrder()) {
        for (int i = 0; i < count; ++i) {
            const uint8_t* p = source + size_t(i) * 4;
            target[i] = 0xff000000u | uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
        }
        return;
    }
    for (int i = 0; i < count; ++i) {
        const uint8_t* p = source + size_t(i) * size_t(layout.bytesPerPixel);
        uint32_t word = 0;
        for (int byte = 0; byte < layout.bytesPerPixel; ++byte)
            word |= uint32_t(p[byte]) << (8 * byte);
        target[i] = 0xff000000u | channel(word, layout.redShift, layout.redBits) << 16 |
                    channel(word, layout.greenShift, layout.greenBits) << 8 |
                    channel(word, layout.blueShift, layout.blueBits);
    }
}

}  // namespace kit::wayland
