/*
 * Pins down the memory layout of a bitmap: row length, buffer length, byte order within a pixel,
 * and which requests are turned away. The tests write through the raw Bits() pointer and read back
 * with PixelAt, so two views of one buffer are checked against each other. A bitmap that cannot be
 * made is still a constructed object, so its state has to be asked for through InitCheck before
 * the pointer is used.
 */
#include "kit/graphics/bitmap.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(Bitmap, SizeAndRowsFollowBoundsSpaceAndContiguity) {
    struct Case {
        BRect bounds;
        color_space space;
        bool contiguous;
        int32 width, height, bytesPerRow;
    };
    // Bounds are inclusive, so 0 to 40 is 41 pixels. At 4 bytes each that is 164 bytes, padded to
    // 176, the next multiple of 16; ten one-bit pixels need 2 bytes.
    const Case cases[] = {
        {BRect(0, 0, 4, 4), B_RGB32, true, 5, 5, 20},
        {BRect(0, 0, 4, 4), B_RGB32, false, 5, 5, 32},      // padded to 16 bytes
        {BRect(10, 20, 14, 24), B_RGBA32, true, 5, 5, 20},  // any origin: same size
        {BRect(0, 0, 40, 40), B_RGB32, false, 41, 41, 176},
        {BRect(0, 0, 0, 0), B_GRAY8, true, 1, 1, 1},
        {BRect(0, 0, 9, 1), B_GRAY1, true, 10, 2, 2},
    };
    for (const Case& c : cases) {
        BBitmap bitmap(c.bounds, c.space, false, c.contiguous);
        ASSERT_EQ(bitmap.InitCheck(), B_OK);
        EXPECT_EQ(bitmap.Bounds(), BRect(0, 0, float(c.width - 1), float(c.height - 1)));
        EXPECT_EQ(bitmap.BytesPerRow(), c.bytesPerRow);
        EXPECT_EQ(bitmap.BitsLength(), c.bytesPerRow * c.height);
        EXPECT_EQ(bitmap.ColorSpace(), c.space);
        // New pixels are zero, and every byte is ours to write.
        auto* bits = static_cast<uint8*>(bitmap.Bits());
        // This has to run before the memset, which overwrites the zeros.
        for (int32 i = 0; i < bitmap.BitsLength(); i++) ASSERT_EQ(bits[i], 0);
        std::memset(bits, 0x5a, size_t(bitmap.BitsLength()));
    }

    BBitmap white(BRect(0, 0, 1, 1), B_BITMAP_CLEAR_TO_WHITE, B_RGB32, 64);
    EXPECT_EQ(white.BytesPerRow(), 64);
    EXPECT_EQ(white.PixelAt(1, 1), (rgb_color{255, 255, 255, 255}));
}

TEST(Bitmap, RefusesWhatItCannotHold) {
    const BBitmap refused[] = {
        BBitmap(BRect(), B_RGB32),  // (0, 0, -1, -1) holds no pixel
        BBitmap(BRect(5, 0, 4, 10), B_RGB32),
        BBitmap(BRect(0, 0, 4, 4), B_NO_COLOR_SPACE),
        BBitmap(BRect(0, 0, 4, 4), color_space(0x7777)),
        BBitmap(BRect(0, 0, 40000, 1), B_RGB32),
        BBitmap(BRect(0, 0, 4, 4), 0, B_RGB32, 19),  // a row needs 20 bytes
    };
    for (const BBitmap& bitmap : refused) {
        EXPECT_EQ(bitmap.InitCheck(), B_BAD_VALUE);
        EXPECT_FALSE(bitmap.IsValid());
        EXPECT_EQ(bitmap.Bits(), nullptr);
        EXPECT_EQ(bitmap.BitsLength(), 0);
        EXPECT_FALSE(bitmap.Bounds().IsValid());
    }
}

TEST(Bitmap, PixelsInMemoryOrderBlueGreenRedAlpha) {
    BBitmap bitmap(BRect(0, 0, 2, 1), B_RGBA32);
    auto* row1 = static_cast<uint8*>(bitmap.Bits()) + bitmap.BytesPerRow();
    const uint8 pixel[4] = {10, 20, 30, 40};
    // Column 2 is the last of three, so its pixel starts 8 bytes into the row; x = 3 below is the
    // first column outside and reads as all zeros.
    std::memcpy(row1 + 4 * 2, pixel, 4);
    EXPECT_EQ(bitmap.PixelAt(2, 1), (rgb_color{30, 20, 10, 40}));
    EXPECT_EQ(bitmap.PixelAt(3, 1), (rgb_color{0, 0, 0, 0}));
    EXPECT_EQ(bitmap.PixelAt(-1, 0), (rgb_color{0, 0, 0, 0}));

    BBitmap copy(bitmap);
    EXPECT_EQ(copy.PixelAt(2, 1), (rgb_color{30, 20, 10, 40}));
    EXPECT_NE(copy.Bits(), bitmap.Bits());
}

}  // namespace
