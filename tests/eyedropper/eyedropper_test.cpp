// The eyedropper through the real event path on the headless display: the pointer moved over
// known pixels with the display's control surface, the colour picked by a click on the desktop
// that takes the focus away, and the clipboard and the window read back afterwards.
#include <cstring>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "common/spyglint_messages.h"
#include "eyedropper/eyedropper.h"
#include "kit/app/clipboard.h"
#include "kit/support/type_constants.h"
#include "tests/support/tool_test.h"

namespace {

using testing_support::coordinate_color;
using testing_support::make_desktop;
using testing_support::make_picture;
using testing_support::picture_color;
using testing_support::save_picture;
using testing_support::screen_area;
using testing_support::ToolTest;
using testing_support::wait_for;
using testing_support::wait_until_shown;

// What the clipboard holds, as another program would find it.
struct Clip {
    int32 fields = 0;
    type_code type = 0;
    int32 items = 0;
    std::string bytes;  // of the first "text/plain" item, exactly as stored
};

Clip read_clipboard() {
    Clip clip;
    if (!be_clipboard->Lock()) return clip;
    BMessage* data = be_clipboard->Data();
    clip.fields = data->CountNames(B_ANY_TYPE);
    const void* bytes = nullptr;
    ssize_t size = 0;
    if (data->GetInfo("text/plain", &clip.type, &clip.items) == B_OK &&
        data->FindData("text/plain", B_ANY_TYPE, &bytes, &size) == B_OK)
        clip.bytes.assign(static_cast<const char*>(bytes), size_t(size));
    be_clipboard->Unlock();
    return clip;
}

// Something another program put there before.
void fill_clipboard() {
    ASSERT_TRUE(be_clipboard->Lock());
    (void)be_clipboard->Clear();
    be_clipboard->Data()->AddString("text/plain", "untouched");
    be_clipboard->Data()->AddInt32("other", 7);
    ASSERT_EQ(be_clipboard->Commit(), B_OK);
    be_clipboard->Unlock();
}

// 10 by 10 patches of known colours on a grey desktop; the pointer goes 2 pixels inside each.
constexpr BPoint kDusk = BPoint(102, 102);  // 26 43 60
constexpr BPoint kWhite = BPoint(202, 102);
constexpr BPoint kBlack = BPoint(302, 102);
constexpr BPoint kPastel = BPoint(402, 102);  // 171 205 239

rgb_color patch_color(int32 x, int32 y) {
    const struct {
        BPoint at;
        rgb_color color;
    } patches[] = {{kDusk, make_color(26, 43, 60)},
                   {kWhite, make_color(255, 255, 255)},
                   {kBlack, make_color(0, 0, 0)},
                   {kPastel, make_color(171, 205, 239)}};
    for (const auto& patch : patches) {
        if (BRect(patch.at.x - 2, patch.at.y - 2, patch.at.x + 7, patch.at.y + 7)
                .Contains(BPoint(float(x), float(y))))
            return patch.color;
    }
    return make_color(90, 90, 90);
}

class EyedropperTest : public ToolTest<SwatchWindow> {
protected:
    EyedropperTest() : ToolTest("Eyedropper", MSG_EYEDROPPER_CLOSED) {}

    void SetUp() override {
        ToolTest::SetUp();
        display().SetDesktop(*make_picture(500, 200, patch_color));
    }

    // With the window locked.
    SwatchView* View() { return static_cast<SwatchView*>(tool->FindView("SwatchView")); }
    rgb_color Color() {
        return Locked([&] { return View() ? View()->Color() : rgb_color{}; });
    }
    // The swatch as the display shows it, inside the frame.
    rgb_color Swatch() {
        std::unique_ptr<BBitmap> pixels = display().WindowPixels(fTitle);
        return pixels ? pixels->PixelAt(1, 1) : rgb_color{};
    }

    // Moves the pointer and waits until the view shows the colour there.
    testing::AssertionResult Pick(BPoint pointer, rgb_color color) {
        display().MovePointer(pointer);
        if (wait_for([&] { return Color() == color && Swatch() == color; }, {tool}))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "pointer " << pointer.x << "," << pointer.y;
    }

    void SetCopyMode(bool hex) { SendSetting(MSG_SET_COPY_MODE, "eye_hex", hex); }
    void SetClickToQuit(bool on) { SendSetting(MSG_SET_CLICK_TO_QUIT, "eye_click_to_quit", on); }
};

// Both text forms of the pixel under the pointer, lower-case hexadecimal without a prefix and
// decimal without leading zeros; the swatch is that colour, opaque; the window stands 17 pixels
// right of and below the pointer.
TEST_F(EyedropperTest, ShowsThePixelUnderThePointerInBothForms) {
    struct Case {
        BPoint pointer;
        rgb_color color;
        const char* rgb;
        const char* hex;
    };
    const Case cases[] = {
        {kDusk, make_color(26, 43, 60), "26 43 60", "1a2b3c"},
        {kWhite, make_color(255, 255, 255), "255 255 255", "ffffff"},
        {kBlack, make_color(0, 0, 0), "0 0 0", "000000"},
        {kPastel, make_color(171, 205, 239), "171 205 239", "abcdef"},
    };
    Wake();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        ASSERT_TRUE(Pick(c.pointer, c.color));
        EXPECT_EQ(std::string(Locked([&] { return View()->GetRGBString(); }).String()), c.rgb);
        EXPECT_EQ(std::string(Locked([&] { return View()->GetHEXString(); }).String()), c.hex);
        EXPECT_EQ(Locked([&] { return View()->ViewColor(); }), c.color);
        EXPECT_TRUE(WindowAt(c.pointer + BPoint(17, 17)));
    }
}

// The sample's top-left is the pointer, pushed back onto the screen in the last four columns and
// rows; the window flips to the left of or above the pointer, on each axis alone, where it would
// pass the screen (1280 by 1024 pixels; the window is 101 by 41).
TEST_F(EyedropperTest, NearTheRightAndBottomEdgesTheSampleIsPushedBackAndTheWindowFlips) {
    display().SetDesktop(*make_desktop(display(), coordinate_color));
    struct Case {
        BPoint pointer;
        BPoint read;    // the screen pixel whose colour is taken
        BPoint window;  // the window's top-left
    };
    const Case cases[] = {
        {BPoint(600, 500), BPoint(600, 500), BPoint(617, 517)},
        {BPoint(1275, 500), BPoint(1275, 500), BPoint(1158, 517)},
        {BPoint(1276, 500), BPoint(1275, 500), BPoint(1159, 517)},
        {BPoint(1279, 500), BPoint(1275, 500), BPoint(1162, 517)},
        {BPoint(600, 1019), BPoint(600, 1019), BPoint(617, 962)},
        {BPoint(600, 1023), BPoint(600, 1019), BPoint(617, 966)},
        {BPoint(1279, 1023), BPoint(1275, 1019), BPoint(1162, 966)},
        {BPoint(1162, 966), BPoint(1162, 966), BPoint(1179, 983)},  // just fits
        {BPoint(1163, 967), BPoint(1163, 967), BPoint(1046, 910)},  // flips both ways
        {BPoint(0, 3), BPoint(0, 3), BPoint(17, 20)},
    };
    Wake();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pointer " << c.pointer.x << "," << c.pointer.y);
        ASSERT_TRUE(Pick(c.pointer, coordinate_color(int32(c.read.x), int32(c.read.y))));
        EXPECT_TRUE(WindowAt(c.window)) << Info().frame.left << "," << Info().frame.top;
        EXPECT_EQ(Locked([&] { return View()->SampleRect(); }),
                  BRect(c.read.x, c.read.y, c.read.x + 4, c.read.y + 4));
    }
}

// With click to quit on, a click on the desktop puts the text on the clipboard as exactly one
// "text/plain" field of B_MIME_TYPE, its bytes without a NUL, in the form the copy mode says
// (hexadecimal before any setting arrives), then sleeps and reports it. The copy mode may change
// while the eyedropper is awake.
TEST_F(EyedropperTest, ClickElsewhereCopiesTheTextInTheChosenFormAndSleeps) {
    struct Case {
        std::optional<bool> hex;  // the copy mode sent while awake, if any
        const char* text;
    };
    const Case cases[] = {{std::nullopt, "1a2b3c"}, {false, "26 43 60"}, {true, "1a2b3c"}};
    int32 sleeps = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        fill_clipboard();
        Wake();
        if (c.hex) SetCopyMode(*c.hex);
        ASSERT_TRUE(Pick(kDusk, make_color(26, 43, 60)));
        display().Click(kDusk);
        EXPECT_TRUE(wait_until_shown(fTitle, false));
        EXPECT_TRUE(ReportsReach(++sleeps));

        Clip clip = read_clipboard();
        EXPECT_EQ(clip.fields, 1);
        EXPECT_EQ(clip.type, type_code(B_MIME_TYPE));
        EXPECT_EQ(clip.items, 1);
        EXPECT_EQ(clip.bytes, c.text);
    }
    Settle();
    EXPECT_EQ(Reports(), sleeps);
    EXPECT_EQ(fOwner.Others(), 0);
}

// MSG_GO_AWAY sleeps without copying; with click to quit off a click elsewhere does nothing and
// the eyedropper keeps following the pointer; a MSG_SET_CLICK_TO_QUIT makes the shown window
// active again, so that the next click picks.
TEST_F(EyedropperTest, GoAwayAndClickToQuitOffCopyNothing) {
    fill_clipboard();
    const Clip untouched = read_clipboard();
    Wake();
    ASSERT_TRUE(Pick(kDusk, make_color(26, 43, 60)));
    Send(MSG_GO_AWAY);
    EXPECT_TRUE(wait_until_shown(fTitle, false));
    EXPECT_TRUE(ReportsReach(1));
    EXPECT_EQ(read_clipboard().bytes, untouched.bytes);
    EXPECT_EQ(read_clipboard().fields, 2);

    SetClickToQuit(false);
    Wake();
    ASSERT_TRUE(wait_for([&] { return Info().active; }, {tool}));
    display().Click(kWhite);
    Settle();
    EXPECT_TRUE(Info().shown);
    EXPECT_FALSE(Info().active);
    EXPECT_EQ(Color(), make_color(255, 255, 255)) << "still following the pointer";
    EXPECT_EQ(Reports(), 1);
    EXPECT_EQ(read_clipboard().bytes, untouched.bytes);

    SetClickToQuit(true);
    ASSERT_TRUE(wait_for([&] { return Info().active; }, {tool}));
    display().Click(kPastel);
    EXPECT_TRUE(wait_until_shown(fTitle, false));
    EXPECT_TRUE(ReportsReach(2));
    EXPECT_EQ(read_clipboard().bytes, "abcdef");
}

// A second wake changes nothing (one sleep hides the window); every MSG_GO_AWAY is reported, even
// to a sleeping window. Woken again, the eyedropper stands where it last stood with the last
// colour until the pointer moves.
TEST_F(EyedropperTest, WakesWithTheLastColourAndReportsEverySleep) {
    Wake();
    ASSERT_TRUE(Pick(kWhite, make_color(255, 255, 255)));
    ASSERT_TRUE(WindowAt(kWhite + BPoint(17, 17)));
    Send(MSG_WAKE_UP);
    Send(MSG_GO_AWAY);
    EXPECT_TRUE(wait_until_shown(fTitle, false)) << "a second wake must not need a second sleep";
    Send(MSG_GO_AWAY);
    EXPECT_TRUE(ReportsReach(2));

    display().MovePointer(kBlack);  // unseen: the window is hidden
    Settle();                       // the move is over before the wake
    Wake();
    Settle();
    EXPECT_EQ(Swatch(), make_color(255, 255, 255));
    EXPECT_EQ(Info().frame.LeftTop(), kWhite + BPoint(17, 17));
    ASSERT_TRUE(Pick(kBlack + BPoint(1, 1), make_color(0, 0, 0)));
    EXPECT_TRUE(WindowAt(kBlack + BPoint(18, 18)));
    EXPECT_EQ(Reports(), 2);
}

// What a person sees: the eyedropper over a patch of 26 43 60 on a checkered desktop, filled
// with that colour, its left and top edges blended with black, its bottom and right edges
// blended again with white, and both text forms inverted, each centred on its line. The
// picture is left in the build folder's "screenshots".
TEST_F(EyedropperTest, ScreenshotShowsTheSwatchItsFrameAndTheInvertedText) {
    const rgb_color dusk = make_color(26, 43, 60);
    display().SetDesktop(*make_desktop(display(), [&](int32 x, int32 y) {
        return x >= 300 && x < 340 && y >= 200 && y < 240 ? dusk : picture_color(x, y);
    }));
    Wake();
    ASSERT_TRUE(Pick(BPoint(310, 210), dusk));
    ASSERT_TRUE(WindowAt(BPoint(327, 227)));
    Settle();
    std::unique_ptr<BBitmap> pixels = display().WindowPixels(fTitle);
    ASSERT_NE(pixels, nullptr);

    const rgb_color withBlack = make_color(13, 21, 30);
    const rgb_color withWhite = make_color(134, 138, 142);
    const struct {
        int32 x, y;
        rgb_color color;
    } frame[] = {{0, 0, withBlack},   {0, 20, withBlack},
                 {50, 0, withBlack},  {100, 20, withWhite},
                 {50, 40, withWhite}, {0, 40, withWhite},
                 {100, 0, withWhite}, {100, 40, make_color(194, 196, 198)},
                 {1, 1, dusk},        {99, 39, dusk}};
    for (const auto& f : frame) EXPECT_EQ(pixels->PixelAt(f.x, f.y), f.color) << f.x << "," << f.y;

    // The text: pixels inverted from the swatch, on each half, centred across the view.
    const rgb_color inverted = make_color(255 - 26, 255 - 43, 255 - 60);
    for (int32 half = 0; half < 2; half++) {
        SCOPED_TRACE(half == 0 ? "hexadecimal line" : "decimal line");
        int32 count = 0, minX = 100, maxX = 0;
        for (int32 y = half * 20; y < half * 20 + 20; y++) {
            for (int32 x = 0; x <= 100; x++) {
                if (pixels->PixelAt(x, y) != inverted) continue;
                count++;
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
            }
        }
        EXPECT_GT(count, 40);
        EXPECT_NEAR((minX + maxX) / 2.0, 50, 3);
    }

    std::unique_ptr<BBitmap> picture = screen_area(display(), {280, 180, 459, 299});
    ASSERT_NE(picture, nullptr);
    save_picture(*picture, "eyedropper.png");
}

}  // namespace
