// BBitmap: a block of pixels in one colour space, owned by the bitmap.
//
// The pixel (0, 0) is the top-left one: Bounds() always starts at the origin, whatever the
// rectangle given to the constructor, and keeps its size (a bitmap made with (10, 20, 14, 24)
// has Bounds() (0, 0, 4, 4), 5 x 5 pixels). Sizes follow the coordinate rule of pixel_rules.h.
//
// Rows may be padded: always step through the pixels with BytesPerRow(), never width * 4. A
// bitmap that needs contiguous memory has unpadded rows (BytesPerRow() == width * bytes a
// pixel); others pad each row to a multiple of 16 bytes. New pixels are all zero bytes (or
// 0xff with B_BITMAP_CLEAR_TO_WHITE).
#pragma once

#include <memory>

#include "kit/graphics/graphics_defs.h"
#include "kit/graphics/pixel_rules.h"
#include "kit/support/rect.h"
#include "kit/support/rgb_color.h"
#include "kit/support/support_defs.h"

enum : uint32 {
    B_BITMAP_ACCEPTS_VIEWS = 0x0001,   // recorded only: views cannot be attached to bitmaps
    B_BITMAP_IS_CONTIGUOUS = 0x0002,   // rows are not padded
    B_BITMAP_CLEAR_TO_WHITE = 0x0004,  // new pixels are 0xff bytes instead of 0
};

namespace kit {

// Bitmaps wider or taller than this are refused (InitCheck() gives B_BAD_VALUE).
constexpr int32 kMaxBitmapSide = 32768;

}  // namespace kit

class BBitmap {
public:
    BBitmap(BRect bounds, color_space space, bool acceptsViews = false,
            bool needsContiguous = false);
    // `bytesPerRow` B_ANY_BYTES_PER_ROW lets the bitmap choose; a smaller value than a row
    // needs is refused.
    BBitmap(BRect bounds, uint32 flags, color_space space, int32 bytesPerRow = B_ANY_BYTES_PER_ROW);
    // A copy of the pixels, row padding included.
    BBitmap(const BBitmap& source);
    BBitmap& operator=(const BBitmap&) = delete;
    virtual ~BBitmap();

    // B_OK; B_BAD_VALUE for an empty or too large rectangle, an unknown colour space or a too
    // short row; B_NO_MEMORY when the pixels could not be allocated. A failed bitmap has no
    // bits and empty bounds.
    status_t InitCheck() const { return fStatus; }
    bool IsValid() const { return fStatus == B_OK; }

    // (0, 0, width - 1, height - 1).
    BRect Bounds() const;
    int32 Width() const { return fWidth; }    // pixels across
    int32 Height() const { return fHeight; }  // pixels down
    void* Bits() { return fBits.get(); }
    const void* Bits() const { return fBits.get(); }
    int32 BitsLength() const { return fBytesPerRow * fHeight; }
    int32 BytesPerRow() const { return fBytesPerRow; }
    color_space ColorSpace() const { return fSpace; }
    uint32 Flags() const { return fFlags; }

    // The colour at (x, y) for 32-bit spaces; alpha is 255 for B_RGB32 and B_RGB32_BIG.
    // Outside the bitmap, or in another space, (0, 0, 0, 0).
    rgb_color PixelAt(int32 x, int32 y) const;

private:
    void _Allocate(BRect bounds, uint32 flags, color_space space, int32 bytesPerRow);

    struct FreeBits {
        void operator()(uint8* bits) const;
    };
    std::unique_ptr<uint8[], FreeBits> fBits;
    int32 fWidth = 0;
    int32 fHeight = 0;
    int32 fBytesPerRow = 0;
    color_space fSpace = B_NO_COLOR_SPACE;
    uint32 fFlags = 0;
    status_t fStatus = B_NO_INIT;
};
