// The painter on a target with more device pixels than logical ones: shapes are the 1x drawing
// with each pixel a block, bitmaps land on device pixels by nearest neighbour, and text is the
// font rendered at its device size.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "canvas_fixture.h"
#include "kit/graphics/bitmap.h"
#include "kit/graphics/font.h"
#include "kit/graphics/region.h"

using kit::DeviceScale;
using kit::Painter;

namespace {

constexpr rgb_color kPaper = {250, 240, 230, 255};

// The first pixel of the two canvases that breaks "device pixel (x, y) is logical pixel
// (x / s, y / s)"; empty when none does.
std::string first_block_difference(const Canvas& logical, Canvas& device, int32 s) {
    for (int32 y = 0; y < device.Bitmap().Height(); y++) {
        for (int32 x = 0; x < device.Bitmap().Width(); x++) {
            rgb_color want = logical.At(x / s, y / s), got = device.At(x, y);
            if (want.red != got.red || want.green != got.green || want.blue != got.blue)
                return "device (" + std::to_string(x) + ", " + std::to_string(y) + ")";
        }
    }
    return "";
}

// A picture of 3 by 2 pixels, each its own colour.
BBitmap small_picture() {
    BBitmap picture(BRect(0, 0, 2, 1), B_RGB32);
    for (int32 y = 0; y < 2; y++)
        for (int32 x = 0; x < 3; x++) {
            uint8* p = static_cast<uint8*>(picture.Bits()) + y * picture.BytesPerRow() + x * 4;
            p[0] = uint8(40 * x);
            p[1] = uint8(100 * y);
            p[2] = 200;
            p[3] = 255;
        }
    return picture;
}

// Every shape, in every mode that reads the pixels, with a pen, an origin and a clipping
// region: at 2x and 3x the same pixels as at 1x, each a block.
TEST(PainterScale, ShapesAreTheirOneXPixelsAsBlocks) {
    const BBitmap picture = small_picture();
    struct Case {
        const char* name;
        std::function<void(Painter&)> draw;
    };
    const Case cases[] = {
        {"fill", [](Painter& p) { p.FillRect(BRect(2, 3, 9.4f, 7.6f)); }},
        {"stroke, pen 3",
         [](Painter& p) {
             p.SetPenSize(3);
             p.StrokeRect(BRect(3, 3, 14, 12));
         }},
        {"lines",
         [](Painter& p) {
             p.StrokeLine(BPoint(1, 1), BPoint(17, 6));
             p.StrokeLine(BPoint(2, 14), BPoint(2, 3));
         }},
        {"thick line",
         [](Painter& p) {
             p.SetPenSize(2);
             p.StrokeLine(BPoint(1, 12), BPoint(15, 2));
         }},
        {"round rect", [](Painter& p) { p.StrokeRoundRect(BRect(1, 1, 16, 13), 4, 3); }},
        {"ellipse", [](Painter& p) { p.FillEllipse(BRect(2, 2, 15, 12)); }},
        {"triangle",
         [](Painter& p) {
             p.FillTriangle(BPoint(1, 1), BPoint(16, 5), BPoint(6, 13));
             p.SetDrawingMode(B_OP_INVERT);
             p.StrokeTriangle(BPoint(1, 1), BPoint(16, 5), BPoint(6, 13));
         }},
        {"blend",
         [](Painter& p) {
             p.SetDrawingMode(B_OP_BLEND);
             p.FillRect(BRect(0, 0, 10, 10));
             p.FillRect(BRect(5, 5, 15, 13));
         }},
        {"region",
         [](Painter& p) {
             BRegion region(BRect(1, 1, 4, 4));
             region.Include(BRect(8, 6, 12, 12));
             p.FillRegion(region);
         }},
        {"origin and clipping",
         [](Painter& p) {
             BRegion clip(BRect(3, 2, 11, 9));
             p.SetClipping(&clip);
             p.SetOrigin(BPoint(2, 1));
             p.FillEllipse(BRect(0, 0, 12, 10));
         }},
        {"bitmap, unscaled", [&](Painter& p) { p.DrawBitmap(&picture, BPoint(4, 5)); }},
        {"bitmap, whole blocks",
         [&](Painter& p) {
             p.DrawBitmap(&picture, BRect(1, 2, 9, 7));  // 3 by 2 into 9 by 6
         }},
    };
    for (int32 s : {2, 3}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " at " << s << "x");
            Canvas logical(18, 15, kPaper);
            Canvas device(18 * s, 15 * s, kPaper);
            device.P().SetScale(DeviceScale{s, float(s)});
            logical.P().SetHighColor({20, 90, 160, 255});
            device.P().SetHighColor({20, 90, 160, 255});
            c.draw(logical.P());
            c.draw(device.P());
            EXPECT_EQ(first_block_difference(logical, device, s), "");
        }
    }
}

// The lens's stretch: 134 device pixels read into a view of 201 logical pixels, 402 device
// ones, make exact 3 by 3 blocks, one for each pixel read.
TEST(PainterScale, AStretchedBitmapLandsOnDevicePixels) {
    BBitmap read(BRect(0, 0, 133, 133), B_RGB32);
    for (int32 y = 0; y < 134; y++)
        for (int32 x = 0; x < 134; x++) {
            uint8* p = static_cast<uint8*>(read.Bits()) + y * read.BytesPerRow() + x * 4;
            p[0] = uint8(x);
            p[1] = uint8(y);
            p[2] = 7;
            p[3] = 255;
        }
    Canvas device(402, 402, kPaper);
    device.P().SetScale(DeviceScale{2, 2.0f});
    device.P().DrawBitmap(&read, BRect(0, 0, 200, 200));
    for (int32 y = 0; y < 402; y += 7)
        for (int32 x = 0; x < 402; x++) {
            rgb_color c = device.At(x, y);
            ASSERT_EQ(c.blue, x / 3) << x << "," << y;
            ASSERT_EQ(c.green, y / 3) << x << "," << y;
        }
}

// Text at 2x is the font rendered at twice its size (not a 1x rendering enlarged), standing on
// the last device row of its logical baseline row; the advance is the logical one. A fractional
// text scale on a 1x target renders at the exact size.
TEST(PainterScale, TextIsRenderedAtTheDeviceSize) {
    BFont font(be_plain_font);
    font.SetSize(12);
    if (font.StringWidth("Hag") == 0) GTEST_SKIP() << "no fonts on this machine";
    struct Case {
        DeviceScale scale;
        float deviceSize;
    };
    const Case cases[] = {{{2, 2.0f}, 24}, {{3, 3.0f}, 36}, {{1, 1.25f}, 15}, {{2, 1.5f}, 18}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scale.pixels << "x, text " << c.scale.text);
        const int32 s = c.scale.pixels;
        Canvas scaled(60 * s, 20 * s, kPaper);
        scaled.P().SetScale(c.scale);
        float advance = scaled.P().DrawString("Hag", BPoint(3, 14), font);
        EXPECT_FLOAT_EQ(advance, font.StringWidth("Hag"));

        BFont big(font);
        big.SetSize(c.deviceSize);
        Canvas reference(60 * s, 20 * s, kPaper);
        reference.P().DrawString("Hag", BPoint(float(3 * s), float(14 * s + s - 1)), big);
        EXPECT_EQ(scaled.Picture(), reference.Picture());
        int32 differences = 0;
        for (int32 y = 0; y < 20 * s; y++)
            for (int32 x = 0; x < 60 * s; x++) differences += scaled.At(x, y) != reference.At(x, y);
        EXPECT_EQ(differences, 0);
    }
    // Not an enlarged 1x rendering: at 2x some 2 by 2 block holds two different pixels.
    Canvas twice(120, 40, kPaper);
    twice.P().SetScale(DeviceScale{2, 2.0f});
    twice.P().DrawString("Hag", BPoint(3, 14), font);
    Canvas once(60, 20, kPaper);
    once.P().DrawString("Hag", BPoint(3, 14), font);
    EXPECT_NE(first_block_difference(once, twice, 2), "");
}

}  // namespace
