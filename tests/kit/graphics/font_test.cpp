/*
 * Checks how fonts are chosen, measured and drawn. Selection is compared by family and style name,
 * measuring by relations between widths rather than by exact glyph sizes, and drawing by reading a
 * Canvas back pixel by pixel. Widths and drawing are tied together: DrawString has to return the
 * advance that StringWidth measures. The last two tests cover what fonts share within a process,
 * first under several threads and then with a configuration that offers no fonts.
 */
#include "kit/graphics/font.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "canvas_fixture.h"
#include "kit/graphics/painter.h"

// These tests run with the pinned DejaVu configuration (tests/fonts/fonts.conf).

namespace {

// Joins the two names into one string such as "DejaVu Sans/Book", so that a single comparison
// covers both and a failure prints both.
std::string Family(const BFont& font) {
    font_family family;
    font_style style;
    font.GetFamilyAndStyle(&family, &style);
    return std::string(family) + "/" + style;
}

TEST(Font, SystemFontsComeFromThePinnedFaces) {
    EXPECT_EQ(Family(*be_plain_font), "DejaVu Sans/Book");
    EXPECT_EQ(Family(*be_bold_font), "DejaVu Sans/Bold");
    EXPECT_EQ(Family(*be_fixed_font), "DejaVu Sans Mono/Book");
    EXPECT_EQ(be_bold_font->Face(), B_BOLD_FACE);
    EXPECT_EQ(be_plain_font->Size(), 12.0f);
    EXPECT_TRUE(be_plain_font->HasFace());
    EXPECT_EQ(BFont(), *be_plain_font);

    // The swatch's font: the fixed font, bold, at 12.
    BFont fixed(be_fixed_font);
    // SetFace picks another style within the current family, so going back to the regular face
    // below has to land on Book of the same monospaced family.
    fixed.SetFace(B_BOLD_FACE);
    EXPECT_EQ(Family(fixed), "DejaVu Sans Mono/Bold");
    EXPECT_EQ(fixed.Face(), B_BOLD_FACE);
    // The bold width may fall short of the regular one by less than a pixel; the check catches a
    // bold face that measures clearly narrower.
    EXPECT_GT(fixed.StringWidth("FF00FF"), BFont(be_fixed_font).StringWidth("FF00FF") - 1);
    fixed.SetFace(B_REGULAR_FACE);
    EXPECT_EQ(Family(fixed), "DejaVu Sans Mono/Book");
}

TEST(Font, FamilyAndStyleByName) {
    BFont font;
    EXPECT_EQ(font.SetFamilyAndStyle("DejaVu Serif", "Bold"), B_OK);
    EXPECT_EQ(Family(font), "DejaVu Serif/Bold");
    EXPECT_EQ(font.Face(), B_BOLD_FACE);
    // A failed lookup leaves the font as it was, which the next line checks: it is still the serif
    // bold set above.
    EXPECT_EQ(font.SetFamilyAndStyle("No Such Family", nullptr), B_NAME_NOT_FOUND);
    EXPECT_EQ(Family(font), "DejaVu Serif/Bold");

    // SetFont masks: only the named properties travel.
    BFont target;
    BFont source(be_bold_font);
    source.SetSize(24);
    // The source differs from the target in both size and style. The size mask moves only the 24,
    // and once the second call has moved the style too, the fonts compare equal.
    target.SetTo(source, B_FONT_SIZE);
    EXPECT_EQ(Family(target), "DejaVu Sans/Book");
    EXPECT_EQ(target.Size(), 24.0f);
    target.SetTo(source, B_FONT_FAMILY_AND_STYLE);
    EXPECT_EQ(target, source);
}

TEST(Font, WidthsAndHeightsScaleWithSize) {
    BFont font(be_plain_font);
    EXPECT_EQ(font.StringWidth(""), 0.0f);
    EXPECT_EQ(font.StringWidth(nullptr), 0.0f);
    float hello = font.StringWidth("Hello");
    EXPECT_GT(hello, 20.0f);
    EXPECT_LT(hello, 40.0f);
    // The length argument stops measuring after five characters, so the comma and the rest add
    // nothing.
    EXPECT_EQ(font.StringWidth("Hello, world", 5), hello);
    // Control characters take no room; a malformed byte takes a replacement glyph's.
    EXPECT_EQ(font.StringWidth("Hel\nlo"), hello);
    EXPECT_GT(font.StringWidth("Hel\xfflo"), hello);

    font_height h12;
    font.GetHeight(&h12);
    EXPECT_GE(h12.ascent, 9.0f);
    EXPECT_LE(h12.ascent + h12.descent, 16.0f);
    EXPECT_GE(h12.descent, 2.0f);

    font.SetSize(24);
    font_height h24;
    font.GetHeight(&h24);
    // Advances are whole pixels (hinted), so each of the five may round differently.
    EXPECT_NEAR(font.StringWidth("Hello"), 2 * hello, 5.0f);
    EXPECT_NEAR(h24.ascent, 2 * h12.ascent, 2.0f);

    // A monospaced face: every character has the same advance.
    BFont fixed(be_fixed_font);
    EXPECT_EQ(fixed.StringWidth("iiii"), fixed.StringWidth("WWWW"));
    EXPECT_EQ(fixed.StringWidth("WWWW"), 4 * fixed.StringWidth("W"));

    BFont none(be_plain_font);
    none.SetSize(0);
    EXPECT_EQ(none.StringWidth("Hello"), 0.0f);
}

TEST(Font, InvertedTextChangesOnlyItsOwnBoxAndUndoesItself) {
    const rgb_color background = {40, 120, 200, 255};
    Canvas canvas(60, 24, background);
    BFont font(be_fixed_font);
    font.SetFace(B_BOLD_FACE);
    font_height height;
    font.GetHeight(&height);
    const BPoint baseline(5, 15);
    canvas.P().SetDrawingMode(B_OP_INVERT);
    float advance = canvas.P().DrawString("A0F3", baseline, font);
    EXPECT_EQ(advance, font.StringWidth("A0F3"));

    // Each channel is 255 minus the background: 255 - 40 = 215, 255 - 120 = 135, 255 - 200 = 55.
    const rgb_color inverted = {215, 135, 55, 255};
    int changed = 0;
    for (int32 y = 0; y < 24; y++) {
        for (int32 x = 0; x < 60; x++) {
            rgb_color c = canvas.At(x, y);
            if (c == background) continue;
            changed++;
            ASSERT_EQ(c, inverted) << x << "," << y;  // crisp: nothing half inverted
            EXPECT_GE(x, baseline.x);
            EXPECT_LT(x, baseline.x + advance);
            // The baseline row counts as the first row of the ascent, so the upper limit is
            // strict: an ascent of 12 would allow rows 4 to 15. Descent rows start just below the
            // baseline, so that limit is inclusive.
            EXPECT_GT(y, baseline.y - height.ascent);
            EXPECT_LE(y, baseline.y + height.descent);
        }
    }
    // Without a minimum, the loop above would also pass if no text had been drawn.
    EXPECT_GT(changed, 30);

    // Drawing the same string at the same place inverts the same pixels again, which has to bring
    // back the exact background.
    canvas.P().DrawString("A0F3", baseline, font);
    for (int32 y = 0; y < 24; y++)
        for (int32 x = 0; x < 60; x++) ASSERT_EQ(canvas.At(x, y), background) << x << "," << y;
}

TEST(Font, CopiedTextBlendsByCoverageWithinTheClip) {
    const rgb_color white = {255, 255, 255, 255};
    Canvas canvas(40, 20, white);
    // Only columns 0 to 9 may be drawn on; the four letters run past that, so the clip really cuts
    // text.
    BRegion left(BRect(0, 0, 9, 19));
    canvas.P().SetClipping(&left);
    canvas.P().SetHighColor({0, 0, 0, 255});
    canvas.P().DrawString("HHHH", BPoint(2, 14));
    bool solid = false;
    for (int32 y = 0; y < 20; y++) {
        for (int32 x = 0; x < 40; x++) {
            rgb_color c = canvas.At(x, y);
            if (x > 9) {
                ASSERT_EQ(c, white) << x << "," << y;
            }
            EXPECT_TRUE(c.red == c.green && c.green == c.blue);  // grey levels of black ink
            solid |= c.red == 0;
        }
    }
    EXPECT_TRUE(solid);  // the H's stems are fully covered
    // Rows of 'H' stand on the baseline row: the baseline row has ink, the one below none.
    auto row_has_ink = [&](int32 y) {
        for (int32 x = 0; x < 10; x++) {
            if (canvas.At(x, y) != white) return true;
        }
        return false;
    };
    EXPECT_TRUE(row_has_ink(14));
    EXPECT_FALSE(row_has_ink(15));
}

TEST(Font, UsableFromManyThreads) {
    const char* texts[] = {"Magnifier", "Eyedropper", "Settings...", "FF8800"};
    std::vector<float> expected;
    // The main thread measures first: four sizes by four texts give 16 widths, in the order in
    // which each thread will append its own.
    for (float size : {10.0f, 14.0f, 24.0f, 31.0f}) {
        BFont font(be_bold_font);
        font.SetSize(size);
        for (const char* text : texts) expected.push_back(font.StringWidth(text));
    }
    // One vector per thread exists before any thread starts. Each thread appends only to its own,
    // so no lock is needed and the outer vector never moves.
    std::vector<std::vector<float>> results(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++) {
        threads.emplace_back([t, &texts, &results] {
            // Fresh sizes, so that each thread loads faces and glyphs while the others do.
            Canvas canvas(80, 30);
            for (float size : {10.0f, 14.0f, 24.0f, 31.0f}) {
                BFont font(be_bold_font);
                // The offset differs by thread: from size 10, thread 0 draws at 10.5 and thread 3
                // at 12.
                font.SetSize(size + 0.5f * float(t + 1));
                canvas.P().DrawString("Spyglint", BPoint(0, 20), font);
                font.SetSize(size);
                for (const char* text : texts) results[size_t(t)].push_back(font.StringWidth(text));
            }
        });
    }
    // The results may be read only after every thread has been joined.
    for (std::thread& thread : threads) thread.join();
    for (const std::vector<float>& result : results) EXPECT_EQ(result, expected);
}

// Without any font the kit still runs: nothing is measured or drawn, and it says so once.
// The check runs in a fresh process, since the font store is made once per process.
TEST(FontDeathTest, MachineWithoutFontsStillRuns) {
    // This style runs the test binary again for the child, so the child's font store is not one
    // that earlier tests have already filled.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child sets FONTCONFIG_FILE before it makes its first BFont; later, the store could
    // already exist. It exits with 0 only if the file was written and everything stayed blank. The
    // pattern has to match all of the error output, so a second copy of the message would fail.
    EXPECT_EXIT(
        {
            char path[] = "/tmp/spyglint-nofonts-XXXXXX";
            int fd = mkstemp(path);
            const char kEmpty[] =
                "<?xml version=\"1.0\"?><fontconfig>"
                "<cachedir>/tmp/spyglint-nofonts-cache</cachedir></fontconfig>";
            bool wrote =
                fd >= 0 && write(fd, kEmpty, sizeof kEmpty - 1) == ssize_t(sizeof kEmpty - 1);
            if (fd >= 0) close(fd);
            setenv("FONTCONFIG_FILE", path, 1);
            BFont font;
            Canvas canvas(20, 20);
            canvas.P().SetDrawingMode(B_OP_INVERT);
            float advance = canvas.P().DrawString("Hello", BPoint(2, 15));
            font_height height;
            font.GetHeight(&height);
            std::string blank;
            for (int row = 0; row < 20; row++) blank += std::string(20, '.') + "\n";
            bool quiet = font.StringWidth("Hello") == 0 && advance == 0 && height.ascent == 0 &&
                         canvas.Picture() == blank && !font.HasFace();
            unlink(path);
            std::exit(wrote && quiet ? 0 : 1);
        },
        testing::ExitedWithCode(0),
        testing::MatchesRegex("kit: no usable font was found; text will not be drawn\n"));
}

}  // namespace
