// PngCodec: PNG files to bitmaps and back, through libpng.
//
// Decoding accepts every PNG colour type and depth (palette, grey, grey with alpha, RGB, RGBA,
// 1 to 16 bits, tRNS transparency, interlaced) and gives a B_RGBA32 bitmap: memory order blue,
// green, red, alpha, not premultiplied; 16-bit samples keep their high byte. Nothing malformed
// crashes or leaks: any libpng error, a truncated stream, a side of more than kMaxPngSide
// pixels or more than kMaxPngPixels pixels in all gives null.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "kit/support/support_defs.h"

class BBitmap;

namespace kit {

class PngCodec {
public:
    static constexpr uint32 kMaxPngSide = 16384;
    static constexpr uint64 kMaxPngPixels = uint64(1) << 25;  // 128 MB of B_RGBA32

    static std::unique_ptr<BBitmap> DecodeFile(const char* path);
    static std::unique_ptr<BBitmap> DecodeMemory(const void* data, size_t length);

    // Encodes a B_RGB32 bitmap as an opaque RGB picture and a B_RGBA32 bitmap with its alpha.
    // B_BAD_VALUE for other colour spaces or an invalid bitmap, B_ERROR when libpng fails,
    // B_IO_ERROR (or the errno-based status) when the file cannot be written. The file is
    // written to a temporary name beside `path` and renamed, so no truncated file is left.
    [[nodiscard]] static status_t EncodeFile(const BBitmap& bitmap, const char* path);
    [[nodiscard]] static status_t EncodeMemory(const BBitmap& bitmap, std::vector<uint8>* out);
};

}  // namespace kit
