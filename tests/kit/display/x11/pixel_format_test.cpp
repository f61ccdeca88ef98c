// Row conversions between server image layouts and the kit's B_RGB32 words.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kit/display/x11/x11_pixel_format.h"

namespace kit::x11 {
namespace {

PixelFormat Format(int bpp, uint32_t r, uint32_t g, uint32_t b, bool big = false,
                   uint32_t alpha = 0) {
    PixelFormat f;
    f.bitsPerPixel = bpp;
    f.redMask = r;
    f.greenMask = g;
    f.blueMask = b;
    f.bigEndian = big;
    f.alphaMask = alpha;
    return f;
}

struct Layout {
    const char* name;
    PixelFormat format;
    // 0x1a2b3c, white and black as the server lays them out, byte by byte.
    std::vector<uint8_t> bytes;
    // What comes back: exact for 8-bit channels, the channel's bits repeated for fewer.
    std::vector<uint32_t> kit;
};

class PixelFormatRows : public testing::TestWithParam<Layout> {};

TEST_P(PixelFormatRows, ServerRowsReadAsKitPixelsAndBack) {
    const Layout& layout = GetParam();
    const int count = int(layout.kit.size());
    std::vector<uint32_t> kit(size_t(count), 0);
    to_kit_row(layout.format, layout.bytes.data(), kit.data(), count);
    EXPECT_EQ(kit, layout.kit);

    std::vector<uint8_t> back(layout.bytes.size(), 0xee);
    from_kit_row(layout.format, layout.kit.data(), back.data(), count);
    EXPECT_EQ(back, layout.bytes);

    // The first pixel as one value, as a GC's foreground takes it.
    const PixelFormat& f = layout.format;
    const int bytes = f.BytesPerPixel();
    uint32_t stored = 0;
    for (int i = 0; i < bytes; ++i)
        stored |= uint32_t(layout.bytes[size_t(i)]) << (8 * (f.bigEndian ? bytes - 1 - i : i));
    EXPECT_EQ(pixel_value(f, layout.kit[0]),
              stored & (f.redMask | f.greenMask | f.blueMask | f.alphaMask));
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, PixelFormatRows,
    testing::Values(
        // Depth 24 in 32 bits, least significant byte first: the kit's own order, copied as it
        // stands (the unused byte included).
        Layout{"rgb32",
               Format(32, 0xff0000, 0xff00, 0xff),
               {0x3c, 0x2b, 0x1a, 0xff, 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0xff},
               {0xff1a2b3c, 0xffffffff, 0xff000000}},
        // An ARGB visual: alpha bits set on the way to the server, ignored on the way back.
        Layout{"argb32",
               Format(32, 0xff0000, 0xff00, 0xff, false, 0xff000000),
               {0x3c, 0x2b, 0x1a, 0xff, 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0xff},
               {0xff1a2b3c, 0xffffffff, 0xff000000}},
        // Most significant byte first.
        Layout{"rgb32-msb",
               Format(32, 0xff0000, 0xff00, 0xff, true),
               {0x00, 0x1a, 0x2b, 0x3c, 0x00, 0xff, 0xff, 0xff, 0, 0, 0, 0},
               {0xff1a2b3c, 0xffffffff, 0xff000000}},
        // Blue and red swapped (BGR visuals).
        Layout{"bgr32",
               Format(32, 0xff, 0xff00, 0xff0000),
               {0x1a, 0x2b, 0x3c, 0x00, 0xff, 0xff, 0xff, 0x00, 0, 0, 0, 0},
               {0xff1a2b3c, 0xffffffff, 0xff000000}},
        // 5-6-5: full scale stays full scale; 24 of 31 reads as 0xc6, 48 of 63 as 0xc3.
        Layout{"rgb565",
               Format(16, 0xf800, 0x07e0, 0x001f),
               {0x18, 0xc6, 0xff, 0xff, 0x00, 0x00},
               {0xffc6c3c6, 0xffffffff, 0xff000000}},
        // Packed 24 bits a pixel.
        Layout{"rgb24",
               Format(24, 0xff0000, 0xff00, 0xff),
               {0x3c, 0x2b, 0x1a, 0xff, 0xff, 0xff, 0, 0, 0},
               {0xff1a2b3c, 0xffffffff, 0xff000000}},
        // 10 bits a channel (depth 30): the high 8 bits count.
        Layout{"rgb30",
               Format(32, 0x3ff00000, 0xffc00, 0x3ff),
               {0xf0, 0xb0, 0x82, 0x06, 0xff, 0xff, 0xff, 0x3f, 0, 0, 0, 0},
               {0xff1a2b3c, 0xffffffff, 0xff000000}}),
    [](const testing::TestParamInfo<Layout>& info) {
        std::string name = info.param.name;
        for (char& c : name)
            if (c == '-') c = '_';
        return name;
    });

TEST(PixelFormat, RowsArePaddedToTheScanlinePad) {
    PixelFormat f = Format(24, 0xff0000, 0xff00, 0xff);
    EXPECT_EQ(f.BytesPerRow(5), 16u);  // 15 bytes, padded to 32 bits
    f.bitsPerPixel = 32;
    EXPECT_EQ(f.BytesPerRow(5), 20u);
    EXPECT_TRUE(f.IsKitOrder());
    f.bigEndian = true;
    EXPECT_FALSE(f.IsKitOrder());
}

}  // namespace
}  // namespace kit::x11
