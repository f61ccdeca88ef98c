// How a visual lays its pixels out in an image, and the row conversions between that layout and
// the kit's B_RGB32 words (memory order blue, green, red, alpha). Pure arithmetic: the screen
// read and the presenting of back buffers use it, and it is tested without a server.
#pragma once

#include <cstdint>

namespace kit::x11 {

struct PixelFormat {
    int bitsPerPixel = 32;   // 16, 24 or 32 bits a pixel in an image of this visual
    bool bigEndian = false;  // the server's image byte order is most significant byte first
    int scanlinePad = 32;    // rows are padded to this many bits
    uint32_t redMask = 0xff0000;
    uint32_t greenMask = 0x00ff00;
    uint32_t blueMask = 0x0000ff;
    uint32_t alphaMask = 0;  // the bits of a 32-bit visual that no colour uses (ARGB visuals)

    // Rows of this format are B_RGB32 rows byte for byte (apart from the alpha byte).
    bool IsKitOrder() const {
        return bitsPerPixel == 32 && !bigEndian && redMask == 0xff0000 && greenMask == 0xff00 &&
               blueMask == 0xff;
    }
    int BytesPerPixel() const { return bitsPerPixel / 8; }
    // Bytes a row of `width` pixels takes, padding included.
    uint32_t BytesPerRow(int width) const {
        uint32_t bits = uint32_t(width) * uint32_t(bitsPerPixel);
        uint32_t pad = uint32_t(scanlinePad);
        return (bits + pad - 1) / pad * pad / 8;
    }
};

// `count` server pixels at `source` into kit pixels (alpha 255) at `target`.
void to_kit_row(const PixelFormat& format, const uint8_t* source, uint32_t* target, int count);
// `count` kit pixels into server pixels; every alpha bit of the format is set (opaque).
void from_kit_row(const PixelFormat& format, const uint32_t* source, uint8_t* target, int count);
// One kit pixel as the server's pixel value (for a GC's foreground), opaque like from_kit_row.
uint32_t pixel_value(const PixelFormat& format, uint32_t kitPixel);

}  // namespace kit::x11
