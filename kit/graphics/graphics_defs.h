// Drawing modes, patterns, colour spaces and alpha rules: the vocabulary shared by bitmaps,
// views and the rasterizer.
#pragma once

#include "kit/support/support_defs.h"

// How a drawn colour (or a source bitmap pixel) combines with the pixel already there.
// The exact per-pixel rules are written down in docs/drawing.md and in painter.h.
enum drawing_mode : int32 {
    B_OP_COPY = 0,      // the colour replaces the pixel
    B_OP_OVER = 1,      // like copy, but transparent source pixels leave the pixel alone
    B_OP_ERASE = 2,     // the low colour replaces the pixel where the source is opaque
    B_OP_INVERT = 3,    // the pixel becomes 255 - pixel per channel; the colour plays no part
    B_OP_ADD = 4,       // per channel sum, saturated at 255
    B_OP_SUBTRACT = 5,  // per channel difference (pixel - colour), saturated at 0
    B_OP_BLEND = 6,     // per channel average (colour + pixel) / 2, rounded down
    B_OP_MIN = 7,       // per channel minimum
    B_OP_MAX = 8,       // per channel maximum
    B_OP_SELECT = 9,    // pixels equal to the high colour become the low colour
    B_OP_ALPHA = 10,    // source over by the source's alpha
};

// Where B_OP_ALPHA takes its alpha from.
enum source_alpha : int32 {
    B_PIXEL_ALPHA = 0,     // each source pixel's own alpha (the high colour's for solid drawing)
    B_CONSTANT_ALPHA = 1,  // always the high colour's alpha
};

// What B_OP_ALPHA does with the destination's alpha channel (B_RGBA32 targets only).
enum alpha_function : int32 {
    B_ALPHA_OVERLAY = 0,    // destination alpha is kept
    B_ALPHA_COMPOSITE = 1,  // destination alpha becomes a + dstA * (255 - a) / 255
};

// An 8x8 one-bit pattern: a set bit draws the high colour, a clear bit the low colour.
// Row y of the pattern is data[y & 7]; bit (7 - (x & 7)) of it is column x, in target pixels.
struct pattern {
    uint8 data[8];

    constexpr bool operator==(const pattern& o) const {
        for (int i = 0; i < 8; i++) {
            if (data[i] != o.data[i]) return false;
        }
        return true;
    }
    constexpr bool operator!=(const pattern& o) const { return !(*this == o); }
};

constexpr pattern B_SOLID_HIGH = {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}};
constexpr pattern B_SOLID_LOW = {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}};
constexpr pattern B_MIXED_COLORS = {{0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55}};

// Pixel layouts. Only the 32-bit little-endian spaces (B_RGB32, B_RGBA32) are drawn into and
// drawn from by the rasterizer; the others can be allocated and filled by hand.
enum color_space : uint32 {
    B_NO_COLOR_SPACE = 0x0000,
    B_GRAY1 = 0x0001,       // one bit a pixel, rows padded to whole bytes
    B_GRAY8 = 0x0002,       // one byte a pixel
    B_CMAP8 = 0x0004,       // one byte a pixel, an index into the system palette
    B_RGB15 = 0x0010,       // two bytes a pixel, x1r5g5b5
    B_RGB16 = 0x0005,       // two bytes a pixel, r5g6b5
    B_RGB24 = 0x0003,       // three bytes a pixel, memory order blue, green, red
    B_RGB32 = 0x0008,       // four bytes a pixel, memory order blue, green, red, (alpha unused)
    B_RGBA32 = 0x2008,      // four bytes a pixel, memory order blue, green, red, alpha
    B_RGB32_BIG = 0x1008,   // four bytes a pixel, memory order (alpha unused), red, green, blue
    B_RGBA32_BIG = 0x3008,  // four bytes a pixel, memory order alpha, red, green, blue
};

namespace kit {

// Bytes a pixel of `space` takes; 0 for B_GRAY1 and unknown spaces.
constexpr int32 bytes_per_pixel(color_space space) {
    switch (space) {
        case B_GRAY8:
        case B_CMAP8:
            return 1;
        case B_RGB15:
        case B_RGB16:
            return 2;
        case B_RGB24:
            return 3;
        case B_RGB32:
        case B_RGBA32:
        case B_RGB32_BIG:
        case B_RGBA32_BIG:
            return 4;
        default:
            return 0;
    }
}

}  // namespace kit

// Let the bitmap choose its row length.
constexpr int32 B_ANY_BYTES_PER_ROW = -1;
