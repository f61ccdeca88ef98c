// The wl_shm pixel formats the screen read converts, the row conversion from each into the kit's
// B_RGB32 words (memory order blue, green, red, alpha; alpha 255), and which row of a captured
// buffer holds a row of the screen. Pure arithmetic, tested without a compositor.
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

// The buffer row of a capture that holds device row `deviceY` of the screen, for a capture whose
// top row shows device row `originY` and which holds `height` rows, stored bottom row first where
// the compositor says `yInvert`; -1 for a row the capture does not hold.
constexpr int32_t captured_row(int32_t deviceY, int32_t originY, int32_t height, bool yInvert) {
    const int32_t row = deviceY - originY;
    if (row < 0 || row >= height) return -1;
    return yInvert ? height - 1 - row : row;
}

// `count` pixels of `layout` at `source` into kit pixels at `target`.
void shm_row_to_kit(const ShmPixelLayout& layout, const uint8_t* source, uint32_t* target,
                    int count);

}  // namespace kit::wayland
