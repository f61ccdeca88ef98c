// Pixel storage for BBitmap: size by the coordinate rule, rows padded unless contiguous.
#include "kit/graphics/bitmap.h"

#include <cstdlib>
#include <cstring>

using kit::bytes_per_pixel;
using kit::kMaxBitmapSide;
using kit::pixel_rect;

namespace {

// Both size-taking constructors end in _Allocate, which checks the rectangle and row length,
// reserves the memory and sets the size fields last, so a refused bitmap keeps zero sizes and null
// bits. The copy constructor duplicates the block as it stands. Bounds and PixelAt work from those
// fields and answer with empty values when the bitmap failed.
constexpr int32 kRowAlignment = 16;

// Bytes one row of `width` pixels needs; 0 for a space the kit does not know.
int64 row_bytes(color_space space, int32 width) {
    // One bit a pixel, rounded up to whole bytes: 9 pixels give (9 + 7) / 8 = 2.
    if (space == B_GRAY1) return (int64(width) + 7) / 8;
    return int64(width) * bytes_per_pixel(space);
}

}  // namespace

BBitmap::BBitmap(BRect bounds, color_space space, bool acceptsViews, bool needsContiguous) {
    uint32 flags = (acceptsViews ? uint32(B_BITMAP_ACCEPTS_VIEWS) : 0u) |
                   (needsContiguous ? uint32(B_BITMAP_IS_CONTIGUOUS) : 0u);
    _Allocate(bounds, flags, space, B_ANY_BYTES_PER_ROW);
}

BBitmap::BBitmap(BRect bounds, uint32 flags, color_space space, int32 bytesPerRow) {
    _Allocate(bounds, flags, space, bytesPerRow);
}

BBitmap::BBitmap(const BBitmap& source)
    : fWidth(source.fWidth),
      fHeight(source.fHeight),
      fBytesPerRow(source.fBytesPerRow),
      fSpace(source.fSpace),
      fFlags(source.fFlags),
      fStatus(source.fStatus) {
    // A failed source has no bits; its status and zero sizes are already copied, so the copy
    // reports the same failure.
    if (!source.fBits) return;
    size_t length = size_t(source.BitsLength());
    fBits.reset(static_cast<uint8*>(std::malloc(length)));
    if (!fBits) {
        fStatus = B_NO_MEMORY;
        // The sizes copied above must not stay: BitsLength() would promise bytes behind a null
        // pointer.
        fWidth = fHeight = fBytesPerRow = 0;
        return;
    }
    std::memcpy(fBits.get(), source.fBits.get(), length);
}

BBitmap::~BBitmap() = default;

// The bits come from malloc or calloc, so they must go back through free, not delete[].
void BBitmap::FreeBits::operator()(uint8* bits) const { std::free(bits); }

void BBitmap::_Allocate(BRect bounds, uint32 flags, color_space space, int32 bytesPerRow) {
    fFlags = flags;
    fSpace = space;
    clipping_rect pixels = pixel_rect(bounds);
    int64 minimumRow = pixels.IsValid() ? row_bytes(space, pixels.Width()) : 0;
    if (!pixels.IsValid() || pixels.Width() > kMaxBitmapSide || pixels.Height() > kMaxBitmapSide ||
        minimumRow == 0 || (bytesPerRow != B_ANY_BYTES_PER_ROW && bytesPerRow < minimumRow)) {
        fStatus = B_BAD_VALUE;
        return;
    }
    int64 row = minimumRow;
    if (bytesPerRow != B_ANY_BYTES_PER_ROW) {
        row = bytesPerRow;
    } else if (!(flags & B_BITMAP_IS_CONTIGUOUS)) {
        // Five 4-byte pixels need 20 bytes, and (20 + 15) / 16 * 16 = 32.
        row = (row + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
    }
    int64 length = row * pixels.Height();
    // BitsLength() multiplies in int32, and the side limit alone does not keep it in range: 32768
    // x 32768 at 4 bytes a pixel is 4294967296.
    if (length > INT32_MAX) {
        fStatus = B_BAD_VALUE;
        return;
    }
    // calloc: large bitmaps get pages the system zeroes on first touch, so a picture that
    // claims a large size and then fails to decode costs little memory.
    fBits.reset(static_cast<uint8*>(std::calloc(size_t(length), 1)));
    if (!fBits) {
        fStatus = B_NO_MEMORY;
        return;
    }
    if (flags & B_BITMAP_CLEAR_TO_WHITE) std::memset(fBits.get(), 0xff, size_t(length));
    fWidth = pixels.Width();
    fHeight = pixels.Height();
    fBytesPerRow = int32(row);
    fStatus = B_OK;
}

BRect BBitmap::Bounds() const {
    if (fStatus != B_OK) return BRect();
    return BRect(0, 0, float(fWidth - 1), float(fHeight - 1));
}

rgb_color BBitmap::PixelAt(int32 x, int32 y) const {
    if (!fBits || x < 0 || y < 0 || x >= fWidth || y >= fHeight) return {0, 0, 0, 0};
    const uint8* p = fBits.get() + size_t(y) * fBytesPerRow + size_t(x) * 4;
    switch (fSpace) {
        case B_RGB32:
            // The bytes lie blue, green, red, alpha: 10, 20, 30, 40 read as red 30, green 20, blue
            // 10.
            return {p[2], p[1], p[0], 255};
        case B_RGBA32:
            return {p[2], p[1], p[0], p[3]};
        case B_RGB32_BIG:
            return {p[1], p[2], p[3], 255};
        case B_RGBA32_BIG:
            return {p[1], p[2], p[3], p[0]};
        default:
            return {0, 0, 0, 0};
    }
}
