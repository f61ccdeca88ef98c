#include "kit/graphics/painter.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "canvas_fixture.h"
#include "kit/graphics/bitmap.h"

using kit::Painter;

namespace {

constexpr rgb_color kWhite = {255, 255, 255, 255};
constexpr rgb_color kBlack = {0, 0, 0, 255};

// One row of the mode table: the pixel before drawing, the high colour drawn over it, and the
// result. The low colour is shared by the whole table and so is kept out of it.
struct ModeCase {
    const char* name;
    drawing_mode mode;
    rgb_color before;
    rgb_color high;
    rgb_color after;
};

TEST(PainterModes, SolidPixelRules) {
    // An unusual colour, so that the erase and select rows can only pass if the low colour was
    // really written.
    const rgb_color low = {1, 2, 3, 255};
    // Results stay within 0 to 255: add gives 200 + 100 = 300, held at 255, and subtract gives 50
    // - 100, held at 0. Blend halves the sum and drops the fraction: (11 + 200) / 2 = 105.5
    // becomes 105. With alpha 128, red over blue gives 255 * 128 / 255 = 128 for red and 255 * 127
    // / 255 = 127 for blue.
    const ModeCase cases[] = {
        {"copy", B_OP_COPY, {10, 20, 30, 255}, {200, 100, 50, 255}, {200, 100, 50, 255}},
        {"over", B_OP_OVER, {10, 20, 30, 255}, {200, 100, 50, 255}, {200, 100, 50, 255}},
        {"erase", B_OP_ERASE, {10, 20, 30, 255}, {200, 100, 50, 255}, low},
        {"invert", B_OP_INVERT, {10, 20, 30, 255}, {200, 100, 50, 255}, {245, 235, 225, 255}},
        {"add", B_OP_ADD, {200, 100, 50, 255}, {100, 200, 10, 255}, {255, 255, 60, 255}},
        {"subtract", B_OP_SUBTRACT, {100, 50, 30, 255}, {50, 100, 10, 255}, {50, 0, 20, 255}},
        {"blend rounds down",
         B_OP_BLEND,
         {11, 20, 255, 255},
         {200, 101, 0, 255},
         {105, 60, 127, 255}},
        {"min", B_OP_MIN, {10, 200, 30, 255}, {20, 100, 30, 255}, {10, 100, 30, 255}},
        {"max", B_OP_MAX, {10, 200, 30, 255}, {20, 100, 30, 255}, {20, 200, 30, 255}},
        {"select match", B_OP_SELECT, {200, 100, 50, 255}, {200, 100, 50, 255}, low},
        {"select other",
         B_OP_SELECT,
         {200, 100, 51, 255},
         {200, 100, 50, 255},
         {200, 100, 51, 255}},
        {"alpha half", B_OP_ALPHA, {0, 0, 255, 255}, {255, 0, 0, 128}, {128, 0, 127, 255}},
        {"alpha opaque", B_OP_ALPHA, {0, 0, 255, 255}, {255, 0, 0, 255}, {255, 0, 0, 255}},
        {"alpha clear", B_OP_ALPHA, {0, 0, 255, 255}, {255, 0, 0, 0}, {0, 0, 255, 255}},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(3, 1, c.before);
        canvas.P().SetDrawingMode(c.mode);
        canvas.P().SetHighColor(c.high);
        canvas.P().SetLowColor(low);
        // Only the middle of three pixels is drawn, so the two neighbours show whether the fill
        // spilled over its left or right edge.
        canvas.P().FillRect(BRect(1, 0, 1, 0));
        EXPECT_EQ(canvas.At(1, 0), c.after);
        EXPECT_EQ(canvas.At(0, 0), (rgb_color{c.before.red, c.before.green, c.before.blue, 255}));
        EXPECT_EQ(canvas.At(2, 0), (rgb_color{c.before.red, c.before.green, c.before.blue, 255}));
    }
}

TEST(PainterModes, PatternsChooseHighOrLowPerPixel) {
    Canvas canvas(4, 2, {9, 9, 9, 255});
    canvas.P().SetLowColor(kWhite);
    // In copy mode both pattern colours are written. The low colour is white, which is neither the
    // background nor the ink, so it shows as '?' in the picture.
    canvas.P().FillRect(BRect(0, 0, 3, 1), B_MIXED_COLORS);
    EXPECT_EQ(canvas.Picture(), Rows({"#?#?", "?#?#"}));
    EXPECT_EQ(canvas.At(1, 0), kWhite);

    // Pattern-based modes draw only the set bits.
    Canvas over(4, 2, {9, 9, 9, 255});
    over.P().SetDrawingMode(B_OP_OVER);
    over.P().FillRect(BRect(0, 0, 3, 1), B_MIXED_COLORS);
    EXPECT_EQ(over.Picture(), Rows({"#.#.", ".#.#"}));

    Canvas low(2, 1, {9, 9, 9, 255});
    low.P().SetLowColor(kBlack);
    // The low colour is black here, the ink that Picture looks for, so '#' proves that the pattern
    // chose low over high.
    low.P().FillRect(BRect(0, 0, 1, 0), B_SOLID_LOW);
    EXPECT_EQ(low.Picture(), "##\n");
}

TEST(PainterShapes, RectanglesCoverRoundedCoordinatesInclusively) {
    Canvas canvas(7, 7);
    canvas.P().FillRect(BRect(0, 0, 4, 4));
    EXPECT_EQ(canvas.Picture(),
              Rows({"#####..", "#####..", "#####..", "#####..", "#####..", ".......", "......."}));

    Canvas fraction(5, 4);
    // Each edge rounds to the nearest pixel, with a half going up: 0.4 becomes 0, 2.5 becomes 3,
    // 0.6 becomes 1 and 2.49 becomes 2.
    fraction.P().FillRect(BRect(0.4f, 0.6f, 2.5f, 2.49f));  // columns 0..3, rows 1..2
    EXPECT_EQ(fraction.Picture(), Rows({".....", "####.", "####.", "....."}));

    Canvas none(3, 3);
    // Three ways to cover nothing: a right edge left of the left one, a rectangle wholly above and
    // left of the target, and one that starts just past its last column.
    none.P().FillRect(BRect(2, 2, 1, 1));
    none.P().FillRect(BRect(-10, -10, -1, -1));
    none.P().FillRect(BRect(3, 0, 100, 100));
    EXPECT_EQ(none.Picture(), Rows({"...", "...", "..."}));
}

TEST(PainterShapes, StrokeRectTouchesEachOutlinePixelOnce) {
    // Inverting twice would restore a pixel: corners drawn twice would show as background.
    Canvas canvas(7, 6);
    canvas.P().SetDrawingMode(B_OP_INVERT);
    canvas.P().StrokeRect(BRect(1, 1, 5, 4));
    EXPECT_EQ(canvas.Picture(),
              Rows({".......", ".#####.", ".#...#.", ".#...#.", ".#####.", "......."}));

    // A pen of 3 is centred on the edges: one pixel out, one in.
    Canvas thick(9, 9);
    thick.P().SetPenSize(3);
    thick.P().SetDrawingMode(B_OP_INVERT);
    // The left edge at 2 covers columns 1 to 3 and the right edge at 6 covers 5 to 7. Rows work
    // the same way, so inside the frame only pixel (4, 4) is left alone.
    thick.P().StrokeRect(BRect(2, 2, 6, 6));
    EXPECT_EQ(thick.Picture(kBlack),
              Rows({".........", ".#######.", ".#######.", ".#######.", ".###.###.", ".#######.",
                    ".#######.", ".#######.", "........."}));
}

TEST(PainterShapes, LinesIncludeBothEndPoints) {
    struct LineCase {
        BPoint from, to;
        const char* picture;
    };
    // A line steps along its longer axis, one pixel a step. From (0, 0) to (6, 3), column 1 lies
    // at height 0.5 and goes to row 1, and column 3 at 1.5 goes to row 2. From (6, 0) to (4, 3)
    // there is one pixel a row: 5.33 and 4.67 both round to column 5.
    const LineCase cases[] = {
        {{1, 1}, {5, 1}, ".......\n.#####.\n.......\n.......\n"},
        {{2, 3}, {2, 0}, "..#....\n..#....\n..#....\n..#....\n"},
        {{0, 0}, {3, 3}, "#......\n.#.....\n..#....\n...#...\n"},
        {{0, 0}, {6, 3}, "#......\n.##....\n...##..\n.....##\n"},
        {{6, 0}, {4, 3}, "......#\n.....#.\n.....#.\n....#..\n"},
        {{4, 2}, {4, 2}, ".......\n.......\n....#..\n.......\n"},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.from.x << "," << c.from.y);
        Canvas canvas(7, 4);
        canvas.P().SetDrawingMode(B_OP_INVERT);  // a pixel drawn twice would vanish
        canvas.P().StrokeLine(c.from, c.to);
        EXPECT_EQ(canvas.Picture(kBlack), c.picture);
    }
    // Off-target start, rounded end point.
    Canvas clipped(7, 2);
    // The part left of column 0 is cut off and 2.4 rounds to 2, which leaves columns 0 to 2.
    clipped.P().StrokeLine(BPoint(-3, 1), BPoint(2.4f, 1));
    EXPECT_EQ(clipped.Picture(), Rows({".......", "###...."}));
}

TEST(PainterShapes, ThickLinesUseASquarePen) {
    Canvas canvas(8, 5);
    canvas.P().SetPenSize(3);
    canvas.P().SetDrawingMode(B_OP_INVERT);
    // The line visits (1, 1), (2, 2), (3, 2) and (4, 3), and a 3 by 3 square sits on each. The
    // union is the picture below. Since the squares overlap, inverting also shows that each pixel
    // of the union is painted just once.
    canvas.P().StrokeLine(BPoint(1, 1), BPoint(4, 3));
    EXPECT_EQ(canvas.Picture(kBlack),
              Rows({"###.....", "#####...", "######..", ".#####..", "...###.."}));
    // Pen size 0 is the thinnest line.
    Canvas thin(4, 1);
    thin.P().SetPenSize(0);
    thin.P().StrokeLine(BPoint(0, 0), BPoint(3, 0));
    EXPECT_EQ(thin.Picture(), "####\n");
}

TEST(PainterShapes, RoundRectOutlineAndFill) {
    Canvas outline(11, 8);
    outline.P().SetDrawingMode(B_OP_INVERT);
    outline.P().StrokeRoundRect(BRect(0, 0, 10, 7), 3, 3);
    const std::string expected = Rows({"..#######..", ".#.......#.", "#.........#", "#.........#",
                                       "#.........#", "#.........#", ".#.......#.", "..#######.."});
    EXPECT_EQ(outline.Picture(kBlack), expected);

    // The fill covers the outline and everything inside it, nothing outside.
    Canvas fill(11, 8);
    fill.P().FillRoundRect(BRect(0, 0, 10, 7), 3, 3);
    Canvas both(11, 8);
    both.P().FillRoundRect(BRect(0, 0, 10, 7), 3, 3);
    // Red keeps the outline apart from the black fill, and both differ from white, so a pixel that
    // is still white was reached by neither.
    both.P().SetHighColor({255, 0, 0, 255});
    both.P().StrokeRoundRect(BRect(0, 0, 10, 7), 3, 3);
    for (int32 y = 0; y < 8; y++) {
        for (int32 x = 0; x < 11; x++) {
            // A picture row is 11 characters and a newline, so row y starts at index y * 12.
            bool onOutline = expected[size_t(y * 12 + x)] == '#';
            bool inFill = fill.At(x, y) == kBlack;
            // Checks both directions: a pixel covered by the outline or the fill must not be
            // white, and a pixel outside both must be.
            EXPECT_EQ(both.At(x, y) == kWhite, !onOutline && !inFill) << x << "," << y;
        }
    }
    EXPECT_EQ(fill.Picture(), Rows({"..#######..", ".#########.", "###########", "###########",
                                    "###########", "###########", ".#########.", "..#######.."}));
}

TEST(PainterShapes, EllipseAndTriangle) {
    Canvas circle(7, 7);
    circle.P().SetDrawingMode(B_OP_INVERT);
    circle.P().StrokeEllipse(BRect(0, 0, 6, 6));
    EXPECT_EQ(circle.Picture(kBlack),
              Rows({"..###..", ".#...#.", "#.....#", "#.....#", "#.....#", ".#...#.", "..###.."}));

    Canvas triangle(5, 3);
    // The corners themselves are filled: row 0 runs from column 0 to 4, row 1 from 1 to 3, and row
    // 2 is the single pixel at the tip.
    triangle.P().FillTriangle(BPoint(0, 0), BPoint(4, 0), BPoint(2, 2));
    EXPECT_EQ(triangle.Picture(), Rows({"#####", ".###.", "..#.."}));

    Canvas stroked(5, 3);
    stroked.P().SetDrawingMode(B_OP_INVERT);  // shared corners are drawn once
    stroked.P().StrokeTriangle(BPoint(0, 0), BPoint(4, 0), BPoint(2, 2));
    EXPECT_EQ(stroked.Picture(kBlack), Rows({"#####", ".#.#.", "..#.."}));
}

TEST(PainterClipping, RegionOriginAndTargetLimitDrawing) {
    Canvas canvas(6, 4);
    BRegion clip(BRect(0, 0, 1, 3));
    // The clip is now two separate rectangles of different heights, so one oversized fill has to
    // be cut into pieces and leave columns 2 and 3 alone.
    clip.Include(BRect(4, 1, 5, 2));
    canvas.P().SetClipping(&clip);
    canvas.P().FillRect(BRect(-100, -100, 100, 100));
    EXPECT_EQ(canvas.Picture(), Rows({"##....", "##..##", "##..##", "##...."}));

    // The origin moves drawing, not the clipping (which is in target pixels).
    Canvas moved(6, 4);
    moved.P().SetOrigin(BPoint(2, 1));
    BRegion half(BRect(0, 0, 3, 3));
    moved.P().SetClipping(&half);
    // The origin moves this to columns 2 to 4 and rows 1 to 2. The clip ends at column 3, so
    // column 4 is lost.
    moved.P().FillRect(BRect(0, 0, 2, 1));
    // Regions follow the origin too: (-2, 2) lands on target pixel (0, 3), inside the clip
    // although its own x is negative.
    moved.P().FillRegion(BRegion(BRect(-2, 2, -2, 2)));
    EXPECT_EQ(moved.Picture(), Rows({"......", "..##..", "..##..", "#....."}));

    // Back to the whole target.
    moved.P().SetClipping(nullptr);
    moved.P().SetOrigin(B_ORIGIN);
    moved.P().FillRect(BRect(5, 0, 5, 0));
    EXPECT_EQ(moved.At(5, 0), kBlack);
}

TEST(PainterClipping, RawTargetsKeepTheirRowPadding) {
    // Two pixels wide, rows of three pixels: the third column is not the target's.
    std::vector<uint32> memory(3 * 2, 0x11223344u);
    // The painter draws straight into the caller's memory. Each row takes 12 bytes, but only the
    // first 8 hold the two pixels.
    Painter painter(memory.data(), 12, 2, 2, B_RGB32);
    ASSERT_TRUE(painter.HasTarget());
    // The alpha given is 0, yet the stored pixels below have 0xff in their top byte: in copy mode
    // a B_RGB32 target receives opaque pixels.
    painter.SetHighColor({0xaa, 0xbb, 0xcc, 0x00});
    painter.FillRect(BRect(-5, -5, 50, 50));
    EXPECT_EQ(memory, (std::vector<uint32>{0xffaabbcc, 0xffaabbcc, 0x11223344, 0xffaabbcc,
                                           0xffaabbcc, 0x11223344}));
    // Two pixels of 4 bytes need 8 bytes a row, so a row length of 4 is refused.
    EXPECT_FALSE(painter.SetTarget(memory.data(), 4, 2, 2, B_RGB32));  // rows too short
    EXPECT_FALSE(painter.SetTarget(memory.data(), 12, 2, 2, B_CMAP8));
    painter.FillRect(BRect(0, 0, 1, 1));  // no target: nothing happens
}

// A bitmap whose pixel (x, y) has red x * 10 + y, so every pixel says where it came from.
BBitmap* NumberedBitmap(int32 width, int32 height, color_space space = B_RGB32) {
    // The caller owns the result; the tests put it straight into a unique_ptr.
    auto* bitmap = new BBitmap(BRect(0, 0, float(width - 1), float(height - 1)), space);
    for (int32 y = 0; y < height; y++) {
        for (int32 x = 0; x < width; x++) {
            uint8* p = static_cast<uint8*>(bitmap->Bits()) + y * bitmap->BytesPerRow() + x * 4;
            p[0] = 0;
            p[1] = 0;
            // Red is a single byte and SourceMap prints one digit per axis, so the code is clear
            // only while x and y both stay below 10: column 2, row 1 gives 21.
            p[2] = uint8(x * 10 + y);
            p[3] = 255;
        }
    }
    return bitmap;
}

// The source column and row each target pixel shows, as "xy" pairs (or ".." where untouched).
std::string SourceMap(const Canvas& canvas, int32 width, int32 height) {
    std::string out;
    for (int32 y = 0; y < height; y++) {
        for (int32 x = 0; x < width; x++) {
            rgb_color c = canvas.At(x, y);
            // Numbered pixels have green 0, while the backgrounds used with this function have
            // green 255, so green alone tells drawn from untouched.
            if (c.green == 255) {
                out += "..";
            } else {
                out += char('0' + c.red / 10);
                out += char('0' + c.red % 10);
            }
            out += x + 1 < width ? " " : "";
        }
        out += '\n';
    }
    return out;
}

TEST(PainterBitmaps, ScaledDrawingPicksNearestSourcePixels) {
    std::unique_ptr<BBitmap> source(NumberedBitmap(3, 3));
    Canvas canvas(9, 9);
    // Nine target pixels share three source pixels on each axis, so every source pixel becomes a 3
    // by 3 block.
    canvas.P().DrawBitmap(source.get(), source->Bounds(), BRect(0, 0, 8, 8));
    for (int32 y = 0; y < 9; y++)
        for (int32 x = 0; x < 9; x++)
            ASSERT_EQ(canvas.At(x, y).red, (x / 3) * 10 + y / 3) << x << "," << y;

    // A source rectangle: the middle 2 x 2 of a 4 x 4 bitmap into 3 x 3 pixels at (1, 1).
    std::unique_ptr<BBitmap> big(NumberedBitmap(4, 4));
    Canvas part(5, 5);
    // The centre of each target pixel is mapped back to the source. Two columns into three gives
    // 0.5 * 2 / 3 = 0.33, then 1.0, then 1.67, so the first column appears once and the second
    // twice.
    part.P().DrawBitmap(big.get(), BRect(1, 1, 2, 2), BRect(1, 1, 3, 3));
    EXPECT_EQ(SourceMap(part, 5, 5), Rows({".. .. .. .. ..", ".. 11 21 21 ..", ".. 12 22 22 ..",
                                           ".. 12 22 22 ..", ".. .. .. .. .."}));

    // Unscaled, partly off the target at the top left.
    Canvas off(3, 3);
    // Target (0, 0) shows source (2, 1), hence "21". Source columns end at 3, so target column 2
    // has nothing to show and stays untouched.
    off.P().DrawBitmap(big.get(), BPoint(-2, -1));
    EXPECT_EQ(SourceMap(off, 3, 3), Rows({"21 31 ..", "22 32 ..", "23 33 .."}));

    // Shrinking: 4 columns into 2 take columns 1 and 3 (the centres of each half).
    Canvas shrink(2, 1);
    shrink.P().DrawBitmap(big.get(), BRect(0, 0, 3, 0), BRect(0, 0, 1, 0));
    EXPECT_EQ(SourceMap(shrink, 2, 1), "10 30\n");
}

TEST(PainterBitmaps, ClippingHidesTheScaledImagesOuterRing) {
    // What the magnifier does: clip to the bounds inset by one, draw over the whole bounds.
    std::unique_ptr<BBitmap> source(NumberedBitmap(2, 2));
    Canvas canvas(6, 6, {0, 255, 0, 255});
    BRegion inner(BRect(1, 1, 4, 4));
    canvas.P().SetClipping(&inner);
    // Scaling still follows the whole 6 by 6 rectangle, three target pixels to a source pixel. The
    // clip removes the outer one of each three, which leaves 2 by 2 blocks; scaling to the clip
    // instead would shift the image.
    canvas.P().DrawBitmap(source.get(), BRect(0, 0, 5, 5));
    EXPECT_EQ(SourceMap(canvas, 6, 6),
              Rows({".. .. .. .. .. ..", ".. 00 00 10 10 ..", ".. 00 00 10 10 ..",
                    ".. 01 01 11 11 ..", ".. 01 01 11 11 ..", ".. .. .. .. .. .."}));
}

TEST(PainterBitmaps, ModesWithBitmapSources) {
    BBitmap rgba(BRect(0, 0, 2, 0), B_RGBA32);
    uint8* p = static_cast<uint8*>(rgba.Bits());
    const uint8 pixels[12] = {0,   0,   255, 255,  // opaque red
                              255, 0,   0,   0,    // fully transparent blue
                              0,   255, 0,   64};  // a quarter green
    std::copy(pixels, pixels + 12, p);
    const rgb_color under = {100, 100, 100, 255};

    Canvas alpha(3, 1, under);
    alpha.P().SetDrawingMode(B_OP_ALPHA);
    // Here each pixel's own alpha is the weight. For the third pixel, red and blue are (0 * 64 +
    // 100 * 191 + 127) / 255 = 75; adding 127 before the division rounds to nearest.
    alpha.P().DrawBitmap(&rgba, BPoint(0, 0));
    EXPECT_EQ(alpha.At(0, 0), (rgb_color{255, 0, 0, 255}));
    EXPECT_EQ(alpha.At(1, 0), under);
    EXPECT_EQ(alpha.At(2, 0), (rgb_color{75, 139, 75, 255}));  // (255*64 + 100*191 + 127) / 255

    Canvas over(3, 1, under);
    over.P().SetDrawingMode(B_OP_OVER);
    over.P().DrawBitmap(&rgba, BPoint(0, 0));
    EXPECT_EQ(over.At(1, 0), under);
    // Over does not mix: any alpha above 0 in this source, even 64, replaces the colour completely
    // and the target stays opaque.
    EXPECT_EQ(over.At(2, 0), (rgb_color{0, 255, 0, 255}));

    Canvas blend(3, 1, under);
    blend.P().SetDrawingMode(B_OP_BLEND);
    blend.P().DrawBitmap(&rgba, BPoint(0, 0));
    // Plain halves, rounded down: (255 + 100) / 2 = 177 for red and (0 + 100) / 2 = 50 for the
    // other two.
    EXPECT_EQ(blend.At(0, 0), (rgb_color{177, 50, 50, 255}));
    EXPECT_EQ(blend.At(1, 0), under);  // transparent pixels leave the destination

    // This canvas is B_RGBA32, unlike the ones above, so that the copied alpha of 0 can be read
    // back.
    Canvas copy(3, 1, under, B_RGBA32);
    copy.P().DrawBitmap(&rgba, BPoint(0, 0));
    EXPECT_EQ(copy.At(1, 0), (rgb_color{0, 0, 255, 0}));  // copy keeps even transparent pixels

    // B_RGB32 sources are transparent where they hold B_TRANSPARENT_COLOR.
    BBitmap rgb(BRect(0, 0, 1, 0), B_RGB32);
    uint8* q = static_cast<uint8*>(rgb.Bits());
    // The fourth byte is 0 in both pixels, yet the second one is drawn and comes out opaque. In
    // this colour space that byte alone does not make a pixel transparent.
    const uint8 rgbPixels[8] = {B_TRANSPARENT_COLOR.blue,
                                B_TRANSPARENT_COLOR.green,
                                B_TRANSPARENT_COLOR.red,
                                0,
                                1,
                                2,
                                3,
                                0};
    std::copy(rgbPixels, rgbPixels + 8, q);
    Canvas magic(2, 1, under);
    magic.P().SetDrawingMode(B_OP_OVER);
    magic.P().DrawBitmap(&rgb, BPoint(0, 0));
    EXPECT_EQ(magic.At(0, 0), under);
    EXPECT_EQ(magic.At(1, 0), (rgb_color{3, 2, 1, 255}));
}

}  // namespace

namespace {

// Coordinates from arithmetic gone wrong must neither crash nor draw out of place (the
// sanitizer builds also check the float to integer conversions on the way).
TEST(PainterShapes, NonsenseCoordinatesDrawNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::unique_ptr<BBitmap> source(NumberedBitmap(3, 3));
    Canvas canvas(6, 6);
    Painter& p = canvas.P();
    p.FillRect(BRect(nan, 0, 3, 3));
    p.StrokeRect(BRect(0, nan, 3, 3));
    p.StrokeLine(BPoint(nan, 1), BPoint(3, 3));
    // An infinite end point drops the whole line, including the part that would lie on the canvas.
    p.StrokeLine(BPoint(1, 1), BPoint(inf, 3));
    p.FillRoundRect(BRect(0, 0, nan, 5), 2, 2);
    p.FillTriangle(BPoint(0, 0), BPoint(nan, 5), BPoint(5, 5));
    p.StrokeTriangle(BPoint(0, 0), BPoint(nan, 5), BPoint(5, 5));
    p.DrawBitmap(source.get(), BRect(nan, 0, 2, 2), BRect(0, 0, 5, 5));
    p.DrawBitmap(source.get(), BRect(0, 0, 2, 2), BRect(0, nan, 5, 5));
    p.DrawString("x", BPoint(nan, 3));
    // One comparison serves all the calls above, so a failure does not say which of them drew; the
    // shape of the stray pixels has to tell.
    EXPECT_EQ(canvas.Picture(), Rows({"......", "......", "......", "......", "......", "......"}));

    // Enormous but real coordinates are clipped, not walked pixel by pixel.
    p.StrokeLine(BPoint(-1e30f, 2), BPoint(1e30f, 2));
    // This shape and the fill after it need only return in reasonable time. Whatever they paint is
    // covered by the bitmap drawn last, so the final check says nothing about them.
    p.StrokeTriangle(BPoint(-1e30f, -1e30f), BPoint(1e30f, 1e30f), BPoint(-1e30f, 1e30f));
    p.FillRoundRect(BRect(-1e30f, 4, 1e30f, 5), 1e30f, 0.5f);
    // Target pixel 0 lies halfway along a span of about 2e9 pixels, so it maps to 0.5 * 3 = 1.5,
    // which is source column 1. The row works out the same, giving red 1 * 10 + 1 = 11.
    p.DrawBitmap(source.get(), BRect(0, 0, 2, 2), BRect(-1e9f, -1e9f, 1e9f, 1e9f));
    EXPECT_EQ(canvas.At(0, 0).red, 11);  // the middle of the source covers the whole target
}

}  // namespace
