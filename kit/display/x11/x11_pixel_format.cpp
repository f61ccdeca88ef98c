/*
 * Converts pixels between the server's layout and kit words by way of each channel's shift and
 * width, worked out from the format's masks. Rows already in kit order take a copying shortcut;
 * others go pixel by pixel through load and to8, or through server_pixel and store.
 */
#include "kit/display/x11/x11_pixel_format.h"

#include <cstring>

namespace kit::x11 {

namespace {

struct Channel {
    int shift = 0;
    int bits = 0;
    uint32_t mask = 0;
};

// Finds the lowest set bit, then counts the unbroken run of ones above it: 0xf800 gives shift 11,
// bits 5. A zero mask returns early with bits 0, as the first loop would find no bit to stop at.
Channel channel_of(uint32_t mask) {
    Channel c;
    c.mask = mask;
    if (!mask) return c;
    while (!((mask >> c.shift) & 1)) ++c.shift;
    while (c.shift + c.bits < 32 && ((mask >> (c.shift + c.bits)) & 1)) ++c.bits;
    return c;
}

// A channel's value scaled to 8 bits.
inline uint32_t to8(uint32_t pixel, const Channel& c) {
    if (!c.bits) return 0;
    uint32_t v = (pixel & c.mask) >> c.shift;
    if (c.bits >= 8) return v >> (c.bits - 8);
    // Repeat the bits so that full scale stays full scale (5 bits 31 -> 255).
    uint32_t out = 0;
    for (int filled = 0; filled < 8; filled += c.bits) out = (out << c.bits) | v;
    // The bits actually gathered, 8 rounded up to a multiple of the width: 5-bit 16 repeats to 528
    // in 10 bits, and dropping the low 2 gives 132.
    int total = ((8 + c.bits - 1) / c.bits) * c.bits;
    return out >> (total - 8);
}

// Narrow channels drop low bits (255 becomes 31 in 5 bits). Wider ones refill them from the top,
// so 255 in 10 bits is 1020 | 3 = 1023, still full scale.
inline uint32_t from8(uint32_t value, const Channel& c) {
    if (!c.bits) return 0;
    uint32_t v =
        c.bits >= 8 ? (value << (c.bits - 8)) | (value >> (16 - c.bits)) : value >> (8 - c.bits);
    return (v << c.shift) & c.mask;
}

inline uint32_t server_pixel(uint32_t kit, const Channel& r, const Channel& g, const Channel& b,
                             uint32_t alpha) {
    return from8((kit >> 16) & 0xff, r) | from8((kit >> 8) & 0xff, g) | from8(kit & 0xff, b) |
           alpha;
}

// Builds the value from its most significant byte down, whatever the host's order: bytes 12 34
// (hex) give 0x1234 when big, 0x3412 otherwise.
inline uint32_t load(const uint8_t* p, int bytes, bool big) {
    uint32_t v = 0;
    if (big)
        for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
    else
        for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

inline void store(uint8_t* p, int bytes, bool big, uint32_t v) {
    if (big)
        for (int i = bytes - 1; i >= 0; --i, v >>= 8) p[i] = uint8_t(v);
    else
        for (int i = 0; i < bytes; ++i, v >>= 8) p[i] = uint8_t(v);
}

}  // namespace

void to_kit_row(const PixelFormat& format, const uint8_t* source, uint32_t* target, int count) {
    if (format.IsKitOrder()) {
        std::memcpy(target, source, size_t(count) * 4);
        // The server's top byte may hold anything, so alpha is forced to 255.
        for (int i = 0; i < count; ++i) target[i] |= 0xff000000u;
        return;
    }
    const Channel r = channel_of(format.redMask), g = channel_of(format.greenMask),
                  b = channel_of(format.blueMask);
    const int bytes = format.BytesPerPixel();
    for (int i = 0; i < count; ++i, source += bytes) {
        uint32_t p = load(source, bytes, format.bigEndian);
        target[i] = 0xff000000u | (to8(p, r) << 16) | (to8(p, g) << 8) | to8(p, b);
    }
}

void from_kit_row(const PixelFormat& format, const uint32_t* source, uint8_t* target, int count) {
    if (format.IsKitOrder()) {
        if (!format.alphaMask) {
            std::memcpy(target, source, size_t(count) * 4);
            return;
        }
        for (int i = 0; i < count; ++i) {
            uint32_t word = source[i] | format.alphaMask;
            // Copied bytewise because target need not be aligned for 32-bit words.
            std::memcpy(target + size_t(i) * 4, &word, 4);
        }
        return;
    }
    const Channel r = channel_of(format.redMask), g = channel_of(format.greenMask),
                  b = channel_of(format.blueMask);
    const int bytes = format.BytesPerPixel();
    for (int i = 0; i < count; ++i, target += bytes)
        store(target, bytes, format.bigEndian, server_pixel(source[i], r, g, b, format.alphaMask));
}

// Shares server_pixel with the row conversion, so a colour drawn through a GC matches the same
// colour in a converted row.
uint32_t pixel_value(const PixelFormat& format, uint32_t kitPixel) {
    return server_pixel(kitPixel, channel_of(format.redMask), channel_of(format.greenMask),
                        channel_of(format.blueMask), format.alphaMask);
}

}  // namespace kit::x11
