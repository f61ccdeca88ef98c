#include "kit/translation/png_codec.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "kit/graphics/bitmap.h"
#include "kit/translation/translation_utils.h"

using kit::PngCodec;

// The channels are cast to int because a stream prints a uint8 as a character.
inline std::ostream& operator<<(std::ostream& out, const rgb_color& c) {
    return out << "(" << int(c.red) << ", " << int(c.green) << ", " << int(c.blue) << ", "
               << int(c.alpha) << ")";
}

namespace {

// What a PNG writer needs to know to make a test picture; rows are raw samples.
struct PngSpec {
    uint32 width;
    uint32 height;
    int colorType;
    int depth;
    bool interlaced;
    // Gives row y as PNG stores it: 16-bit samples high byte first, samples under 8 bits packed
    // from the top bit down. It must return enough bytes for the full width, since libpng gets a
    // bare pointer without a length.
    std::function<std::vector<uint8>(uint32 y)> row;
    std::vector<png_color> palette = {};
    std::vector<uint8> paletteAlpha = {};             // tRNS for palettes
    // Borrowed, so the colour has to outlive the WritePng call.
    const png_color_16* transparentColour = nullptr;  // tRNS for grey and RGB
};

// libpng calls this for each piece of output; the io pointer is the vector that WritePng
// registered with png_set_write_fn.
void AppendBytes(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<std::vector<uint8>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Written with libpng directly, independently of the codec under test.
std::vector<uint8> WritePng(const PngSpec& spec) {
    std::vector<uint8> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // An error in a libpng call below jumps back here with a nonzero value. The test is then
    // marked as failed and the caller gets an empty file.
    if (setjmp(png_jmpbuf(png))) {
        ADD_FAILURE() << "libpng could not write the test picture";
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, AppendBytes, nullptr);
    png_set_IHDR(png, info, spec.width, spec.height, spec.depth, spec.colorType,
                 spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The palette is set before its alpha values, and both before png_write_info, which writes
    // these chunks ahead of the picture data.
    if (!spec.palette.empty())
        png_set_PLTE(png, info, spec.palette.data(), int(spec.palette.size()));
    if (!spec.paletteAlpha.empty())
        png_set_tRNS(png, info, spec.paletteAlpha.data(), int(spec.paletteAlpha.size()), nullptr);
    // Grey and RGB pictures have one transparent colour instead of an alpha list, so the list is
    // null with length 0.
    if (spec.transparentColour) png_set_tRNS(png, info, nullptr, 0, spec.transparentColour);
    png_write_info(png, info);
    std::vector<std::vector<uint8>> rows;
    // The whole picture is kept in memory because png_write_image runs the interlace passes itself
    // and goes over the rows again for each pass.
    for (uint32 y = 0; y < spec.height; y++) rows.push_back(spec.row(y));
    std::vector<png_bytep> pointers;
    for (auto& row : rows) pointers.push_back(row.data());
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Size and colour space are checked first, so the loop reads only pixels that exist. The first
// wrong pixel ends the helper, which gives one message instead of one per pixel; the calling test
// carries on.
void ExpectPixels(const BBitmap& bitmap, uint32 width, uint32 height,
                  const std::function<rgb_color(uint32 x, uint32 y)>& expected) {
    ASSERT_EQ(bitmap.ColorSpace(), B_RGBA32);
    ASSERT_EQ(bitmap.Width(), int32(width));
    ASSERT_EQ(bitmap.Height(), int32(height));
    for (uint32 y = 0; y < height; y++)
        for (uint32 x = 0; x < width; x++)
            ASSERT_EQ(bitmap.PixelAt(int32(x), int32(y)), expected(x, y)) << x << "," << y;
}

TEST(PngCodec, DecodesEveryColourTypeToBlueGreenRedAlpha) {
    // The members are index, red, green, blue and gray, so the 7 is the grey sample that counts as
    // transparent.
    const png_color_16 transparentGrey = {0, 0, 0, 0, 7};
    struct Case {
        const char* name;
        PngSpec spec;
        std::function<rgb_color(uint32, uint32)> expected;
    };
    // In each case the row function gives the samples as stored in the file, and the second
    // function gives the colour expected after decoding.
    const Case cases[] = {
        {"rgba 8",
         {5, 3, PNG_COLOR_TYPE_RGB_ALPHA, 8, false,
          [](uint32 y) {
              std::vector<uint8> row;
              // Alpha runs from 0 to 240 to show that colours are not multiplied by it: at x = 1
              // red must stay 50 with alpha 60, where multiplying would leave about 12.
              for (uint8 x = 0; x < 5; x++)
                  row.insert(row.end(), {uint8(x * 50), uint8(y), 9, uint8(x * 60)});
              return row;
          }},
         [](uint32 x, uint32 y) {
             return rgb_color{uint8(x * 50), uint8(y), 9, uint8(x * 60)};
         }},
        {"rgb 8 is opaque",
         {4, 2, PNG_COLOR_TYPE_RGB, 8, false,
          [](uint32 y) {
              std::vector<uint8> row;
              for (uint8 x = 0; x < 4; x++) row.insert(row.end(), {x, uint8(y + 100), 200});
              return row;
          }},
         [](uint32 x, uint32 y) {
             return rgb_color{uint8(x), uint8(y + 100), 200, 255};
         }},
        {"rgb 16 keeps the high byte",
         {2, 2, PNG_COLOR_TYPE_RGB, 16, false,
          [](uint32 y) {
              // Two pixels of three two-byte samples each. The green sample 0xfe 0xff, for
              // example, comes out as 0xfe.
              return std::vector<uint8>{0x12, 0x34, 0xfe, 0xff, uint8(y), 0x80,
                                        0xab, 0xcd, 0x00, 0x01, 0x7f,     0xff};
          }},
         [](uint32 x, uint32 y) {
             return x == 0 ? rgb_color{0x12, 0xfe, uint8(y), 255}
                           : rgb_color{0xab, 0x00, 0x7f, 255};
         }},
        {"palette 2 bit with tRNS",
         {4,
          1,
          PNG_COLOR_TYPE_PALETTE,
          2,
          false,
          [](uint32) { return std::vector<uint8>{0b00011011}; },  // indices 0 1 2 3
          {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {10, 20, 30}},
          {255, 0, 128}},  // index 3 has no entry: opaque
         [](uint32 x, uint32) {
             // Index 1 has alpha 0 and still keeps its green; transparency must not wipe the
             // colour.
             const rgb_color colours[] = {
                 {255, 0, 0, 255}, {0, 255, 0, 0}, {0, 0, 255, 128}, {10, 20, 30, 255}};
             return colours[x];
         }},
        {"grey 1 bit",
         {8, 1, PNG_COLOR_TYPE_GRAY, 1, false,
          [](uint32) { return std::vector<uint8>{0b10110000}; }},
         [](uint32 x, uint32) {
             // The leftmost pixel is the top bit: x = 0 shifts by 7 and finds 1, so 255; x = 1
             // shifts by 6 and finds 0. One-bit samples spread to the full range.
             uint8 v = (0b10110000 >> (7 - x)) & 1 ? 255 : 0;
             return rgb_color{v, v, v, 255};
         }},
        {"grey 8 with a transparent grey",
         {3,
          1,
          PNG_COLOR_TYPE_GRAY,
          8,
          false,
          [](uint32) {
              // The neighbours 6 and 8 show that only an exact match with the transparent grey
              // loses its alpha.
              return std::vector<uint8>{6, 7, 8};
          },
          {},
          {},
          &transparentGrey},
         [](uint32 x, uint32) {
             uint8 v = uint8(6 + x);
             return rgb_color{v, v, v, uint8(x == 1 ? 0 : 255)};
         }},
        {"grey and alpha 16",
         {1, 2, PNG_COLOR_TYPE_GRAY_ALPHA, 16, false,
          [](uint32 y) {
              // Grey takes the first two bytes and alpha the last two, so alpha 0x99 0x11 decodes
              // to 0x99.
              return std::vector<uint8>{uint8(0x40 + y), 0x00, 0x99, 0x11};
          }},
         [](uint32, uint32 y) {
             return rgb_color{uint8(0x40 + y), uint8(0x40 + y), uint8(0x40 + y), 0x99};
         }},
        {"interlaced rgba",
         {9, 9, PNG_COLOR_TYPE_RGB_ALPHA, 8, true,
          [](uint32 y) {
              std::vector<uint8> row;
              // Red and green hold the pixel's own position, so a pixel put in the wrong place by
              // an interlace pass shows up. At 9 x 9 the picture also reaches past one 8 x 8 Adam7
              // block.
              for (uint8 x = 0; x < 9; x++) row.insert(row.end(), {x, uint8(y), uint8(x * y), 200});
              return row;
          }},
         [](uint32 x, uint32 y) {
             return rgb_color{uint8(x), uint8(y), uint8(x * y), 200};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8> file = WritePng(c.spec);
        std::unique_ptr<BBitmap> bitmap = PngCodec::DecodeMemory(file.data(), file.size());
        ASSERT_NE(bitmap, nullptr);
        ExpectPixels(*bitmap, c.spec.width, c.spec.height, c.expected);
    }
}

// The caller owns the bitmap. BRect edges are inclusive, so (0, 0, 6, 4) means 7 x 5 pixels.
BBitmap* TestPicture(color_space space) {
    auto* bitmap = new BBitmap(BRect(0, 0, 6, 4), space);  // padded rows: 7 pixels in 32 bytes
    for (int32 y = 0; y < 5; y++) {
        // Rows are found through BytesPerRow: 7 pixels fill 28 bytes, and the next row starts at
        // byte 32.
        auto* row = static_cast<uint8*>(bitmap->Bits()) + y * bitmap->BytesPerRow();
        for (int32 x = 0; x < 7; x++) {
            // The fourth byte runs from 3 to 219 and is never 255. For B_RGB32 the picture still
            // has to read back opaque, so an encoder that stored this byte as alpha would be
            // caught.
            const uint8 pixel[4] = {uint8(x * 30), uint8(y * 40), uint8(x + y), uint8(x * 36 + 3)};
            std::copy(pixel, pixel + 4, row + 4 * x);
        }
    }
    return bitmap;
}

TEST(PngCodec, EncodedBitmapsDecodeToTheSamePixels) {
    for (color_space space : {B_RGBA32, B_RGB32}) {
        SCOPED_TRACE(space == B_RGBA32 ? "rgba" : "rgb");
        std::unique_ptr<BBitmap> picture(TestPicture(space));
        std::vector<uint8> file;
        ASSERT_EQ(PngCodec::EncodeMemory(*picture, &file), B_OK);
        std::unique_ptr<BBitmap> back = PngCodec::DecodeMemory(file.data(), file.size());
        ASSERT_NE(back, nullptr);
        ExpectPixels(*back, 7, 5, [&](uint32 x, uint32 y) {
            rgb_color c = picture->PixelAt(int32(x), int32(y));  // alpha 255 for B_RGB32
            return c;
        });
    }

    BBitmap grey(BRect(0, 0, 3, 3), B_GRAY8);
    std::vector<uint8> file;
    EXPECT_EQ(PngCodec::EncodeMemory(grey, &file), B_BAD_VALUE);
    EXPECT_EQ(PngCodec::EncodeMemory(BBitmap(BRect(), B_RGB32), &file), B_BAD_VALUE);
}

TEST(PngCodec, FilesWrittenWholeAndReadBack) {
    // The process id keeps test programs that run at the same time out of each other's folder.
    std::string dir = testing::TempDir() + "png_codec_test_" + std::to_string(getpid());
    // mkdir fails if the folder exists, so it starts out empty and the rmdir check at the end
    // means something.
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    std::string path = dir + "/shot.png";
    std::unique_ptr<BBitmap> picture(TestPicture(B_RGBA32));
    ASSERT_EQ(PngCodec::EncodeFile(*picture, path.c_str()), B_OK);
    // Read through the translation utilities instead of the codec, so their way to a PNG file is
    // tested as well.
    std::unique_ptr<BBitmap> back(BTranslationUtils::GetBitmapFile(path.c_str()));
    ASSERT_NE(back, nullptr);
    ExpectPixels(*back, 7, 5,
                 [&](uint32 x, uint32 y) { return picture->PixelAt(int32(x), int32(y)); });

    // A failed write leaves nothing behind, not even the temporary file.
    std::string missing = dir + "/no/such/dir/shot.png";
    EXPECT_EQ(PngCodec::EncodeFile(*picture, missing.c_str()), B_ENTRY_NOT_FOUND);
    EXPECT_EQ(BTranslationUtils::GetBitmapFile(missing.c_str()), nullptr);
    unlink(path.c_str());
    // rmdir removes only an empty folder; with shot.png unlinked, success proves that neither
    // write left another file in it.
    EXPECT_EQ(rmdir(dir.c_str()), 0) << "something else was left in " << dir;
}

// A small valid picture to spoil.
std::vector<uint8> SmallPng() {
    // Kept tiny because the damage test decodes it once for each of its bytes, twice over.
    return WritePng({3, 2, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, [](uint32 y) {
                         std::vector<uint8> row;
                         for (uint8 x = 0; x < 3; x++) row.insert(row.end(), {x, uint8(y), 7, 255});
                         return row;
                     }});
}

// A real, valid grey picture of any size (1 bit a pixel, all black).
std::vector<uint8> BlankPng(uint32 width, uint32 height) {
    // Rounds up to whole bytes: a width of 8 needs 1 byte, a width of 9 needs 2.
    return WritePng({width, height, PNG_COLOR_TYPE_GRAY, 1, false,
                     [width](uint32) { return std::vector<uint8>((width + 7) / 8, 0); }});
}

// The pictures are complete and valid, so size is the one reason left to refuse them. The largest
// allowed side must still decode, which pins the limit from both sides.
TEST(PngCodec, RefusesAbsurdSizes) {
    std::vector<uint8> widest = BlankPng(PngCodec::kMaxPngSide, 1);
    EXPECT_NE(PngCodec::DecodeMemory(widest.data(), widest.size()), nullptr);
    std::vector<uint8> tooWide = BlankPng(PngCodec::kMaxPngSide + 1, 1);
    EXPECT_EQ(PngCodec::DecodeMemory(tooWide.data(), tooWide.size()), nullptr);
    std::vector<uint8> tooTall = BlankPng(1, PngCodec::kMaxPngSide + 1);
    EXPECT_EQ(PngCodec::DecodeMemory(tooTall.data(), tooTall.size()), nullptr);
    // Within the side limit, but more pixels in all than the limit allows.
    std::vector<uint8> tooMany = BlankPng(8192, uint32(PngCodec::kMaxPngPixels / 8192 + 1));
    EXPECT_EQ(PngCodec::DecodeMemory(tooMany.data(), tooMany.size()), nullptr);
}

TEST(PngCodec, DamagedInputGivesNull) {
    std::vector<uint8> good = SmallPng();
    // If the untouched picture did not decode, the nulls expected below would prove nothing.
    ASSERT_NE(PngCodec::DecodeMemory(good.data(), good.size()), nullptr);

    // Every truncation, including one that loses only the end chunk.
    for (size_t length = 0; length < good.size(); length++)
        ASSERT_EQ(PngCodec::DecodeMemory(good.data(), length), nullptr) << length;

    // Any single spoiled byte: null or a sound bitmap, never a crash (the sanitizer builds
    // watch the reads and writes).
    for (size_t i = 0; i < good.size(); i++) {
        // A fresh copy each round keeps the damage to one byte.
        std::vector<uint8> bad = good;
        // XOR with a nonzero value changes the byte whatever it held.
        bad[i] ^= 0x5a;
        std::unique_ptr<BBitmap> result = PngCodec::DecodeMemory(bad.data(), bad.size());
        if (result) {
            EXPECT_TRUE(result->IsValid());
            EXPECT_EQ(result->ColorSpace(), B_RGBA32);
        }
    }

    const char text[] = "not a picture at all, just some words";
    EXPECT_EQ(PngCodec::DecodeMemory(text, sizeof text), nullptr);
    // The length claims 100 bytes, so the null pointer has to be noticed before anything is read.
    EXPECT_EQ(PngCodec::DecodeMemory(nullptr, 100), nullptr);
    EXPECT_EQ(BTranslationUtils::GetBitmapFile("/nonexistent/icon.png"), nullptr);
    EXPECT_EQ(BTranslationUtils::GetBitmapFile("/"), nullptr);  // a folder, not a file
    EXPECT_EQ(BTranslationUtils::GetBitmapFile(nullptr), nullptr);
}

}  // namespace
