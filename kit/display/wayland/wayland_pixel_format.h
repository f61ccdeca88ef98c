// The wl_shm pixel formats the screen read converts, and the row conversion from each into the
// kit's B_RGB32 words (memory order blue, green, red, alpha; alpha 255). Pure arithmetic, tested
// without a compositor.
//
// wl_shm names formats by DRM fourcc (ARGB8888 and XRGB8888 by 0 and 1): each is a little-endian
// word of 16, 24 or 32 bits whose channels lie at fixed bits. The read offers the compositor's
// own format for every capture, so every one of these may come.
#pragma once

#include <cstdint>
#include <optional>

namespace kit::wayland {

struct ShmPixelLayout {
    int bytesPerPixel = 4;
    // Each channel's lowest bit in the pixel's word and its width in bits.
    int redShift = 16, redBits = 8;
    int greenShift = 8, greenBits = 8;
    int blueShift = 0, blueBits = 8;

    // Rows of this layout are B_RGB32 rows byte for byte, apart from the alpha byte.
    bool IsKitOrder() const {
        return bytesPerPixel == 4 && redShift == 16 && greenShift == 8 && blueShift == 0 &&
               redBits == 8 && greenBits == 8 && blueBits == 8;
    }
};

// The layout of wl_shm format `format`; none for a format the kit does not convert (a YUV one).
std::optional<ShmPixelLayout> shm_pixel_layout(uint32_t format);

// `count` pixels of `layout` at `source` into kit pixels at `target`.
void shm_row_to_kit(const ShmPixelLayout& layout, const uint8_t* source, uint32_t* target,
                    int count);

}  // namespace kit::wayland
